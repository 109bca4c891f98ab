#include "text/line_list.h"

#include <algorithm>

#include "text/errors.h"
#include "text/format.h"

namespace numloto {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  // Sized for LF and CR LF breaks, so big pages are not copied while the
  // list grows (lone CRs, if any, grow it as usual).
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  ForEachLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

void RejoinLines(std::string& text) {
  // Most texts already break with CR LF everywhere and end in one: then
  // nothing is copied.
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c == '\0' || c == '\n' || (c == '\r' && (i + 1 == n || text[i + 1] != '\n'))) break;
    if (c == '\r') ++i;
  }
  if (i == n) {
    if (n > 0 && text.back() != '\n') text += "\r\n";
    return;
  }
  std::string out;
  out.reserve(n + (n - i) / 8 + 2);
  ForEachLine(text, [&out](std::string_view line) {
    out += line;
    out += "\r\n";
  });
  text = std::move(out);
}

const std::string& TLineList::Get(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("リストのインデックスが範囲を超えています (%d)", index));
  return lines_[static_cast<std::size_t>(index)];
}

std::string TLineList::Text() const {
  std::size_t size = 0;
  for (const auto& l : lines_) size += l.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& l : lines_) {
    text += l;
    text += "\r\n";
  }
  return text;
}

void TLineList::SetText(std::string_view text) { lines_ = SplitLines(text); }

}  // namespace numloto
