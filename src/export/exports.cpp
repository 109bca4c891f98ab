#include "export/exports.h"

#include "export/export_common.h"
#include "files/paths.h"
#include "text/ascii.h"
#include "text/errors.h"
#include "text/format.h"

namespace numloto {

std::int64_t TExportSummary::TotalDraws() const {
  std::int64_t total = 0;
  for (std::int64_t n : Draws) total += n;
  return total;
}

std::string ExportSummaryText(const TExportSummary& summary) {
  std::string text = Format("エクスポート完了: %d 件 → %s", summary.TotalDraws(), summary.Target);
  if (summary.SkippedRows > 0) text += Format("　読めない行: %d", summary.SkippedRows);
  if (summary.Conflicts > 0) text += Format("　食い違い: %d", summary.Conflicts);
  return text;
}

bool CsvEncodingFromName(std::string_view name, TCsvEncoding& encoding) {
  if (name.size() == 5 && StartsWithNoCase(name, "utf-8")) {
    encoding = ceUtf8;
  } else if (name.size() == 5 && StartsWithNoCase(name, "cp932")) {
    encoding = ceCp932;
  } else {
    return false;
  }
  return true;
}

TDrawHistory ReadExportHistory(std::string& resultDir, TExportSummary& summary) {
  resultDir = IncludeTrailingDelimiter(resultDir);
  TDrawHistory history = ReadDrawHistory(resultDir);
  // Part of the draws must never pass for all of them: the export would
  // replace a whole one with it.
  RequireComplete(history, resultDir);
  // An empty or missing folder is far likelier a wrong folder than an
  // empty history, and its export would replace a good one with nothing.
  if (history.Files == 0) throw EError("結果ファイルがありません。取得・解析準備・解析を実行してください。");
  summary.FilesRead = history.Files;
  for (TDrawKind kind : AllDrawKinds) {
    const TKindHistory& h = history[kind];
    summary.Draws[kind] = static_cast<std::int64_t>(h.Draws.size());
    summary.SkippedRows += h.SkippedRows;
    summary.Conflicts += static_cast<int>(h.Conflicts.size());
  }
  return history;
}

void CheckStop(const TExportStop& stop) {
  if (stop && stop()) throw EAbort("中止");
}

void WriteIsoDate(std::int32_t yyyymmdd, char* out) {
  const auto digits = [&](int value, int at, int count) {
    for (int k = count - 1; k >= 0; --k, value /= 10) out[at + k] = static_cast<char>('0' + value % 10);
  };
  digits(yyyymmdd / 10000 % 10000, 0, 4);
  out[4] = '-';
  digits(yyyymmdd / 100 % 100, 5, 2);
  out[7] = '-';
  digits(yyyymmdd % 100, 8, 2);
}

}  // namespace numloto
