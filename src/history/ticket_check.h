#pragma once
// Tickets checked against the draw history by the games' rules:
//   LOTO6      1等 the six numbers; 2等 five and the bonus; 3等 five;
//              4等 four; 5等 three.
//   MINI LOTO  1等 the five numbers; 2等 four and the bonus; 3等 four;
//              4等 three.
//   NUMBERS    ストレート every digit in order; ボックス the same digits in
//              any order; セット: セット・ストレート in order, セット・ボックス
//              in another order; ミニ (NUMBERS3) 十の位 and 一の位 in order.
// A draw whose result files disagree (a conflict of the history) is no win.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "history/draw_history.h"
#include "history/tickets.h"

namespace numloto {

enum TTier : std::uint8_t {
  trNone = 0,
  trFirst,
  trSecond,
  trThird,
  trFourth,
  trFifth,
  trStraight,
  trBox,
  trSetStraight,
  trSetBox,
  trMini,
};
inline constexpr int kTiers = 11;

// "1等" ... "5等", "ストレート", "ボックス", "セット・ストレート",
// "セット・ボックス", "ミニ"; "はずれ" for trNone.
std::string_view TierText(TTier tier);
// The tier as scripts read it: "first" ... "fifth", "straight", "box",
// "set_straight", "set_box", "mini"; "none" for trNone.
std::string_view TierKey(TTier tier);
// The tiers a ticket can win, best first.
std::vector<TTier> TicketTiers(const TTicket& ticket);

// What `ticket` wins in `draw`, a draw of the ticket's kind, by the rules
// above; whether the ticket covers the draw is not asked.
TTier TicketTier(const TTicket& ticket, const TDraw& draw);

// A ticket over the history.
struct TTicketCheck {
  std::int64_t Covered = 0;    // draws held that the ticket covers
  std::int64_t Conflicts = 0;  // of them, draws the result files disagree on
  bool HasNewest = false;      // whether it covers any draw held
  TDraw Newest;                // the newest draw it covers
  bool NewestConflict = false;
  TTier NewestTier = trNone;                // trNone too when NewestConflict
  std::array<std::int64_t, kTiers> Wins{};  // per tier, over the draws covered

  std::int64_t TotalWins() const;
  friend bool operator==(const TTicketCheck&, const TTicketCheck&) = default;
};

// A draw a ticket won in, or one it covers that the files disagree on.
struct TTicketHit {
  TDraw Draw;
  TTier Tier = trNone;  // trNone when Conflict
  bool Conflict = false;
  friend bool operator==(const TTicketHit&, const TTicketHit&) = default;
};

// A draw's numbers as the lists show them: LOTO "01 05 12 23 34 41 (07)",
// the bonus in brackets; NUMBERS the digits, "123".
std::string DrawNumbersText(TDrawKind kind, const TDraw& draw);
// What a ticket got in one draw: the tier, "はずれ", or "食い違い" for a
// draw the files disagree on.
std::string_view HitText(TTier tier, bool conflict);
// A ticket's wins over the history, tier by tier: "3等 1回、5等 14回", or
// "なし"; then "食い違い N回" when it covers draws the files disagree on.
std::string WinsText(const TTicket& ticket, const TTicketCheck& check);

// Checks tickets against one history, many at a time: it indexes the
// draws once, so that a check costs far less than a pass over every draw.
// Keeps a reference to `history`, which must outlive it.
class TTicketChecker {
 public:
  explicit TTicketChecker(const TDrawHistory& history);
  ~TTicketChecker();
  TTicketChecker(const TTicketChecker&) = delete;
  TTicketChecker& operator=(const TTicketChecker&) = delete;

  TTicketCheck Check(const TTicket& ticket) const;
  // The draws the ticket won in and the conflicts it covers, ascending.
  std::vector<TTicketHit> Hits(const TTicket& ticket) const;
  // Whether the files disagree on draw `number` of `kind`.
  bool IsConflict(TDrawKind kind, std::int64_t number) const;

 private:
  struct TKindIndex;
  std::array<std::unique_ptr<TKindIndex>, kDrawKinds> kinds_;
};

}  // namespace numloto
