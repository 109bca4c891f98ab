#pragma once
// The player's tickets: a game, its numbers and, for NUMBERS, how they are
// played; optionally the draws they cover. Read from what a person typed
// (the command's arguments, the dialog's fields) and refused with a
// Japanese message naming what is wrong.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analyze/draw_kinds.h"

namespace numloto {

// How NUMBERS digits are played; LOTO tickets have none.
enum TPlayType : std::uint8_t { ptNone = 0, ptStraight, ptBox, ptSet, ptMini };
inline constexpr int kPlayTypes = 5;

struct TTicket {
  TDrawKind Kind = dkLoto6;
  TPlayType Type = ptNone;
  // LOTO: the numbers ascending. NUMBERS: the digits from the left; a ミニ
  // holds two (十の位, 一の位). Slots past Count() stay 0.
  std::array<std::uint8_t, 6> Numbers{};
  std::int64_t From = 0;  // first draw covered; 0: from the first
  std::int64_t To = 0;    // last draw covered; 0: no end

  // How many of Numbers a valid ticket holds.
  int Count() const { return Type == ptMini ? 2 : DrawShape(Kind).Picks; }
  bool Covers(std::int64_t draw) const { return draw >= From && (To == 0 || draw <= To); }

  friend bool operator==(const TTicket&, const TTicket&) = default;
};

// Draw numbers a range may name: 1 to this.
inline constexpr std::int64_t kMaxDrawNumber = 999'999'999;

// The type as the player knows it: "ストレート", "ボックス", "セット",
// "ミニ"; "" for ptNone.
std::string_view PlayTypeText(TPlayType type);
// The type as the command and the settings file spell it: "straight",
// "box", "set", "mini"; "" for ptNone.
std::string_view PlayTypeKey(TPlayType type);
// Either spelling above (the key in any case); nothing for another name.
std::optional<TPlayType> PlayTypeFromName(std::string_view name);
// Whether a game is played that way: ストレート, ボックス and セット for
// both NUMBERS, ミニ for NUMBERS3 only, ptNone for LOTO only.
bool GameHasType(TDrawKind kind, TPlayType type);

// The game as the command and the settings file spell it: "numbers3",
// "numbers4", "miniloto", "loto6".
std::string_view GameKey(TDrawKind kind);
// A game by the name the player knows ("NUMBERS3", "MINI LOTO", "LOTO6")
// or the command's ("numbers3", "miniloto", "loto6"), in any case; blanks
// inside are ignored. Nothing for another name.
std::optional<TDrawKind> GameFromName(std::string_view name);

// What a person typed for a ticket, in UTF-8; a field left empty is "".
// Numbers are separated by commas or blanks (ASCII or full-width, or "、");
// NUMBERS digits may also be written together ("123"). Digits may be
// full-width. Type takes either spelling of PlayTypeFromName. From and To
// are draw numbers, "第N回" or plain.
struct TTicketFields {
  TDrawKind Kind = dkLoto6;
  std::string Numbers;
  std::string Type;
  std::string From;
  std::string To;
};

// Reads `fields` into `ticket`. Returns "" when it is a ticket the game
// sells, else the message (UTF-8) naming the first thing wrong: a number
// out of range, a repeated number, the wrong count, a missing type or one
// the game has no, a ボックス or セット of one digit repeated, a draw
// number that is none, or a range whose end is before its start. A ミニ may
// be typed with three digits, as the game's others are: its first is
// dropped. `ticket` is meaningful only when the answer is "".
std::string ReadTicket(const TTicketFields& fields, TTicket& ticket);

// Reads the short form "GAME:NUMBERS[:TYPE]", as TicketText writes it:
// "LOTO6:1,5,12,23,34,41", "NUMBERS3:123:ボックス", "numbers4:0,1,2,3:set".
// Answers as ReadTicket does.
std::string ReadTicketText(std::string_view text, TTicket& ticket);

// The first thing wrong with a ticket made by other means (the settings
// file), as ReadTicket would name it; "" when there is none.
std::string TicketProblem(const TTicket& ticket);

// The short form ReadTicketText reads: the game as the player knows it,
// the numbers with commas, the Japanese type for NUMBERS.
std::string TicketText(const TTicket& ticket);
// The numbers as the tables show them: LOTO two digits each, blank
// separated ("01 05 12 23 34 41"), NUMBERS the digits together ("123").
std::string TicketNumbersText(const TTicket& ticket);
// "第100回から第200回", "第100回から", "第200回まで", or "" for every draw.
std::string TicketRangeText(const TTicket& ticket);

}  // namespace numloto
