#include "analyze/short_date.h"

#include <array>
#include <cstdint>

#include "text/cp932.h"
#include "text/cp932_bytes.h"
#include "text/errors.h"

namespace numloto {
namespace {

[[noreturn]] void RaiseNoDate() { throw EVariantError("Could not convert variant of type (String) into type (Date)"); }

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

// The Japanese words of dates as CP932 bytes, converted once.
struct TWords {
  TWords() {
    for (std::size_t i = 0; i < kEras.size(); ++i) eras[i] = Utf8ToCp932(kEras[i].Name);
    for (std::size_t i = 0; i < kWeekdays.size(); ++i) weekdays[i] = Utf8ToCp932(kWeekdays[i]);
  }
  std::array<std::string, 5> eras;
  std::array<std::string, 7> weekdays;
  std::string gan = Utf8ToCp932("元");
  std::string nen = Utf8ToCp932("年");
  std::string gatsu = Utf8ToCp932("月");
  std::string nichi = Utf8ToCp932("日");
  std::string you = Utf8ToCp932("曜");
};

const TWords& Words() {
  static const TWords words;
  return words;
}

// Reads CP932 bytes a whole character at a time, so a trail byte is never
// taken for a character of its own. Full-width digits, letters, blanks,
// brackets, "／", "．" and "：" read as their ASCII forms; "." as "/".
class TScan {
 public:
  explicit TScan(std::string_view s) : s_(s) {}

  bool End() const { return p_ == s_.size(); }
  bool Eat(std::string_view t) {
    if (s_.substr(p_, t.size()) != t) return false;
    p_ += t.size();
    return true;
  }
  bool EatChar(char c) {
    std::size_t n;
    if (Peek(n) != c) return false;
    p_ += n;
    return true;
  }
  void Blanks() {
    std::size_t n;
    for (char c = Peek(n); c == ' ' || c == '\t'; c = Peek(n)) p_ += n;
  }
  // Reads one or more digits; `count` says how many. Values saturate, so a
  // long run of digits stays out of range instead of wrapping.
  bool Number(std::int64_t& value, int& count) {
    value = 0;
    count = 0;
    std::size_t n;
    for (char c = Peek(n); c >= '0' && c <= '9'; c = Peek(n)) {
      if (value < 1'000'000'000'000) value = value * 10 + (c - '0');
      p_ += n;
      ++count;
    }
    return count > 0;
  }
  bool Number(std::int64_t& value) {
    int count;
    return Number(value, count);
  }
  bool Letter(char upper) { return EatChar(upper) || EatChar(static_cast<char>(upper + ('a' - 'A'))); }

 private:
  // The ASCII form of the character at the cursor and its length in bytes;
  // '\0' for the end and for a character without one.
  char Peek(std::size_t& n) const {
    n = 1;
    if (p_ >= s_.size()) return '\0';
    const auto b = static_cast<unsigned char>(s_[p_]);
    if (b < 0x80) return b == '.' ? '/' : b == '\0' ? '\x01' : static_cast<char>(b);
    n = CharLength(s_.substr(p_));
    if (n == 1) return '\0';
    const char c = WideAscii(b, static_cast<unsigned char>(s_[p_ + 1]));
    return c == '.' ? '/' : c;
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

// A whole text of an optional sign and digits, read as a day number.
bool ReadDayNumber(std::string_view s, std::int64_t& serial) {
  TScan scan(s);
  scan.Blanks();
  bool negative = scan.EatChar('-');
  if (!negative) scan.EatChar('+');
  std::int64_t value;
  if (!scan.Number(value)) return false;
  scan.Blanks();
  if (!scan.End()) return false;
  serial = negative ? -value : value;
  return true;
}

// A date as written, before it is checked.
struct TWritten {
  const TEra* Era = nullptr;  // none written
  std::int64_t Year = 0;      // of the era when there is one
  int YearDigits = 0;         // 0 for "元"
  std::int64_t Month = 0, Day = 0;
  int Weekday = -1;  // none written; 0 is Sunday
};

// The readers of the forms. Each reads its form at the cursor, blanks after
// it included; one that returns false has found no such form there and
// leaves the cursor where it was.

// An era by name or letter: "平成", "H" or "h".
bool ReadEra(TScan& scan, TWritten& date) {
  const TWords& words = Words();
  for (std::size_t i = 0; i < kEras.size(); ++i) {
    if (scan.Eat(words.eras[i]) || scan.Letter(kEras[i].Letter)) {
      date.Era = &kEras[i];
      scan.Blanks();
      return true;
    }
  }
  return false;
}

// The year: digits, or "元" (the first year) after an era.
bool ReadYear(TScan& scan, TWritten& date) {
  if (date.Era && scan.Eat(Words().gan)) {
    date.Year = 1;
  } else if (!scan.Number(date.Year, date.YearDigits)) {
    return false;
  }
  scan.Blanks();
  return true;
}

// After the year: "年11月13日", blanks allowed between the parts.
bool ReadJapaneseMonthDay(TScan& scan, TWritten& date) {
  const TWords& words = Words();
  TScan s = scan;
  if (!s.Eat(words.nen)) return false;
  s.Blanks();
  if (!s.Number(date.Month)) return false;
  s.Blanks();
  if (!s.Eat(words.gatsu)) return false;
  s.Blanks();
  if (!s.Number(date.Day)) return false;
  s.Blanks();
  if (!s.Eat(words.nichi)) return false;
  s.Blanks();
  scan = s;
  return true;
}

// After the year: "/11/13" (or ".11.13").
bool ReadSlashMonthDay(TScan& scan, TWritten& date) {
  TScan s = scan;
  if (!s.EatChar('/') || !s.Number(date.Month) || !s.EatChar('/') || !s.Number(date.Day)) return false;
  s.Blanks();
  scan = s;
  return true;
}

// A weekday in brackets: "(土)", "(土曜)" or "(土曜日)".
bool ReadWeekday(TScan& scan, TWritten& date) {
  const TWords& words = Words();
  TScan s = scan;
  if (!s.EatChar('(')) return false;
  s.Blanks();
  int weekday = -1;
  for (std::size_t w = 0; w < kWeekdays.size() && weekday < 0; ++w)
    if (s.Eat(words.weekdays[w])) weekday = static_cast<int>(w);
  if (weekday < 0) return false;
  if (s.Eat(words.you)) s.Eat(words.nichi);
  s.Blanks();
  if (!s.EatChar(')')) return false;
  s.Blanks();
  date.Weekday = weekday;
  scan = s;
  return true;
}

// A time of day, "19:45" or "19:45:30": checked, then dropped, as the field
// holds the date alone.
bool ReadTime(TScan& scan) {
  TScan s = scan;
  std::int64_t hour, minute, second = 0;
  int hourDigits, minuteDigits, secondDigits = 2;
  if (!s.Number(hour, hourDigits) || hourDigits > 2 || !s.EatChar(':') || !s.Number(minute, minuteDigits) ||
      minuteDigits != 2)
    return false;
  if (s.EatChar(':') && (!s.Number(second, secondDigits) || secondDigits != 2)) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  s.Blanks();
  scan = s;
  return true;
}

std::string Field(std::int64_t y, int m, int d) {
  std::string f = "0000/00/00";
  for (int i = 3; i >= 0; --i, y /= 10) f[static_cast<std::size_t>(i)] = static_cast<char>('0' + y % 10);
  f[5] = static_cast<char>('0' + m / 10);
  f[6] = static_cast<char>('0' + m % 10);
  f[8] = static_cast<char>('0' + d / 10);
  f[9] = static_cast<char>('0' + d % 10);
  return f;
}

std::string DayNumberField(std::int64_t serial) {
  if (serial < kMinDay || serial > kMaxDay) RaiseOverflow();
  const TCivil c = CivilFromDays(serial + kEpoch);
  return Field(c.y, c.m, c.d);
}

enum class TDateRead : std::uint8_t { Ok, NoDate, Overflow };

// The field of a written date once it proves a real day, inside its era
// and on its weekday.
TDateRead CheckWritten(const TWritten& date, std::string& field) {
  const TEra* era = date.Era;
  // One or two digits leave the century to a guess: refused rather than
  // risk a row a hundred years off.
  if (!era && date.YearDigits <= 2) return TDateRead::NoDate;
  std::int64_t year = date.Year;
  if (era) {
    if (year < 1) return TDateRead::NoDate;
    year += era->Year - 1;
  }
  if (date.Month < 1 || date.Month > 12) return TDateRead::NoDate;
  const int m = static_cast<int>(date.Month);
  if (date.Day < 1 || date.Day > DaysInMonth(year, m)) return TDateRead::NoDate;
  const int d = static_cast<int>(date.Day);

  if (year > 9999) return TDateRead::Overflow;
  const std::int64_t serial = Serial(year, m, d);
  if (era) {
    if (serial < Serial(era->Year, era->Month, era->Day)) return TDateRead::NoDate;
    if (era + 1 != kEras.end() && serial >= Serial(era[1].Year, era[1].Month, era[1].Day)) return TDateRead::NoDate;
  }
  if (serial < kMinDay || serial > kMaxDay) return TDateRead::Overflow;
  // Day 0, 1899/12/30, was a Saturday.
  if (date.Weekday >= 0 && ((serial % 7 + 7 + 6) % 7) != date.Weekday) return TDateRead::NoDate;
  field = Field(year, m, d);
  return TDateRead::Ok;
}

// The forms in this order: blanks, an era if any, the year, the month and
// day in Japanese or with "/", a weekday if any, a time if any. Whatever is
// left over makes the text no date.
TDateRead ReadWritten(std::string_view cp932Text, std::string& field) {
  TScan scan(cp932Text);
  TWritten date;
  scan.Blanks();
  ReadEra(scan, date);
  if (!ReadYear(scan, date)) return TDateRead::NoDate;
  if (!ReadJapaneseMonthDay(scan, date) && !ReadSlashMonthDay(scan, date)) return TDateRead::NoDate;
  ReadWeekday(scan, date);
  ReadTime(scan);
  if (!scan.End()) return TDateRead::NoDate;
  return CheckWritten(date, field);
}

}  // namespace

std::string ShortDateField(std::string_view cp932Text) {
  std::int64_t serial;
  if (ReadDayNumber(cp932Text, serial)) return DayNumberField(serial);
  std::string field;
  switch (ReadWritten(cp932Text, field)) {
    case TDateRead::Ok:
      break;
    case TDateRead::NoDate:
      RaiseNoDate();
    case TDateRead::Overflow:
      RaiseOverflow();
  }
  return field;
}

bool ReadWrittenDate(std::string_view cp932Text, std::string& field) {
  std::int64_t serial;
  return !ReadDayNumber(cp932Text, serial) && ReadWritten(cp932Text, field) == TDateRead::Ok;
}

bool ReadShortDateField(std::string_view field, std::int32_t& yyyymmdd) {
  if (field.size() != 10 || field[4] != '/' || field[7] != '/') return false;
  std::int32_t value = 0;
  for (std::size_t k : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (field[k] < '0' || field[k] > '9') return false;
    value = value * 10 + (field[k] - '0');
  }
  const int year = value / 10000;
  const int month = value / 100 % 100;
  const int day = value % 100;
  if (year < 100 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  yyyymmdd = value;
  return true;
}

}  // namespace numloto
