#pragma once
// How the fields of a result row read: the draw number of its draw line
// and its value fields (CP932). The reader of result files reads rows by
// these rules, and the rows a page reader checks before writing them do.
#include <array>
#include <cstdint>
#include <string_view>

namespace numloto {

// The number of the first "第<digits>回" in `text`, digits ASCII or
// full-width; false when there is none or its number is above 999,999,999.
// Leading zeros are no digits of it: "第0001回" is draw 1.
bool DrawNumber(std::string_view text, std::int64_t& number);

// The digits of a value field, ASCII or full-width, with blanks (ASCII or
// full-width) and one pair of brackets, "()" or "（）", around them allowed:
// "05", "(05)", "（０５）". False for anything else, for no digit and for
// more than `maxDigits` digits (at most 7).
bool FieldDigits(std::string_view field, int maxDigits, std::array<std::uint8_t, 7>& digits, int& count);

// A LOTO value field: the number its one to three digits make, -1 when
// the field is no such number.
int FieldNumber(std::string_view field);

}  // namespace numloto
