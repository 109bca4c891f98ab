#pragma once
// Code page 932 <-> UTF-8. Page data stays CP932 bytes; these are the
// boundaries to what the user sees and what the file system takes.
#include <string>
#include <string_view>

namespace numloto {

// True when every byte is below 0x80: such text is the same in CP932 and
// UTF-8 and needs no conversion.
bool IsAscii(std::string_view text);

// True when `text` is well-formed UTF-8: no stray or missing continuation
// byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view text);

// Never fails: a byte or pair CP932 cannot decode is dropped.
std::string Cp932ToUtf8(std::string_view cp932);

// A file name for CP932 bytes (a link found on a page), in UTF-8, such that
// two different byte strings never give one name. A character that decodes
// and encodes back to the same bytes is written decoded; any other byte of
// 0x80 or more (one CP932 cannot decode, or the first of a duplicate code
// such as ED40, whose character encodes as FA5C) is written as "%" and two
// upper-case hex digits. A "%" is written as "%25" when what follows could
// read as such an escape: two hex digits from 80 to FF, or 25. "a.html",
// "a\xFF.html" and "a%FF.html" thus give "a.html", "a%FF.html" and
// "a%25FF.html", while "a%20b.html" and "100%.html" keep their form.
std::string Cp932ToFileName(std::string_view cp932);

// Never fails: a character CP932 cannot encode becomes "?".
std::string Utf8ToCp932(std::string_view utf8);

// Bytes the UTF-8 text takes in CP932, a double-byte character counting two
// (and a character CP932 lacks counting two, as it would in a wide font).
std::size_t Cp932Width(std::string_view utf8);

}  // namespace numloto
