#include "analyze/row_fields.h"

#include "text/cp932_bytes.h"

namespace numloto {
namespace {

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

void TrimBlanks(std::string_view& text) {
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    if (text.front() == ' ' || text.front() == '\t') {
      text.remove_prefix(1);
      trimmed = true;
    } else if (text.starts_with(kWideBlank)) {
      text.remove_prefix(2);
      trimmed = true;
    }
    if (text.empty()) break;
    // At the end the bytes 0x81 0x40 may also be a character ending in 0x81
    // and a "@"; cutting them then leaves a lead byte, which is no digit, so
    // the field is refused either way.
    if (text.back() == ' ' || text.back() == '\t') {
      text.remove_suffix(1);
      trimmed = true;
    } else if (text.ends_with(kWideBlank)) {
      text.remove_suffix(2);
      trimmed = true;
    }
  }
}

}  // namespace

// A "第" found on a byte that is the second half of a character is no
// match: the bytes after 第 must be digits, and a digit byte never follows
// a lead byte in CP932.
bool DrawNumber(std::string_view text, std::int64_t& number) {
  for (std::size_t at = text.find(kDaiBytes); at != std::string_view::npos; at = text.find(kDaiBytes, at + 1)) {
    std::string_view rest = text.substr(at + kDaiBytes.size());
    std::int64_t value = 0;
    int digits = 0;
    int significant = 0;
    for (std::size_t length = 0;;) {
      const int digit = DigitAt(rest, length);
      if (length == 0) break;
      rest.remove_prefix(length);
      ++digits;
      if (significant == 0 && digit == 0) continue;
      if (++significant > 9) break;
      value = value * 10 + digit;
    }
    if (digits > 0 && significant <= 9 && rest.starts_with(kKaiBytes)) {
      number = value;
      return true;
    }
  }
  return false;
}

bool FieldDigits(std::string_view field, int maxDigits, std::array<std::uint8_t, 7>& digits, int& count) {
  TrimBlanks(field);
  if (field.starts_with("(") && field.ends_with(")") && field.size() >= 2) {
    field = field.substr(1, field.size() - 2);
    TrimBlanks(field);
  } else if (field.starts_with(kWideOpen) && field.ends_with(kWideClose) && field.size() >= 4) {
    field = field.substr(2, field.size() - 4);
    TrimBlanks(field);
  }
  count = 0;
  while (!field.empty()) {
    std::size_t length = 0;
    const int digit = DigitAt(field, length);
    if (length == 0 || count == maxDigits) return false;
    digits[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(digit);
    field.remove_prefix(length);
  }
  return count > 0;
}

int FieldNumber(std::string_view field) {
  // Most are written as one or two ASCII digits.
  if (field.size() == 2 && IsAsciiDigit(field[0]) && IsAsciiDigit(field[1]))
    return (field[0] - '0') * 10 + field[1] - '0';
  std::array<std::uint8_t, 7> digits{};
  int count = 0;
  if (!FieldDigits(field, 3, digits, count)) return -1;
  int value = 0;
  for (int k = 0; k < count; ++k) value = value * 10 + digits[static_cast<std::size_t>(k)];
  return value;
}

}  // namespace numloto
