/*
 * Holds one pattern with its global and ignore-case flags and runs it through RE2 in three forms.
 * Compiled rewrites the dialect's "\s" and "\S" into explicit classes, then compiles the pattern
 * once per encoding, case flag and pattern text, and keeps the result in compiled_. utf8_ and
 * latin1_ point at the entry in use until SetPattern or SetIgnoreCase changes something. The CP932
 * forms decode to UTF-8, run the UTF-8 forms and encode back, while the byte forms compile in
 * Latin-1 so that each byte is one character. ReplaceWith is the single loop behind every replace.
 */
#include "regex/reg_exp.h"

#include <re2/re2.h>

#include <algorithm>
#include <stdexcept>

#include "text/cp932.h"

namespace numloto {
namespace {

// Length of the character starting at `pos` (1 in byte mode).
std::size_t CharLength(std::string_view text, std::size_t pos, bool bytes) {
  if (bytes || pos >= text.size()) return 1;
  auto b = static_cast<unsigned char>(text[pos]);
  // The lead byte gives the UTF-8 length: 0xE3 is not below 0xE0 but is below 0xF0, so 3.
  // Continuation bytes count as 1, and the length is clamped so a cut-off sequence at the end
  // never runs past the text.
  std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  return std::min(n, text.size() - pos);
}

// Global replace with the dialect's rules: every non-overlapping match left
// to right; after an empty match the next search starts one character on,
// and a match may be empty right after a non-empty one.
std::string ReplaceWith(const re2::RE2& re, std::string_view text, std::string_view replacement, bool global,
                        bool bytes) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;     // where the next search starts
  std::size_t copied = 0;  // text before this is already in `out`
  re2::StringPiece match;
  const re2::StringPiece whole(text.data(), text.size());
  // The whole text is searched from pos, so "^" still means the start of the whole text. pos may
  // equal the size, which lets an empty match occur at the very end.
  while (pos <= text.size() && re.Match(whole, pos, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
    std::size_t start = static_cast<std::size_t>(match.data() - text.data());
    std::size_t end = start + match.size();
    out.append(text.substr(copied, start - copied));
    out.append(replacement);
    copied = end;
    if (!global) break;
    // After an empty match, one character is copied unchanged and the search moves past it. For
    // example, "x*" with "-" on "ab" gives "-a", then "-b", then "-" at the end: "-a-b-".
    if (end == start) {
      // An empty match at the end has nothing after it to copy; stopping here ends what would
      // otherwise repeat forever.
      if (end >= text.size()) break;
      std::size_t n = CharLength(text, end, bytes);
      out.append(text.substr(end, n));
      copied = end + n;
      pos = end + n;
    } else {
      // The next search starts right at the end of a non-empty match, so an empty match may follow
      // it there.
      pos = end;
    }
  }
  out.append(text.substr(copied));
  return out;
}

// The pattern as the engine sees it: "\s" and "\S" spelled out, since the
// engine's "\s" lacks VT.
std::string Translate(std::string_view pattern) {
  // These are the six bytes of the dialect's "\s", written as class members.
  static constexpr std::string_view kSpace = "\\t\\n\\v\\f\\r ";
  std::string out;
  out.reserve(pattern.size() + 16);
  bool inClass = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      char e = pattern[i + 1];
      ++i;
      // For example, "\s*$" becomes "[\t\n\v\f\r ]*$", and "[^\s]" becomes "[^\t\n\v\f\r ]", with
      // no nested brackets.
      if (e == 's') {
        if (inClass) {
          out += kSpace;
        } else {
          out += '[';
          out += kSpace;
          out += ']';
        }
      } else if (e == 'S' && !inClass) {
        out += "[^";
        out += kSpace;
        out += ']';
      } else {
        // Other escapes pass through as a pair, so an escaped "[" or "]" never opens or closes a
        // class.
        out += '\\';
        out += e;
      }
      continue;
    }
    if (inClass) {
      if (c == ']') inClass = false;
    } else if (c == '[') {
      inClass = true;
      out += c;
      // A "]" or "^]" right after "[" is a member, not the end.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

TRegExp::TRegExp() = default;
TRegExp::~TRegExp() = default;

// Only the pointers in use are dropped; compiled objects stay in compiled_ for the next switch
// back.
void TRegExp::Invalidate() {
  utf8_ = nullptr;
  latin1_ = nullptr;
}

void TRegExp::SetPattern(std::string_view utf8Pattern) {
  if (utf8Pattern == pattern_) return;
  pattern_ = utf8Pattern;
  Invalidate();
}

void TRegExp::SetIgnoreCase(bool on) {
  if (on == ignoreCase_) return;
  ignoreCase_ = on;
  Invalidate();
}

const re2::RE2& TRegExp::Compiled(bool bytes) const {
  const re2::RE2*& current = bytes ? latin1_ : utf8_;
  if (current) return *current;
  if (bytes && !IsAscii(pattern_)) throw std::invalid_argument("pattern cannot run on CP932 bytes: " + pattern_);
  // The key is the encoding letter, the case letter and the pattern, e.g. "b-" followed by the
  // pattern. The same pattern is compiled separately for each flag pair.
  std::string key{bytes ? 'b' : 'u', ignoreCase_ ? 'i' : '-'};
  key += pattern_;
  // operator[] inserts an empty slot; on a compile error it is erased, so a later call compiles
  // again and throws again.
  auto& slot = compiled_[key];
  if (!slot) {
    re2::RE2::Options opt;
    opt.set_log_errors(false);
    opt.set_case_sensitive(!ignoreCase_);
    // 256 << 20 gives an RE2 memory budget of 268435456 bytes.
    opt.set_max_mem(int64_t{256} << 20);
    if (bytes) opt.set_encoding(re2::RE2::Options::EncodingLatin1);
    auto re = std::make_unique<re2::RE2>(Translate(pattern_), opt);
    if (!re->ok()) {
      compiled_.erase(key);
      throw std::invalid_argument("bad regular expression: " + pattern_ + ": " + re->error());
    }
    slot = std::move(re);
  }
  // The unique_ptr keeps the object at one address across rehashes, so the cached pointer stays
  // valid.
  current = slot.get();
  return *current;
}

bool TRegExp::TestUtf8(std::string_view utf8) const {
  return re2::RE2::PartialMatch(re2::StringPiece(utf8.data(), utf8.size()), Compiled(false));
}

std::string TRegExp::ReplaceUtf8(std::string_view utf8, std::string_view replacement) const {
  return ReplaceWith(Compiled(false), utf8, replacement, global_, false);
}

bool TRegExp::Test(std::string_view cp932) const { return TestUtf8(Cp932ToUtf8(cp932)); }

std::string TRegExp::Replace(std::string_view cp932, std::string_view cp932Replacement) const {
  return Utf8ToCp932(ReplaceUtf8(Cp932ToUtf8(cp932), Cp932ToUtf8(cp932Replacement)));
}

bool TRegExp::TestBytes(std::string_view bytes) const {
  return re2::RE2::PartialMatch(re2::StringPiece(bytes.data(), bytes.size()), Compiled(true));
}

std::string TRegExp::ReplaceBytes(std::string_view bytes, std::string_view replacement) const {
  return ReplaceWith(Compiled(true), bytes, replacement, global_, true);
}

}  // namespace numloto
