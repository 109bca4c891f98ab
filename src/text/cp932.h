#pragma once
// Code page 932 <-> UTF-8. Page data stays CP932 bytes; these are the
// boundaries to what the user sees and what the file system takes.
#include <string>
#include <string_view>

namespace numloto {

// True when every byte is below 0x80: such text is the same in CP932 and
// UTF-8 and needs no conversion.
bool IsAscii(std::string_view text);

// Never fails: a byte or pair CP932 cannot decode is dropped.
std::string Cp932ToUtf8(std::string_view cp932);

// Never fails: a character CP932 cannot encode becomes "?".
std::string Utf8ToCp932(std::string_view utf8);

// Bytes the UTF-8 text takes in CP932, a double-byte character counting two
// (and a character CP932 lacks counting two, as it would in a wide font).
std::size_t Cp932Width(std::string_view utf8);

}  // namespace numloto
