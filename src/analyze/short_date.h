#pragma once
// The normalised draw date that follows every date line in result rows.
#include <cstdint>
#include <string>
#include <string_view>

namespace numloto {

// Reads a CP932 date line and returns its date as "yyyy/mm/dd" (ASCII, so
// CP932 as well). Every "." counts as "/". Accepted, with blanks around:
//   2004/11/13, 2004.11.13               year of 3 or more digits first
//   2004年11月13日                        blanks allowed between the parts
//   平成16年11月13日, 平成元年1月8日, H16.11.13, h16/11/13
//                                         eras 明治 大正 昭和 平成 令和 (M T S H R);
//                                         the date must lie inside its era
//   38304, -1                             a day number, 0 = 1899/12/30
// each optionally followed by a weekday in brackets, "(土)" or "(土曜日)",
// which must be the date's weekday, and then a time "19:45" or "19:45:30".
// Full-width digits, letters, brackets and blanks read as their ASCII forms.
//
// A two-digit year ("04/11/13") is refused: its century is a guess.
// Impossible dates (2/30, month 13) are refused, never moved to another day.
//
// Throws EVariantError "Could not convert variant of type (String) into type
// (Date)" for a text that is no date, and "Overflow while converting variant
// of type (String) into type (Date)" for a date before 0100/01/01 or after
// 9999/12/31.
std::string ShortDateField(std::string_view cp932Text);

// ShortDateField of a date written out, without throwing: false, with
// `field` left alone, for a text ShortDateField refuses and for a day
// number, which a page never writes for a date.
bool ReadWrittenDate(std::string_view cp932Text, std::string& field);

// True when `field` is a date as ShortDateField writes it: "yyyy/mm/dd", a
// real day from 0100/01/01 to 9999/12/31; `yyyymmdd` then holds it.
bool ReadShortDateField(std::string_view field, std::int32_t& yyyymmdd);

}  // namespace numloto
