#pragma once
// The kinds of draw the result rows hold and the shape of each kind's row:
// one table that the row writers and the reader of result files share.
#include <array>
#include <cstdint>
#include <string_view>

namespace numloto {

// The lotteries, NUMBERS before LOTO and the smaller game first, as the
// draws are listed; whatever shows or writes the kinds side by side
// follows this order.
enum TDrawKind : std::uint8_t { dkNumbers3 = 0, dkNumbers4 = 1, dkMiniLoto = 2, dkLoto6 = 3 };
inline constexpr int kDrawKinds = 4;
inline constexpr std::array<TDrawKind, kDrawKinds> AllDrawKinds = {dkNumbers3, dkNumbers4, dkMiniLoto, dkLoto6};

// What a kind's rows hold. A row is the tag, the draw line, the date line,
// the normalised date, then the value fields:
//   LOTO:    each main number in page order, then the bonus;
//   NUMBERS: one field holding the digits.
struct TDrawShape {
  std::string_view Tag;   // first field of its rows: "NUM3", "NUM4", "MINI_LOTO", "LOTO6"
  std::string_view Name;  // as the user knows it: "NUMBERS3", "NUMBERS4", "MINI LOTO", "LOTO6"
  int Picks;              // main numbers (LOTO) or digits (NUMBERS)
  bool Bonus;             // a bonus number follows the main numbers
  int Low;                // smallest number or digit
  int High;               // largest number or digit
  bool Positional;        // digits in their places (NUMBERS), not a set of numbers

  // Fields after the normalised date.
  constexpr int ValueFields() const { return Positional ? 1 : Picks + (Bonus ? 1 : 0); }
  // Fields of a whole row.
  constexpr int Fields() const { return 4 + ValueFields(); }
};

inline constexpr std::array<TDrawShape, kDrawKinds> kDrawShapes = {{
    {"NUM3", "NUMBERS3", 3, false, 0, 9, true},
    {"NUM4", "NUMBERS4", 4, false, 0, 9, true},
    {"MINI_LOTO", "MINI LOTO", 5, true, 1, 31, false},
    {"LOTO6", "LOTO6", 6, true, 1, 43, false},
}};

constexpr const TDrawShape& DrawShape(TDrawKind kind) { return kDrawShapes[kind]; }

}  // namespace numloto
