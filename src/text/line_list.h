#pragma once
// An ordered list of byte lines with the line rules used wherever text
// becomes lines: split at CR LF, lone CR and lone LF; a NUL ends the text;
// a final break adds no empty line. Joining writes CR LF after every line.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace numloto {

class TLineList {
 public:
  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }

  // Throws EListError "リストのインデックスが範囲を超えています (index)" when
  // index is outside 0..Count()-1.
  const std::string& Get(int index) const;
  const std::string& operator[](int index) const { return Get(index); }

  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }

  // Every line followed by CR LF; an empty list gives "".
  std::string Text() const;
  // Replaces the lines by the text split with the line rules.
  void SetText(std::string_view text);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The line rules, except that a NUL is a byte like any other and stays in
// its line: for text whose every line counts, where a stray NUL must not
// hide the lines after it.
template <typename F>
void ForEachLineWithNuls(std::string_view text, F line) {
  std::size_t start = 0;
  const std::size_t n = text.size();
  // The next LF, searched again only once passed: text broken by lone CRs
  // alone must not be searched to its end for every line.
  std::size_t lf = text.find('\n');
  while (start < n) {
    if (lf < start) lf = text.find('\n', start);
    // A CR before the next LF ends the line there: a lone CR, or CR LF.
    std::size_t end = std::min(lf, n);
    end = std::min(text.substr(0, end).find('\r', start), end);
    line(text.substr(start, end - start));
    if (end == n) break;
    start = end + (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1);
  }
}

// The line rules alone: calls `line` with each line of `text`, without
// copying it, for callers that keep text as one string.
template <typename F>
void ForEachLine(std::string_view text, F line) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  ForEachLineWithNuls(text, line);
}

// The lines of `text` by the line rules.
std::vector<std::string> SplitLines(std::string_view text);

// `text` as a split and a join give it back (TLineList's SetText, then
// Text), in place: every break becomes CR LF, a NUL ends the text, a last
// line gets its CR LF. Text that already reads so is left as it is.
void RejoinLines(std::string& text);

}  // namespace numloto
