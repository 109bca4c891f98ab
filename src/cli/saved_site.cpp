/*
 * Reads the results site the window saved, parsing its QSettings INI files the way QSettings does,
 * without Qt. ReadSavedSite reads each candidate file whole and asks IniRootValue for "site".
 * IniRootValue splits the text into logical lines with ReadIniLine and tracks whether each line
 * lies in the root group. It unescapes every key with UnescapeKey and compares it in UTF-16, then
 * decodes the matching value with UnescapeValue and ValueOf. Text goes from UTF-8 to UTF-16 and
 * back, because QSettings handles its values as UTF-16. ResolveSite then chooses between the
 * --site option, the saved value and the fallback.
 */
#include "cli/saved_site.h"

#include <fstream>
#include <iterator>

#include "acquire/site.h"

namespace numloto {
namespace {

// QSettings keeps values as UTF-16 strings: escapes give UTF-16 units, and
// the raw bytes between them are UTF-8.
void AppendUtf8AsUtf16(std::u16string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Number of continuation bytes the lead byte announces, e.g. 0xE3 gives (0xE3 >> 4) == 0xE, so
    // 2; a stray continuation byte or a byte from 0xF8 up gives -1.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? b : extra == 1 ? b & 0x1Fu : extra == 2 ? b & 0x0Fu : b & 0x07u;
    bool ok = extra >= 0;
    for (int k = 1; ok && k <= extra; ++k) {
      const std::size_t at = i + static_cast<std::size_t>(k);
      if (at >= bytes.size()) {
        ok = false;
        break;
      }
      const auto c = static_cast<unsigned char>(bytes[at]);
      // Each following byte must have the form 10xxxxxx; the loop stops at the first that does
      // not.
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    // `!ok` is tested first, so `least` is never indexed with -1; the `least` check rejects
    // overlong forms such as C0 80, which decodes to 0, below 0x80.
    if (!ok || cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += u'\uFFFD';
      // A bad sequence gives one U+FFFD and decoding resumes at the very next byte, so a truncated
      // "E3 81" at the end gives two replacement characters.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Surrogate pair, e.g. U+1F600: 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200
      // gives DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
}

// UTF-8 encoding in one to four bytes; the callers pass code points up to 0x10FFFF only.
void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// An unpaired surrogate becomes U+FFFD, as QString::toUtf8 makes it.
std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      AppendCodePoint(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{s[i + 1]} - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendCodePoint(out, 0xFFFD);
    } else {
      AppendCodePoint(out, u);
    }
  }
  return out;
}

// Returns -1 for anything but a hex digit, and callers test the sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int OctValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One logical line from `pos` on, as QSettings splits a file: blanks before
// it skipped, ";" comment lines passed over, a line break inside quotes or
// after a "\" kept, a ";" outside quotes ending it. False at the end.
bool ReadIniLine(std::string_view data, std::size_t& pos, std::size_t& lineStart, std::size_t& lineLen,
                 std::size_t& equalsPos) {
  bool inQuotes = false;
  equalsPos = std::string_view::npos;
  lineStart = pos;
  while (lineStart < data.size() && IsIniSpace(data[lineStart])) ++lineStart;
  std::size_t i = lineStart;
  while (i < data.size()) {
    const char ch = data[i++];
    if (ch == '=') {
      if (!inQuotes && equalsPos == std::string_view::npos) equalsPos = i - 1;
    } else if (ch == '\n' || ch == '\r') {
      // A line break directly at the line's start (an empty line) moves the start past it instead
      // of ending the line.
      if (i == lineStart + 1) {
        ++lineStart;
      } else if (!inQuotes) {
        // The break is left unread, so the next call's blank skipping consumes it.
        --i;
        break;
      }
    } else if (ch == '\\') {
      // A backslash takes the next character with it, so an escaped quote or line break neither
      // toggles quoting nor ends the line; a "\r\n" or "\n\r" pair after it is taken whole.
      if (i < data.size()) {
        const char next = data[i++];
        if (i < data.size()) {
          const char after = data[i];
          if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n')) ++i;
        }
      }
    } else if (ch == '"') {
      inQuotes = !inQuotes;
    } else if (ch == ';') {
      // A ";" first on the line makes a comment: it is skipped to the line end, and the start
      // moves past it so it adds no length.
      if (i == lineStart + 1) {
        while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
        lineStart = i;
      } else if (!inQuotes) {
        // A ";" later in the line and outside quotes ends it; the next call then finds ";" at the
        // start and skips the rest as a comment, e.g. "a=1 ;x" reads as "a=1 ".
        --i;
        break;
      }
    }
  }
  pos = i;
  lineLen = i - lineStart;
  // The caller's loop ends on a zero length.
  return lineLen > 0;
}

// A key with its escapes undone: "\" is "/", "%XX" and "%UXXXX" a character.
std::u16string UnescapeKey(std::string_view key) {
  std::u16string decoded;
  // The key is decoded to UTF-16 first, so raw characters and "%U" escapes yield the same units.
  AppendUtf8AsUtf16(decoded, key);
  std::u16string result;
  for (std::size_t i = 0; i < decoded.size();) {
    const char16_t ch = decoded[i];
    if (ch == u'\\') {
      result += u'/';
      ++i;
      continue;
    }
    // A "%" in the last position is kept as it is.
    if (ch != u'%' || i == decoded.size() - 1) {
      result += ch;
      ++i;
      continue;
    }
    std::size_t first = i + 1;
    std::size_t digits = 2;
    // "%U" takes four hex digits, e.g. "%U3042" gives あ; a plain "%" takes two, e.g. "%2F" gives
    // "/".
    if (decoded[first] == u'U') {
      ++first;
      digits = 4;
    }
    unsigned value = 0;
    // With too few or non-hex digits, only the "%" is kept, and the following characters are read
    // again as ordinary ones.
    bool ok = first + digits <= decoded.size();
    for (std::size_t k = 0; ok && k < digits; ++k) {
      const char16_t d = decoded[first + k];
      const int v = d < 0x80 ? HexValue(static_cast<char>(d)) : -1;
      ok = v >= 0;
      value = value * 16 + static_cast<unsigned>(v);
    }
    if (!ok) {
      result += u'%';
      ++i;
      continue;
    }
    result += static_cast<char16_t>(value);
    i = first + digits;
  }
  return result;
}

// Blanks are trimmed only down to `limit`, so blanks that escapes produced, which lie before it,
// survive.
void ChopTrailingBlanks(std::u16string& s, std::size_t limit) {
  while (s.size() > limit && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
}

char16_t SimpleEscape(char ch) {
  switch (ch) {
    case 'a':
      return u'\a';
    case 'b':
      return u'\b';
    case 'f':
      return u'\f';
    case 'n':
      return u'\n';
    case 'r':
      return u'\r';
    case 't':
      return u'\t';
    case 'v':
      return u'\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
      return static_cast<char16_t>(ch);
    default:
      return 0;
  }
}

// A value's text with its quotes and escapes undone; commas outside quotes
// make it a list, whose items go to `list`.
std::u16string UnescapeValue(std::string_view str, std::vector<std::u16string>& list, bool& isList) {
  // In stSkipBlanks leading blanks are dropped; stNormal copies text and handles escapes, quotes
  // and commas; stHex and stOct collect an escape's digits; stEnd stops the loop.
  enum TState { stSkipBlanks, stNormal, stHex, stOct, stEnd };
  std::u16string result;
  bool inQuotes = false;
  bool quoted = false;
  char16_t escape = 0;
  std::size_t i = 0;
  TState state = stSkipBlanks;
  while (state != stEnd) {
    switch (state) {
      case stSkipBlanks:
        while (i < str.size() && (str[i] == ' ' || str[i] == '\t')) ++i;
        state = stNormal;
        break;
      case stNormal: {
        // Trailing blanks may be chopped only after this point. Each re-entry into stNormal after
        // an escape moves it past the escaped character, so "a\t" keeps its tab.
        std::size_t chopLimit = result.size();
        state = stEnd;
        bool leave = false;
        while (i < str.size() && !leave) {
          const char c = str[i];
          if (c == '\\') {
            ++i;
            if (i >= str.size()) {
              leave = true;  // a lone "\" at the end: nothing chopped
              break;
            }
            const char ch = str[i++];
            if (const char16_t e = SimpleEscape(ch)) {
              result += e;
              state = stNormal;
              leave = true;
            } else if (ch == 'x') {
              escape = 0;
              if (i >= str.size()) {
                leave = true;
              } else if (HexValue(str[i]) >= 0) {
                state = stHex;
                leave = true;
              } else {
                // "\x" with no hex digit after it produces nothing.
                chopLimit = result.size();
              }
            } else if (OctValue(ch) >= 0) {
              // The first octal digit is the escaped character itself, e.g. "\101": 1, then 1*8+0
              // = 8, then 8*8+1 = 65, "A".
              escape = static_cast<char16_t>(OctValue(ch));
              state = stOct;
              leave = true;
            } else {
              // A backslash before a line break continues the line: the break, and its paired
              // "\r\n" or "\n\r" partner, are dropped.
              if ((ch == '\n' || ch == '\r') && i < str.size()) {
                const char after = str[i];
                if ((after == '\n' || after == '\r') && after != ch) ++i;
              }
              chopLimit = result.size();
            }
          } else if (c == '"') {
            ++i;
            // Once any part of the value was quoted, its trailing blanks are no longer chopped.
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
              // After a closing quote, blanks are skipped again before more text.
              state = stSkipBlanks;
              leave = true;
            }
          } else if (c == ',' && !inQuotes) {
            // A comma outside quotes ends one list item; each item starts afresh with its own
            // leading blanks skipped.
            if (!quoted) ChopTrailingBlanks(result, chopLimit);
            isList = true;
            list.push_back(std::move(result));
            result.clear();
            quoted = false;
            ++i;
            state = stSkipBlanks;
            leave = true;
          } else {
            // A run of ordinary bytes up to the next backslash, quote or comma is decoded as UTF-8
            // in one piece, so multibyte characters stay whole.
            std::size_t j = i + 1;
            while (j < str.size() && str[j] != '\\' && str[j] != '"' && str[j] != ',') ++j;
            AppendUtf8AsUtf16(result, str.substr(i, j - i));
            i = j;
          }
        }
        if (!leave && !quoted) ChopTrailingBlanks(result, chopLimit);
        break;
      }
      case stHex:
      case stOct: {
        const int digit = i < str.size() ? (state == stHex ? HexValue(str[i]) : OctValue(str[i])) : -1;
        if (digit < 0) {
          result += escape;
          // At the end of the text the pending escape is still emitted, e.g. "\x41" at the end
          // gives "A".
          state = i < str.size() ? stNormal : stEnd;
          break;
        }
        escape = static_cast<char16_t>(escape * (state == stHex ? 16 : 8) + digit);
        ++i;
        break;
      }
      case stEnd:
        break;
    }
  }
  // For a list, the last item goes to `list` as well and the returned string is empty.
  if (!isList) return result;
  list.push_back(std::move(result));
  return {};
}

bool StartsWith(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What QSettings makes of a value's text: "@@..." is "@...", "@String(...)"
// and "@ByteArray(...)" their contents, other "@Type(...)" no string.
TIniValue ValueOf(std::u16string s) {
  if (!s.empty() && s.front() == u'@') {
    if (s.back() == u')') {
      if (StartsWith(s, u"@ByteArray(")) {
        std::string bytes;
        // 11 is the length of "@ByteArray(" and 12 adds the ")". Units above 0xFF become "?", and
        // the bytes are then read as UTF-8.
        for (char16_t c : std::u16string_view(s).substr(11, s.size() - 12))
          bytes += c <= 0xFF ? static_cast<char>(c) : '?';
        std::u16string text;
        AppendUtf8AsUtf16(text, bytes);
        return {Utf16ToUtf8(text), true};
      }
      // 8 is the length of "@String(", and 9 adds the ")".
      if (StartsWith(s, u"@String(")) return {Utf16ToUtf8(std::u16string_view(s).substr(8, s.size() - 9)), true};
      for (std::u16string_view typed : {u"@Variant(", u"@DateTime(", u"@Rect(", u"@Size(", u"@Point("})
        if (StartsWith(s, typed)) return {Utf16ToUtf8(s), false};
      if (s == u"@Invalid()") return {std::string(), false};
    }
    if (StartsWith(s, u"@@")) return {Utf16ToUtf8(std::u16string_view(s).substr(1)), true};
  }
  // Any other "@..." text, e.g. "@Foo(1)", is given back unchanged as a string.
  return {Utf16ToUtf8(s), true};
}

// The name between "[" and "]" is trimmed of blanks and control characters and compared to
// "general" ignoring case, so "[ General ]" is the root group.
bool IsRootSection(std::string_view line) {
  std::string_view name = line.substr(1);
  name = name.substr(0, name.find(']'));
  while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
  if (name.size() != 7) return false;
  for (std::size_t k = 0; k < 7; ++k)
    if ((name[k] | 0x20) != "general"[k]) return false;
  return true;
}

}  // namespace

std::optional<TIniValue> IniRootValue(std::string_view text, std::string_view key) {
  // A UTF-8 byte order mark at the start is skipped.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::u16string wanted;
  AppendUtf8AsUtf16(wanted, key);
  std::optional<TIniValue> found;
  // Lines before any section header belong to the root group.
  bool inRoot = true;
  std::size_t pos = 0, lineStart = 0, lineLen = 0, equalsPos = 0;
  // Every line is read even after a match, so a later entry of the key replaces an earlier one.
  while (ReadIniLine(text, pos, lineStart, lineLen, equalsPos)) {
    const std::string_view line = text.substr(lineStart, lineLen);
    if (line.front() == '[') {
      inRoot = IsRootSection(line);
      continue;
    }
    if (!inRoot || equalsPos == std::string_view::npos) continue;
    std::size_t keyEnd = equalsPos;
    while (keyEnd > lineStart && (text[keyEnd - 1] == ' ' || text[keyEnd - 1] == '\t')) --keyEnd;
    if (UnescapeKey(text.substr(lineStart, keyEnd - lineStart)) != wanted) continue;
    std::vector<std::u16string> list;
    bool isList = false;
    // The value text runs from just after the first unquoted "=" to the end of the logical line.
    std::u16string value = UnescapeValue(text.substr(equalsPos + 1, lineStart + lineLen - equalsPos - 1), list, isList);
    if (isList) {
      std::u16string joined;
      // List items are joined with ", " and marked as not a string, so ResolveSite warns about
      // them instead of using them.
      for (std::size_t k = 0; k < list.size(); ++k) joined += (k ? u", " : u"") + list[k];
      found = TIniValue{Utf16ToUtf8(joined), false};
    } else {
      found = ValueOf(std::move(value));
    }
  }
  return found;
}

// The order matters: ReadSavedSite stops at the first of these that holds the key.
std::vector<std::string> SettingsFiles(const std::string& configHome, const std::string& systemFolder) {
  return {configHome + "/numloto/numloto.conf", configHome + "/numloto.conf", systemFolder + "/numloto/numloto.conf",
          systemFolder + "/numloto.conf"};
}

std::string ConfigHome(std::string_view xdgConfigHome, std::string_view home) {
  // A relative $XDG_CONFIG_HOME is ignored.
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') return std::string(xdgConfigHome);
  return std::string(home) + "/.config";
}

TSavedSite ReadSavedSite(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Returns the first file that holds the key, even when its value is later judged unusable.
    if (auto value = IniRootValue(text, "site")) return {file, std::move(value)};
  }
  // When no file holds the key, File is empty and there is no Value.
  return {};
}

std::string ResolveSite(const std::optional<std::string>& option, const TSavedSite& saved, const std::string& fallback,
                        std::string& warning) {
  // The warning is cleared first, so it is only set by this call.
  warning.clear();
  if (option) return SiteRoot(*option);
  // An empty string counts as unset and falls back without a warning, but a list or a typed value
  // does warn.
  if (saved.Value && !(saved.Value->IsString && saved.Value->Text.empty())) {
    if (saved.Value->IsString && IsSiteUrl(saved.Value->Text)) return SiteRoot(saved.Value->Text);
    warning = "保存されたサイトのURLが正しくありません: " + saved.Value->Text + " (" + saved.File + ")";
  }
  return fallback;
}

}  // namespace numloto
