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
