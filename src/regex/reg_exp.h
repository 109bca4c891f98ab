#pragma once
// The shared regular-expression object, in the dialect the runs are written
// in: "." matches any character but LF (CR included); "\s" is exactly space,
// tab, CR, LF, VT and FF; "^" and "$" match only at the ends of the whole
// text; greedy or lazy repetition, leftmost matches, alternation tried left
// to right; replacements are literal text.
//
// Three ways to run a pattern:
//   Test / Replace           CP932 text, matched as decoded characters
//                            (bytes CP932 cannot decode are dropped);
//   TestUtf8 / ReplaceUtf8   UTF-8 text;
//   TestBytes / ReplaceBytes CP932 bytes as they stand, every byte kept.
//                            Only for patterns whose meaning involves
//                            characters below 0x40 alone: no such byte is
//                            ever part of a double-byte character, so the
//                            matches are those of the decoded text.
//
// The runs call only Test and TestUtf8. Replace, ReplaceUtf8, TestBytes and
// ReplaceBytes are the reference form of page cleaning: the tests and
// bench_regex hold the hand-written cleaning (prepare/page_cleaning.h) to
// these plain engine replaces, so they stay here beside the engine they
// define rather than in a copy of it.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace re2 {
class RE2;
}

namespace numloto {

class TRegExp {
 public:
  TRegExp();
  ~TRegExp();
  TRegExp(const TRegExp&) = delete;
  TRegExp& operator=(const TRegExp&) = delete;

  void SetPattern(std::string_view utf8Pattern);
  void SetGlobal(bool on) { global_ = on; }
  bool Global() const { return global_; }
  void SetIgnoreCase(bool on);
  bool IgnoreCase() const { return ignoreCase_; }

  // Throws std::invalid_argument when the pattern does not compile (and, for
  // the byte forms, when it holds a character above 0x7F).
  bool Test(std::string_view cp932) const;
  std::string Replace(std::string_view cp932, std::string_view cp932Replacement) const;
  bool TestUtf8(std::string_view utf8) const;
  std::string ReplaceUtf8(std::string_view utf8, std::string_view replacement) const;
  bool TestBytes(std::string_view bytes) const;
  std::string ReplaceBytes(std::string_view bytes, std::string_view replacement) const;

 private:
  const re2::RE2& Compiled(bool bytes) const;
  void Invalidate();

  std::string pattern_;
  bool global_ = false;
  bool ignoreCase_ = false;
  // Runs switch between a few fixed patterns many times a page: each
  // pattern is compiled once per flags and kept.
  mutable std::unordered_map<std::string, std::unique_ptr<re2::RE2>> compiled_;
  mutable const re2::RE2* utf8_ = nullptr;
  mutable const re2::RE2* latin1_ = nullptr;
};

}  // namespace numloto
