#include "history/draw_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "analyze/row_fields.h"
#include "analyze/short_date.h"
#include "files/fd.h"
#include "files/file_io.h"
#include "files/folder_list.h"
#include "text/ascii.h"
#include "text/errors.h"
#include "text/line_list.h"

namespace numloto {
namespace {

// Cuts the last field off `rest` into `field`; false when `rest` holds no
// comma.
bool PopField(std::string_view& rest, std::string_view& field) {
  const void* comma = ::memrchr(rest.data(), ',', rest.size());
  if (!comma) return false;
  const auto at = static_cast<std::size_t>(static_cast<const char*>(comma) - rest.data());
  field = rest.substr(at + 1);
  rest.remove_suffix(rest.size() - at);
  return true;
}

// The names of the result files in `folder`, in byte order; `error` gets
// the system's reason when the folder exists but cannot be listed. A name
// whose status cannot be taken for another reason than its being gone (a
// dangling link) is listed, so that reading it says why.
std::vector<std::string> ResultFiles(const std::string& folder, std::string& error) {
  std::vector<std::string> names;
  const TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<TFolderEntry> entries;
  const int listError = dir.get() < 0 ? errno : ListFolder(dir.get(), entries);
  if (listError != 0) {
    if (listError != ENOENT) error = SystemErrorText(listError);
    return names;
  }
  for (TFolderEntry& entry : entries) {
    if (!EndsWithNoCase(entry.Name, ".txt")) continue;
    // The status follows a symbolic link; FIFOs and devices are never opened.
    unsigned mode = 0;
    const int statError = EntryMode(dir.get(), entry, mode);
    if (statError == 0 ? S_ISREG(mode) : statError != ENOENT) names.push_back(std::move(entry.Name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each kind's draws as met, file by file and line by line.
struct TGathered {
  std::array<std::vector<TDraw>, kDrawKinds> Draws;
};

void Settle(std::vector<TDraw>& met, TKindHistory& history) {
  // Stable: among rows of one draw the first met stays first. Files in
  // order of their names mostly hold their draws in order already.
  const auto byNumber = [](const TDraw& a, const TDraw& b) { return a.Number < b.Number; };
  if (!std::is_sorted(met.begin(), met.end(), byNumber)) std::stable_sort(met.begin(), met.end(), byNumber);
  // Each draw's first row moves down into place; the rest are compared.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < met.size();) {
    std::size_t next = k + 1;
    bool conflict = false;
    for (; next < met.size() && met[next].Number == met[k].Number; ++next) conflict = conflict || met[next] != met[k];
    if (conflict) history.Conflicts.push_back(met[k].Number);
    if (kept > 0 && met[k].Number > met[kept - 1].Number + 1)
      history.Missing.push_back({met[kept - 1].Number + 1, met[k].Number - 1});
    met[kept++] = met[k];
    k = next;
  }
  met.resize(kept);
  history.Draws = std::move(met);
}

}  // namespace

std::string DateText(std::int32_t yyyymmdd) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", yyyymmdd / 10000 % 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
  return text;
}

TRowRead ReadDrawRow(std::string_view row, TDrawKind& kind, TDraw& draw) {
  const std::size_t firstComma = row.find(',');
  const std::string_view tag = row.substr(0, firstComma);
  const auto shape =
      std::find_if(kDrawShapes.begin(), kDrawShapes.end(), [&](const TDrawShape& s) { return s.Tag == tag; });
  if (shape == kDrawShapes.end()) return rrOther;
  kind = static_cast<TDrawKind>(shape - kDrawShapes.begin());
  if (firstComma == std::string_view::npos || row.find('\0') != std::string_view::npos) return rrBad;

  // Fields from the end: the values, last first, then the date; what is
  // left back to the tag is the draw line and its date line.
  const int valueFields = shape->ValueFields();
  std::string_view rest = row.substr(firstComma + 1);
  std::string_view field;
  draw.Values.fill(0);
  std::uint64_t used = 0;  // LOTO numbers met, one bit each
  for (int k = valueFields - 1; k >= 0; --k) {
    if (!PopField(rest, field)) return rrBad;
    if (shape->Positional) {
      int count = 0;
      if (!FieldDigits(field, shape->Picks, draw.Values, count) || count != shape->Picks) return rrBad;
      continue;
    }
    const int value = FieldNumber(field);
    if (value < shape->Low || value > shape->High || (used >> value & 1) != 0) return rrBad;
    used |= std::uint64_t{1} << value;
    draw.Values[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value);
  }
  // rest then holds the date, and before it at least two fields.
  if (!PopField(rest, field) || rest.find(',') == std::string_view::npos) return rrBad;
  if (!ReadShortDateField(field, draw.Date) || !DrawNumber(rest, draw.Number)) return rrBad;
  if (!shape->Positional) std::sort(draw.Values.begin(), draw.Values.begin() + shape->Picks);
  return rrDraw;
}

std::int64_t TKindHistory::MissingCount() const {
  std::int64_t count = 0;
  for (const TDrawRange& r : Missing) count += r.Last - r.First + 1;
  return count;
}

TDrawHistory ReadDrawHistory(const std::string& folder) {
  TDrawHistory history;
  TGathered gathered;
  TDraw draw;
  const std::vector<std::string> names = ResultFiles(folder, history.FolderError);
  if (names.empty()) return history;
  const TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    history.FolderError = SystemErrorText(errno);
    return history;
  }
  // The files of a batch are opened and asked of the disk at once, so that
  // the disk serves them in one sweep instead of one request at a time as
  // the loop reaches them; each file is opened once, by its name alone.
  constexpr std::size_t kBatch = 256;
  std::vector<TFd> opened;
  std::vector<int> openErrors;
  std::string text;
  for (std::size_t begin = 0; begin < names.size(); begin += kBatch) {
    const std::size_t end = std::min(names.size(), begin + kBatch);
    opened.clear();
    openErrors.clear();
    for (std::size_t k = begin; k < end; ++k) {
      // Without O_NONBLOCK the open of a FIFO put in place of a file would
      // wait for a writer.
      TFd fd(::openat(dir.get(), names[k].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
      openErrors.push_back(fd.get() < 0 ? errno : 0);
      if (fd.get() >= 0) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_WILLNEED);
      opened.push_back(std::move(fd));
    }
    for (std::size_t k = begin; k < end; ++k) {
      const std::string& name = names[k];
      TFd& fd = opened[k - begin];
      int error = openErrors[k - begin];
      const bool read = fd.get() >= 0 && ReadOpenFile(fd.get(), text, error);
      fd.Close();
      if (!read) {
        ++history.UnreadableFiles;
        if (history.UnreadableAt.size() < kSkippedPlaces)
          history.UnreadableAt.push_back({name, error != 0 ? SystemErrorText(error) : std::string()});
        continue;
      }
      ++history.Files;
      int lineNumber = 0;
      // A NUL spoils its own row only; the rows after it still count.
      ForEachLineWithNuls(text, [&](std::string_view line) {
        ++lineNumber;
        if (line.empty()) return;
        TDrawKind kind = dkNumbers3;
        switch (ReadDrawRow(line, kind, draw)) {
          case rrDraw:
            gathered.Draws[kind].push_back(draw);
            break;
          case rrBad: {
            TKindHistory& h = history.Kinds[kind];
            ++h.SkippedRows;
            if (h.SkippedAt.size() < kSkippedPlaces) h.SkippedAt.push_back({name, lineNumber});
            break;
          }
          case rrOther:
            ++history.OtherRows;
            break;
        }
      });
    }
  }
  for (TDrawKind kind : AllDrawKinds) Settle(gathered.Draws[kind], history.Kinds[kind]);
  return history;
}

void RequireComplete(const TDrawHistory& history, const std::string& folder) {
  if (!history.FolderError.empty()) throw EError("結果フォルダ " + folder + " を読めません", history.FolderError);
  if (history.UnreadableFiles == 0) return;
  std::string message = "結果ファイル " + folder;
  std::string reason;
  if (!history.UnreadableAt.empty()) {
    message += history.UnreadableAt.front().File;
    reason = history.UnreadableAt.front().Reason;
  }
  if (history.UnreadableFiles > 1) message += " (ほか " + std::to_string(history.UnreadableFiles - 1) + " ファイル)";
  throw EError(message + " を読めません", reason);
}

std::vector<TNumberCount> CountNumbers(TDrawKind kind, const TKindHistory& history) {
  const TDrawShape& shape = DrawShape(kind);
  const int places = shape.Positional ? shape.Picks : 1;
  const int span = shape.High - shape.Low + 1;
  std::vector<TNumberCount> counts(static_cast<std::size_t>(places * span));
  std::vector<int> last(counts.size(), -1);
  for (int p = 0; p < places; ++p) {
    for (int v = 0; v < span; ++v) {
      TNumberCount& c =
          counts[static_cast<std::size_t>(p) * static_cast<std::size_t>(span) + static_cast<std::size_t>(v)];
      c.Place = shape.Positional ? p : -1;
      c.Value = shape.Low + v;
    }
  }
  const int draws = static_cast<int>(history.Draws.size());
  for (int i = 0; i < draws; ++i) {
    const TDraw& d = history.Draws[static_cast<std::size_t>(i)];
    for (int k = 0; k < shape.Picks; ++k) {
      const int place = shape.Positional ? k : 0;
      const auto at = static_cast<std::size_t>(place * span + d.Values[static_cast<std::size_t>(k)] - shape.Low);
      ++counts[at].Drawn;
      last[at] = i;
    }
    if (shape.Bonus)
      ++counts[static_cast<std::size_t>(d.Values[static_cast<std::size_t>(shape.Picks)] - shape.Low)].Bonus;
  }
  for (std::size_t at = 0; at < counts.size(); ++at) {
    counts[at].Share = draws > 0 ? static_cast<double>(counts[at].Drawn) / draws : 0.0;
    counts[at].Since = draws - 1 - last[at];
  }
  return counts;
}

}  // namespace numloto
