#pragma once
// The draws the result files hold, gathered per kind, and what they say:
// how often each number or digit came up and how many draws ago. Reads
// the result folder and writes nothing.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/draw_kinds.h"

namespace numloto {

// Plain bytes, so that gathering and sorting many draws only copies them.
struct TDraw {
  std::int64_t Number = 0;  // N of "第N回"
  std::int32_t Date = 0;    // yyyymmdd
  // LOTO: the main numbers ascending, then the bonus. NUMBERS: the digits
  // from the left. Slots past the kind's count stay 0.
  std::array<std::uint8_t, 7> Values{};

  friend bool operator==(const TDraw&, const TDraw&) = default;
};

// "yyyy/mm/dd" of a TDraw's Date.
std::string DateText(std::int32_t yyyymmdd);

enum TRowRead : std::uint8_t {
  rrDraw,   // a draw of a known kind
  rrBad,    // a row of a known kind that does not read as a draw
  rrOther,  // a row whose first field names no kind
};

// Reads one result row (CP932 bytes, fields joined by ","). The kind is the
// first field; the values are the last fields (LOTO: each main number and
// the bonus, NUMBERS: one field of digits), the date the field before them,
// and the draw number the digits of the first "第N回" in the fields between
// (the draw line and its date line, which may hold commas themselves).
// A value reads from its digits, ASCII or full-width, with blanks and one
// pair of brackets around them allowed: "05", "(05)", "（０５）" are 5. A
// draw number's leading zeros are no digits of it: "第0001回" is draw 1.
// It is rrBad when fields are missing, the row holds a NUL, the date is no date ShortDateField
// could write (a real day written "yyyy/mm/dd", 0100/01/01 to 9999/12/31),
// there is no draw number (or one above 999,999,999), a value is out of
// range, a LOTO number repeats within the draw, or a NUMBERS field holds
// other than the kind's count of digits. `kind` is set unless rrOther;
// `draw` is meaningful only for rrDraw.
TRowRead ReadDrawRow(std::string_view row, TDrawKind& kind, TDraw& draw);

struct TDrawRange {
  std::int64_t First = 0;
  std::int64_t Last = 0;
  friend bool operator==(const TDrawRange&, const TDrawRange&) = default;
};

struct TRowPlace {
  std::string File;  // file name (UTF-8, as the file system has it)
  int Line = 0;      // from 1
  friend bool operator==(const TRowPlace&, const TRowPlace&) = default;
};

struct TKindHistory {
  std::vector<TDraw> Draws;             // ascending by number, each number once
  std::vector<TDrawRange> Missing;      // numbers absent between the first and the last draw
  std::vector<std::int64_t> Conflicts;  // draws the files disagree on, ascending, each once
  int SkippedRows = 0;                  // rows of this kind that did not read
  std::vector<TRowPlace> SkippedAt;     // where the first of them are (at most kSkippedPlaces)

  std::int64_t MissingCount() const;
  friend bool operator==(const TKindHistory&, const TKindHistory&) = default;
};

inline constexpr std::size_t kSkippedPlaces = 10;

struct TUnreadableFile {
  std::string File;    // file name (UTF-8, as the file system has it)
  std::string Reason;  // the system's reason ("Permission denied")
  friend bool operator==(const TUnreadableFile&, const TUnreadableFile&) = default;
};

struct TDrawHistory {
  std::array<TKindHistory, kDrawKinds> Kinds;
  int Files = 0;            // result files read
  int UnreadableFiles = 0;  // result files that could not be read
  int OtherRows = 0;        // rows of no kind
  // The system's reason when the folder exists but cannot be listed (then
  // nothing else is known); empty otherwise.
  std::string FolderError;
  std::vector<TUnreadableFile> UnreadableAt;  // the first unreadable files (at most kSkippedPlaces)

  // True when every result file the folder holds was read: the kinds are
  // then all the folder says.
  bool Complete() const { return FolderError.empty() && UnreadableFiles == 0; }

  const TKindHistory& operator[](TDrawKind kind) const { return Kinds[kind]; }
  friend bool operator==(const TDrawHistory&, const TDrawHistory&) = default;
};

// Reads every regular file directly in `folder` (UTF-8, ending in "/")
// whose name ends in ".txt" (any case), in byte order of the names, and
// gathers each kind's draws. A draw met again counts once; when the rows
// differ (date or values) the first one, by file name and then by line,
// is kept and the draw is listed as a conflict. Rows that do not read are
// counted and skipped, empty lines ignored; a NUL spoils only its own row. A folder that does not exist
// gives an empty history; one that exists but cannot be listed gives its
// reason in FolderError; a file that cannot be read is counted, with its
// reason, and the rest read. Never throws for what the folder holds.
TDrawHistory ReadDrawHistory(const std::string& folder);

// Throws EError unless the history is Complete(), naming what could not be
// read, with the system's reason as detail: "結果フォルダ <folder> を読めま
// せん", or "結果ファイル <path> を読めません" for the first file by name
// (" (ほか <n> ファイル)" after the path when there are more). `folder` is
// the one read, ending in "/".
void RequireComplete(const TDrawHistory& history, const std::string& folder);

// One number of a LOTO kind, or one digit in one place of a NUMBERS kind.
struct TNumberCount {
  int Place = -1;    // NUMBERS: 0 is the leftmost digit; LOTO: -1
  int Value = 0;     // the number or digit
  int Drawn = 0;     // draws it came up in (LOTO: as a main number)
  int Bonus = 0;     // LOTO: draws it was the bonus
  double Share = 0;  // Drawn / draws, 0 when there are none
  // Draws held after the last one it came up in (LOTO: as a main number);
  // every draw held when it never did. Counted in draws held, so missing
  // draw numbers count for nothing.
  int Since = 0;
  friend bool operator==(const TNumberCount&, const TNumberCount&) = default;
};

// LOTO: one entry per number, Low to High. NUMBERS: one per place and
// digit, place by place from the left, digits 0 to 9.
std::vector<TNumberCount> CountNumbers(TDrawKind kind, const TKindHistory& history);

}  // namespace numloto
