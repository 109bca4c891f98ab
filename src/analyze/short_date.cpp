#include "analyze/short_date.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "text/cp932.h"
#include "text/errors.h"

namespace numloto {
namespace {

[[noreturn]] void RaiseNoDate() {
  throw EVariantError("Could not convert variant of type (String) into type (Date)");
}

[[noreturn]] void RaiseOverflow() {
  throw EVariantError("Overflow while converting variant of type (String) into type (Date)");
}

// Days since 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct TCivil {
  std::int64_t y;
  int m, d;
};

TCivil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {era * 400 + yoe + (m <= 2), m, d};
}

// The day-number scale: day 0 is 1899/12/30, and its limits.
const std::int64_t kEpoch = DaysFromCivil(1899, 12, 30);
constexpr std::int64_t kMinDay = -657434;  // 0100/01/01
constexpr std::int64_t kMaxDay = 2958465;  // 9999/12/31

std::int64_t Serial(std::int64_t y, int m, int d) { return DaysFromCivil(y, m, d) - kEpoch; }

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(std::int64_t y, int m) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

struct TEra {
  std::string_view Name;
  char Letter;
  int Year, Month, Day;  // first day
};

constexpr std::array<TEra, 5> kEras = {{
    {"明治", 'M', 1868, 1, 1},
    {"大正", 'T', 1912, 7, 30},
    {"昭和", 'S', 1926, 12, 25},
    {"平成", 'H', 1989, 1, 8},
    {"令和", 'R', 2019, 5, 1},
}};

constexpr std::array<std::string_view, 7> kWeekdays = {"日", "月", "火", "水", "木", "金", "土"};

// Full-width ASCII forms and the ideographic blank read as ASCII; "." as "/".
std::string Normalise(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b == 0xEF && i + 2 < utf8.size()) {
      auto b1 = static_cast<unsigned char>(utf8[i + 1]);
      auto b2 = static_cast<unsigned char>(utf8[i + 2]);
      unsigned cp = ((b & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      if (cp >= 0xFF01 && cp <= 0xFF5E) {
        char c = static_cast<char>(cp - 0xFEE0);
        out += c == '.' ? '/' : c;
        i += 2;
        continue;
      }
    } else if (b == 0xE3 && utf8.substr(i, 3) == "\xE3\x80\x80") {
      out += ' ';
      i += 2;
      continue;
    }
    out += b == '.' ? '/' : static_cast<char>(b);
  }
  return out;
}

class TScan {
 public:
  explicit TScan(std::string_view s) : s_(s) {}

  bool End() const { return p_ == s_.size(); }
  bool Eat(std::string_view t) {
    if (s_.substr(p_, t.size()) != t) return false;
    p_ += t.size();
    return true;
  }
  void Blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
  }
  bool AtDigit() const { return p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9'; }
  // Reads one or more digits; `count` says how many. Values saturate, so a
  // long run of digits stays out of range instead of wrapping.
  bool Number(std::int64_t& value, int& count) {
    value = 0;
    count = 0;
    while (AtDigit()) {
      if (value < 1'000'000'000'000) value = value * 10 + (s_[p_] - '0');
      ++p_;
      ++count;
    }
    return count > 0;
  }
  bool Number(std::int64_t& value) {
    int count;
    return Number(value, count);
  }
  bool Letter(char upper) {
    if (p_ < s_.size() && (s_[p_] == upper || s_[p_] == upper + ('a' - 'A'))) {
      ++p_;
      return true;
    }
    return false;
  }

 private:
  std::string_view s_;
  std::size_t p_ = 0;
};

// A whole text of an optional sign and digits, read as a day number.
bool ReadDayNumber(std::string_view s, std::int64_t& serial) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  TScan scan(s);
  std::int64_t value;
  if (!scan.Number(value) || !scan.End()) return false;
  serial = negative ? -value : value;
  return true;
}

std::string Field(std::int64_t y, int m, int d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", static_cast<int>(y), m, d);
  return buf;
}

}  // namespace

std::string ShortDateField(std::string_view cp932Text) {
  bool ascii = true;
  for (unsigned char c : cp932Text)
    if (c >= 0x80) ascii = false;
  const std::string text = Normalise(ascii ? std::string(cp932Text) : Cp932ToUtf8(cp932Text));

  std::int64_t serial;
  if (ReadDayNumber(text, serial)) {
    if (serial < kMinDay || serial > kMaxDay) RaiseOverflow();
    TCivil c = CivilFromDays(serial + kEpoch);
    return Field(c.y, c.m, c.d);
  }

  TScan scan(text);
  scan.Blanks();
  const TEra* era = nullptr;
  for (const TEra& e : kEras) {
    if (scan.Eat(e.Name) || scan.Letter(e.Letter)) {
      era = &e;
      break;
    }
  }
  if (era) scan.Blanks();

  std::int64_t year, month, day;
  int yearDigits = 0;
  if (era && scan.Eat("元")) {
    year = 1;
  } else if (!scan.Number(year, yearDigits)) {
    RaiseNoDate();
  }
  scan.Blanks();
  if (scan.Eat("年")) {
    scan.Blanks();
    if (!scan.Number(month)) RaiseNoDate();
    scan.Blanks();
    if (!scan.Eat("月")) RaiseNoDate();
    scan.Blanks();
    if (!scan.Number(day)) RaiseNoDate();
    scan.Blanks();
    if (!scan.Eat("日")) RaiseNoDate();
  } else if (scan.Eat("/")) {
    if (!scan.Number(month) || !scan.Eat("/") || !scan.Number(day)) RaiseNoDate();
  } else {
    RaiseNoDate();
  }
  scan.Blanks();

  int weekday = -1;
  if (scan.Eat("(")) {
    scan.Blanks();
    for (std::size_t w = 0; w < kWeekdays.size() && weekday < 0; ++w)
      if (scan.Eat(kWeekdays[w])) weekday = static_cast<int>(w);
    if (weekday < 0) RaiseNoDate();
    if (scan.Eat("曜")) scan.Eat("日");
    scan.Blanks();
    if (!scan.Eat(")")) RaiseNoDate();
    scan.Blanks();
  }

  if (scan.AtDigit()) {
    std::int64_t hour, minute, second = 0;
    int hourDigits, minuteDigits, secondDigits = 2;
    if (!scan.Number(hour, hourDigits) || hourDigits > 2 || !scan.Eat(":") || !scan.Number(minute, minuteDigits) ||
        minuteDigits != 2)
      RaiseNoDate();
    if (scan.Eat(":") && (!scan.Number(second, secondDigits) || secondDigits != 2)) RaiseNoDate();
    if (hour > 23 || minute > 59 || second > 59) RaiseNoDate();
    scan.Blanks();
  }
  if (!scan.End()) RaiseNoDate();

  // One or two digits leave the century to a guess: refused rather than
  // risk a row a hundred years off.
  if (!era && yearDigits <= 2) RaiseNoDate();
  if (era) {
    if (year < 1) RaiseNoDate();
    year += era->Year - 1;
  }
  if (month < 1 || month > 12) RaiseNoDate();
  const int m = static_cast<int>(month);
  if (day < 1 || day > DaysInMonth(year, m)) RaiseNoDate();
  const int d = static_cast<int>(day);

  if (year > 9999) RaiseOverflow();
  serial = Serial(year, m, d);
  if (era) {
    if (serial < Serial(era->Year, era->Month, era->Day)) RaiseNoDate();
    if (era + 1 != kEras.end() && serial >= Serial(era[1].Year, era[1].Month, era[1].Day)) RaiseNoDate();
  }
  if (serial < kMinDay || serial > kMaxDay) RaiseOverflow();
  // Day 0, 1899/12/30, was a Saturday.
  if (weekday >= 0 && ((serial % 7 + 7 + 6) % 7) != weekday) RaiseNoDate();
  return Field(year, m, d);
}

}  // namespace numloto
