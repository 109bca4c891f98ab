#pragma once
// An ordered list of byte lines with the line rules used wherever text
// becomes lines: split at CR LF, lone CR and lone LF; a NUL ends the text;
// a final break adds no empty line. Joining writes CR LF after every line.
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

// The line rules alone, for callers that keep text as one string.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace numloto
