#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "export/export_common.h"
#include "export/exports.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "text/cp932.h"
#include "text/errors.h"

namespace numloto {
namespace {

constexpr std::array<std::string_view, kDrawKinds> kFileNames = {"numbers3.csv", "numbers4.csv", "miniloto.csv",
                                                                 "loto6.csv"};

void AppendNumber(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// The header names the columns as the database does.
std::string CsvText(TDrawKind kind, const TKindHistory& history) {
  const TDrawShape& shape = DrawShape(kind);
  std::string text = "number,date";
  for (int k = 1; k <= shape.Picks; ++k) {
    text += ",n";
    AppendNumber(text, k);
  }
  if (shape.Bonus) text += ",bonus";
  text += "\r\n";
  const int values = shape.Picks + (shape.Bonus ? 1 : 0);
  text.reserve(text.size() + history.Draws.size() * static_cast<std::size_t>(24 + 3 * values));
  char date[10];
  for (const TDraw& draw : history.Draws) {
    AppendNumber(text, draw.Number);
    text += ',';
    WriteIsoDate(draw.Date, date);
    text.append(date, sizeof date);
    for (int k = 0; k < values; ++k) {
      text += ',';
      AppendNumber(text, draw.Values[static_cast<std::size_t>(k)]);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace

std::string_view CsvFileName(TDrawKind kind) { return kFileNames[kind]; }

TExportSummary ExportCsv(const std::string& resultDir, const std::string& folder, TCsvEncoding encoding,
                         const TExportStop& stop) {
  TExportSummary summary;
  std::string results = resultDir;
  const TDrawHistory history = ReadExportHistory(results, summary);
  CheckStop(stop);
  summary.Target = IncludeTrailingDelimiter(folder);
  std::array<std::string, kDrawKinds> texts;
  for (TDrawKind kind : AllDrawKinds) {
    // Every field is ASCII today, the same bytes in both; the conversion
    // keeps the promise should a field ever hold more.
    texts[kind] = CsvText(kind, history[kind]);
    if (encoding == ceCp932) texts[kind] = Utf8ToCp932(texts[kind]);
  }
  // The last point to stop at: once saved, the files go in place together.
  CheckStop(stop);
  ForceDirectories(summary.Target);

  // A batch puts whatever was saved in place even when a later save fails;
  // a folder in the way of a later file is found before anything is saved.
  for (TDrawKind kind : AllDrawKinds) {
    const std::string path = summary.Target + std::string(CsvFileName(kind));
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RaiseCreateError(path, EISDIR);
  }
  TSaveBatch batch;
  for (TDrawKind kind : AllDrawKinds) {
    const std::string path = summary.Target + std::string(CsvFileName(kind));
    SaveFileBytes(path, texts[kind]);
    summary.Written.push_back(path);
  }
  batch.Commit();
  return summary;
}

}  // namespace numloto
