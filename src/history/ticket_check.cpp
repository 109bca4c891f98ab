/*
 * Checks tickets against the draw history. TTicketChecker builds one TKindIndex per kind at
 * construction, and Check, Hits and IsConflict then answer from it without a pass over every draw.
 * NUMBERS draws are grouped into buckets keyed by their digits in order, their digits sorted, and
 * their last two digits, so a ticket's wins in a range of draws come from binary searches in its
 * key's group. LOTO draws are stored as one bit column per number, and ForLotoWords turns a few
 * word operations into per-tier masks of 64 draws at once. TicketTier grades a single draw
 * directly, and Check uses it for the newest draw.
 */
#include "history/ticket_check.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace numloto {
namespace {

// Indexed by TTier, so the order must follow the enum: trNone first, trMini last.
constexpr std::array<std::string_view, kTiers> kTierTexts = {
    "はずれ",           "1等", "2等", "3等", "4等", "5等", "ストレート", "ボックス", "セット・ストレート",
    "セット・ボックス", "ミニ"};

// Keys for scripts, in the same TTier order as kTierTexts.
constexpr std::array<std::string_view, kTiers> kTierKeys = {
    "none", "first", "second", "third", "fourth", "fifth", "straight", "box", "set_straight", "set_box", "mini"};

// NUMBERS digits as one number, from the left.
int DigitsKey(const std::uint8_t* digits, int count) {
  int key = 0;
  // Digits 9, 4, 8 give 948. A leading 0 drops out of the value, but keys stay distinct because
  // `count` is fixed for each kind; keys lie below 10 to the power of count.
  for (int k = 0; k < count; ++k) key = key * 10 + digits[k];
  return key;
}

// The same, the digits taken in ascending order: equal for any order.
int BoxKey(const std::uint8_t* digits, int count) {
  // Counted, not sorted: at most four digits, each 0 to 9.
  std::array<int, 10> seen{};
  // Digits 9, 4, 8 set seen[4], seen[8] and seen[9] to 1 and give key 489; the digits 8, 9, 4 give
  // the same key.
  for (int k = 0; k < count; ++k) ++seen[digits[k]];
  int key = 0;
  for (int d = 0; d < 10; ++d)
    for (int n = 0; n < seen[static_cast<std::size_t>(d)]; ++n) key = key * 10 + d;
  return key;
}

// Draw indexes grouped by a key, each group ascending.
struct TBuckets {
  std::vector<std::uint32_t> Start;  // group k is At[Start[k]] .. At[Start[k + 1]]
  std::vector<std::uint32_t> At;

  // A counting sort. keyOf[i] is draw i's key, or -1 to leave the draw out; every key must lie
  // below `keys`. Each key is first counted at Start[key + 1], and the prefix sum turns the counts
  // into starts. The fill then walks the draws in ascending order, so each group ascends, which
  // lower_bound in ForEach and Count relies on. Example: keys 3 and keyOf {2, -1, 2, 0} give Start
  // {0, 1, 1, 3} and At {3, 0, 2}.
  void Build(int keys, const std::vector<int>& keyOf) {
    Start.assign(static_cast<std::size_t>(keys) + 1, 0);
    for (int key : keyOf)
      if (key >= 0) ++Start[static_cast<std::size_t>(key) + 1];
    std::partial_sum(Start.begin(), Start.end(), Start.begin());
    At.resize(Start.back());
    // next[k] is group k's next free slot in At, starting at Start[k] and advancing as members are
    // placed.
    std::vector<std::uint32_t> next(Start.begin(), Start.end() - 1);
    for (std::size_t i = 0; i < keyOf.size(); ++i)
      if (keyOf[i] >= 0) At[next[static_cast<std::size_t>(keyOf[i])]++] = static_cast<std::uint32_t>(i);
  }

  // Calls fn(i) for each member i of group `key` from `lo` up to (not
  // including) `hi`, ascending.
  template <typename TFn>
  void ForEach(int key, std::size_t lo, std::size_t hi, TFn&& fn) const {
    const auto begin = At.begin() + Start[static_cast<std::size_t>(key)];
    const auto end = At.begin() + Start[static_cast<std::size_t>(key) + 1];
    // lower_bound jumps to the first member at or after lo, so only the members in range are
    // visited.
    for (auto at = std::lower_bound(begin, end, lo); at != end && *at < hi; ++at) fn(static_cast<std::size_t>(*at));
  }

  // Members of group `key` from `lo` up to (not including) `hi`.
  std::int64_t Count(int key, std::size_t lo, std::size_t hi) const {
    const auto begin = At.begin() + Start[static_cast<std::size_t>(key)];
    const auto end = At.begin() + Start[static_cast<std::size_t>(key) + 1];
    // Two binary searches within the key's group give the count without a scan.
    return std::lower_bound(begin, end, hi) - std::lower_bound(begin, end, lo);
  }
};

// Counts how many of the indexes in `sorted` lie in [lo, hi); used for ConflictAt.
std::int64_t CountIn(const std::vector<std::uint32_t>& sorted, std::size_t lo, std::size_t hi) {
  return std::lower_bound(sorted.begin(), sorted.end(), hi) - std::lower_bound(sorted.begin(), sorted.end(), lo);
}

// The bits of a draw count: bit k of word w is draw 64 w + k.
inline std::uint64_t Equal(std::uint64_t s2, std::uint64_t s1, std::uint64_t s0, int value) {
  // Each draw's 3-bit count is split across s2, s1 and s0. For value 5 (binary 101) the result is
  // s2 & ~s1 & s0, a 1 for each draw whose count is exactly 5. `value` must be below 8.
  return (value & 4 ? s2 : ~s2) & (value & 2 ? s1 : ~s1) & (value & 1 ? s0 : ~s0);
}

}  // namespace

// One kind's draws, indexed for checks. NUMBERS: the draws by their digits,
// in order, in any order and (NUMBERS3) by the last two. LOTO: for each
// number a bit per draw, as a main number and as the bonus, so that one
// ticket's matches in 64 draws are counted by a few word operations.
// Conflicting draws are left out of every index.
struct TTicketChecker::TKindIndex {
  TDrawKind Kind = dkLoto6;
  // Points into the history's draws and is read again by every check, so that vector must stay
  // unchanged.
  const std::vector<TDraw>* Draws = nullptr;
  // Check, Hits and IsConflict search this with lower_bound and binary_search, which hold only if
  // it ascends.
  std::vector<std::uint32_t> ConflictAt;  // indexes of draws the files disagree on

  TBuckets Straight, Box, Mini;

  // Words per number column, 64 draws to a word rounded up: 130 draws give 3.
  std::size_t Words = 0;
  std::vector<std::uint64_t> Main;   // number n's bits at n * Words
  std::vector<std::uint64_t> Bonus;  // likewise
  std::vector<std::uint64_t> Valid;  // draws that are no conflict

  // NUMBERS kinds fill only the buckets and return early, leaving Words at 0. LOTO kinds fill only
  // Main, Bonus and Valid.
  TKindIndex(TDrawKind kind, const TKindHistory& history) : Kind(kind), Draws(&history.Draws) {
    const std::vector<TDraw>& draws = history.Draws;
    for (std::int64_t number : history.Conflicts) {
      const auto at = std::lower_bound(draws.begin(), draws.end(), number,
                                       [](const TDraw& d, std::int64_t n) { return d.Number < n; });
      // A conflict number that matches no held draw is dropped.
      if (at != draws.end() && at->Number == number)
        ConflictAt.push_back(static_cast<std::uint32_t>(at - draws.begin()));
    }
    std::vector<bool> conflict(draws.size(), false);
    for (std::uint32_t i : ConflictAt) conflict[i] = true;
    const TDrawShape& shape = DrawShape(kind);
    if (shape.Positional) {
      // A key of -1 keeps a conflicting draw out of every bucket.
      std::vector<int> straight(draws.size(), -1), box(draws.size(), -1), mini(draws.size(), -1);
      for (std::size_t i = 0; i < draws.size(); ++i) {
        if (conflict[i]) continue;
        straight[i] = DigitsKey(draws[i].Values.data(), shape.Picks);
        box[i] = BoxKey(draws[i].Values.data(), shape.Picks);
        // The last two digits, 十 and 一: draw 9, 4, 8 gives Mini key 48.
        mini[i] = DigitsKey(draws[i].Values.data() + shape.Picks - 2, 2);
      }
      // Straight and box keys of Picks digits stay below 10 to the power of Picks: 1000 for three,
      // 10000 otherwise.
      const int keys = shape.Picks == 3 ? 1000 : 10000;
      Straight.Build(keys, straight);
      Box.Build(keys, box);
      Mini.Build(100, mini);
      return;
    }
    Words = (draws.size() + 63) / 64;
    // One column for each value from 0 to High, so a value indexes Main directly; column n starts
    // at n * Words.
    const auto numbers = static_cast<std::size_t>(shape.High) + 1;
    Main.assign(numbers * Words, 0);
    Bonus.assign(numbers * Words, 0);
    Valid.assign(Words, 0);
    for (std::size_t i = 0; i < draws.size(); ++i) {
      const std::uint64_t bit = std::uint64_t{1} << (i % 64);
      const std::size_t w = i / 64;
      // Conflicting draws still set their Main and Bonus bits; only Valid leaves them out, through
      // the mask in ForLotoWords.
      if (!conflict[i]) Valid[w] |= bit;
      for (int k = 0; k < shape.Picks; ++k) Main[draws[i].Values[static_cast<std::size_t>(k)] * Words + w] |= bit;
      // The bonus is held right after the main numbers, at Values[Picks].
      Bonus[draws[i].Values[static_cast<std::size_t>(shape.Picks)] * Words + w] |= bit;
    }
  }

  // The draws a ticket covers: indexes lo up to hi.
  void Covered(const TTicket& ticket, std::size_t& lo, std::size_t& hi) const {
    // Draws ascend by number, so From and To become index bounds. lo is the first draw numbered
    // From or more, and hi is the first draw above To; To 0 means no upper end. Example: draws 10
    // to 20 at indexes 0 to 10, with From 12 and To 15, give lo 2 and hi 6, which covers four
    // draws.
    const auto byNumber = [](const TDraw& d, std::int64_t n) { return d.Number < n; };
    lo = static_cast<std::size_t>(std::lower_bound(Draws->begin(), Draws->end(), ticket.From, byNumber) -
                                  Draws->begin());
    hi = ticket.To == 0 ? Draws->size()
                        : static_cast<std::size_t>(
                              std::lower_bound(Draws->begin(), Draws->end(), ticket.To + 1, byNumber) - Draws->begin());
    // When To is below From, this keeps the range empty instead of inverted.
    hi = std::max(lo, hi);
  }

  void CountNumbersWins(const TTicket& t, std::size_t lo, std::size_t hi, TTicketCheck& check) const {
    const int picks = DrawShape(Kind).Picks;
    // Mini matches only the last two digits, and the ticket's first two values form the key.
    if (t.Type == ptMini) {
      check.Wins[trMini] = Mini.Count(DigitsKey(t.Numbers.data(), 2), lo, hi);
      return;
    }
    const std::int64_t straight = Straight.Count(DigitsKey(t.Numbers.data(), picks), lo, hi);
    const std::int64_t box = Box.Count(BoxKey(t.Numbers.data(), picks), lo, hi);
    switch (t.Type) {
      case ptStraight:
        check.Wins[trStraight] = straight;
        break;
      case ptBox:
        check.Wins[trBox] = box;
        break;
      case ptSet:
        check.Wins[trSetStraight] = straight;
        // A draw in order also sits in the box group, so box minus straight leaves the draws in
        // another order: 3 box matches and 1 straight match give セット・ストレート 1 and セット・ボックス 2.
        check.Wins[trSetBox] = box - straight;
        break;
      default:
        break;
    }
  }

  // Calls fn(w, tiers) for each word w of draws lo up to hi, tiers[k] the
  // draws of the word in which the ticket won tier 1等 + k (conflicts and
  // draws outside the range left out).
  template <typename TFn>
  void ForLotoWords(const TTicket& t, std::size_t lo, std::size_t hi, TFn&& fn) const {
    // An empty range returns here, before hi - 1 could wrap around.
    if (lo == hi) return;
    const int picks = DrawShape(Kind).Picks;
    std::array<const std::uint64_t*, 6> main{};
    std::array<const std::uint64_t*, 6> bonus{};
    for (int k = 0; k < picks; ++k) {
      // The columns of each ticket number; those numbers must be at most High.
      main[static_cast<std::size_t>(k)] = &Main[t.Numbers[static_cast<std::size_t>(k)] * Words];
      bonus[static_cast<std::size_t>(k)] = &Bonus[t.Numbers[static_cast<std::size_t>(k)] * Words];
    }
    // Only the words that touch lo to hi are visited: lo 70 and hi 130 give words 1 and 2.
    const std::size_t first = lo / 64, last = (hi - 1) / 64;
    for (std::size_t w = first; w <= last; ++w) {
      // Each draw's count of matches, bit-sliced: s0 + 2 s1 + 4 s2.
      std::uint64_t s0 = 0, s1 = 0, s2 = 0, b = 0;
      for (int k = 0; k < picks; ++k) {
        const std::uint64_t x = main[static_cast<std::size_t>(k)][w];
        // A bit-sliced add of x into the counters: c0 is the carry out of s0. With at most six
        // numbers, a carry into s2 happens only when a count goes from 3 to 4, so OR is enough.
        const std::uint64_t c0 = s0 & x;
        s0 ^= x;
        s2 |= s1 & c0;  // counts stay below 8
        s1 ^= c0;
        // b marks the draws whose bonus is any of the ticket's numbers.
        b |= bonus[static_cast<std::size_t>(k)][w];
      }
      std::uint64_t mask = Valid[w];
      // Clears the draws below lo in the first word: lo 70 clears bits 0 to 5 of word 1, which are
      // draws 64 to 69.
      if (w == first) mask &= ~std::uint64_t{0} << (lo % 64);
      // Clears the draws at and above hi in the last word: hi 130 keeps only bits 0 and 1 of word
      // 2, which are draws 128 and 129. When hi is a multiple of 64 the whole word stays.
      if (w == last && hi % 64 != 0) mask &= ~std::uint64_t{0} >> (64 - hi % 64);
      const std::uint64_t allBut1 = Equal(s2, s1, s0, picks - 1) & mask;
      // tiers[0] is every pick matched (1等), [1] one short with the bonus (2等), [2] one short
      // without it (3等), [3] two short (4等), and [4] three matched, for six picks only (5等). The
      // index plus trFirst gives the TTier.
      const std::array<std::uint64_t, 5> tiers = {Equal(s2, s1, s0, picks) & mask, allBut1 & b, allBut1 & ~b,
                                                  Equal(s2, s1, s0, picks - 2) & mask,
                                                  picks == 6 ? Equal(s2, s1, s0, 3) & mask : 0};
      fn(w, tiers);
    }
  }

  void CountLotoWins(const TTicket& t, std::size_t lo, std::size_t hi, TTicketCheck& check) const {
    std::array<std::int64_t, 5> wins{};  // 1等 to 5等
    ForLotoWords(t, lo, hi, [&wins](std::size_t, const std::array<std::uint64_t, 5>& tiers) {
      // popcount gives the number of draws in each tier's word.
      for (std::size_t k = 0; k < tiers.size(); ++k) wins[k] += std::popcount(tiers[k]);
    });
    // For five-pick kinds 5等 stays 0, since tiers[4] is always 0 there.
    for (std::size_t k = 0; k < wins.size(); ++k) check.Wins[trFirst + k] = wins[k];
  }

  // The indexes of the draws lo up to hi in which the ticket wins, with the
  // tier, in no particular order.
  void Wins(const TTicket& t, std::size_t lo, std::size_t hi, std::vector<std::pair<std::size_t, TTier>>& wins) const {
    // Each set bit becomes a draw index, w * 64 plus its position found by countr_zero; bits &=
    // bits - 1 then clears that lowest bit.
    if (!DrawShape(Kind).Positional) {
      ForLotoWords(t, lo, hi, [&wins](std::size_t w, const std::array<std::uint64_t, 5>& tiers) {
        for (std::size_t k = 0; k < tiers.size(); ++k)
          for (std::uint64_t bits = tiers[k]; bits != 0; bits &= bits - 1)
            wins.emplace_back(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)),
                              static_cast<TTier>(trFirst + k));
      });
      return;
    }
    const int picks = DrawShape(Kind).Picks;
    const auto add = [&](const TBuckets& buckets, int key, TTier tier) {
      buckets.ForEach(key, lo, hi, [&](std::size_t i) { wins.emplace_back(i, tier); });
    };
    switch (t.Type) {
      case ptStraight:
        add(Straight, DigitsKey(t.Numbers.data(), picks), trStraight);
        break;
      case ptBox:
        add(Box, BoxKey(t.Numbers.data(), picks), trBox);
        break;
      case ptSet: {
        // Every draw in order is one in any order too: the box's group holds both.
        const int straight = DigitsKey(t.Numbers.data(), picks);
        // One pass over the box group; each draw is graded by comparing its in-order key with the
        // ticket's.
        Box.ForEach(BoxKey(t.Numbers.data(), picks), lo, hi, [&](std::size_t i) {
          wins.emplace_back(i, DigitsKey((*Draws)[i].Values.data(), picks) == straight ? trSetStraight : trSetBox);
        });
        break;
      }
      case ptMini:
        add(Mini, DigitsKey(t.Numbers.data(), 2), trMini);
        break;
      case ptNone:
        break;
    }
  }
};

// Both look up a table by tier, so `tier` must be below kTiers.
std::string_view TierText(TTier tier) { return kTierTexts[tier]; }
std::string_view TierKey(TTier tier) { return kTierKeys[tier]; }

// A ptNone ticket gets the LOTO tiers: five for dkLoto6, four for any other kind.
std::vector<TTier> TicketTiers(const TTicket& ticket) {
  switch (ticket.Type) {
    case ptStraight:
      return {trStraight};
    case ptBox:
      return {trBox};
    case ptSet:
      return {trSetStraight, trSetBox};
    case ptMini:
      return {trMini};
    case ptNone:
      break;
  }
  if (ticket.Kind == dkLoto6) return {trFirst, trSecond, trThird, trFourth, trFifth};
  return {trFirst, trSecond, trThird, trFourth};
}

TTier TicketTier(const TTicket& ticket, const TDraw& draw) {
  const TDrawShape& shape = DrawShape(ticket.Kind);
  const int picks = shape.Picks;
  if (shape.Positional) {
    const auto* digits = draw.Values.data();
    if (ticket.Type == ptMini)
      return ticket.Numbers[0] == digits[picks - 2] && ticket.Numbers[1] == digits[picks - 1] ? trMini : trNone;
    // Both compare the first Picks digits; the ticket's Numbers must hold at least Picks values.
    const bool inOrder = std::equal(digits, digits + picks, ticket.Numbers.begin());
    const bool anyOrder = std::is_permutation(digits, digits + picks, ticket.Numbers.begin());
    switch (ticket.Type) {
      case ptStraight:
        return inOrder ? trStraight : trNone;
      case ptBox:
        return anyOrder ? trBox : trNone;
      case ptSet:
        // In order is tested first, because a draw in order is also a permutation and would
        // otherwise grade as セット・ボックス.
        return inOrder ? trSetStraight : anyOrder ? trSetBox : trNone;
      default:
        return trNone;
    }
  }
  int matches = 0;
  bool bonus = false;
  for (int k = 0; k < picks; ++k) {
    const std::uint8_t n = ticket.Numbers[static_cast<std::size_t>(k)];
    // Counts each ticket number among the main numbers. bonus is consulted only when the match is
    // one short: six picks with 5 matches and the bonus give 2等.
    matches += static_cast<int>(std::count(draw.Values.begin(), draw.Values.begin() + picks, n));
    bonus = bonus || n == draw.Values[static_cast<std::size_t>(picks)];
  }
  if (matches == picks) return trFirst;
  if (matches == picks - 1) return bonus ? trSecond : trThird;
  if (matches == picks - 2) return trFourth;
  // With five picks, 3 matches already returned 4等 on the line above, so only six picks reach 5等
  // here.
  if (matches == 3 && picks == 6) return trFifth;
  return trNone;
}

// Digits are written by hand: one character per NUMBERS digit, and two per LOTO number with a
// blank between, so values must be below 100.
std::string DrawNumbersText(TDrawKind kind, const TDraw& draw) {
  const TDrawShape& shape = DrawShape(kind);
  std::string text;
  for (int k = 0; k < shape.Picks; ++k) {
    const int value = draw.Values[static_cast<std::size_t>(k)];
    if (shape.Positional) {
      text += static_cast<char>('0' + value);
      continue;
    }
    if (k) text += ' ';
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
  }
  // Only kinds whose shape has a bonus print it, in brackets after the main numbers.
  if (shape.Bonus) {
    const int bonus = draw.Values[static_cast<std::size_t>(shape.Picks)];
    text += " (";
    text += static_cast<char>('0' + bonus / 10);
    text += static_cast<char>('0' + bonus % 10);
    text += ')';
  }
  return text;
}

// A conflict overrides the tier, since a disagreed draw is graded as no win.
std::string_view HitText(TTier tier, bool conflict) { return conflict ? "食い違い" : TierText(tier); }

// Tiers follow TicketTiers, best first, and tiers with zero wins are left out. The conflict count
// is appended even after "なし": "なし、食い違い 2回".
std::string WinsText(const TTicket& ticket, const TTicketCheck& check) {
  std::string text;
  for (TTier tier : TicketTiers(ticket)) {
    if (check.Wins[tier] == 0) continue;
    if (!text.empty()) text += "、";
    text += std::string(TierText(tier)) + " " + std::to_string(check.Wins[tier]) + "回";
  }
  if (text.empty()) text = "なし";
  if (check.Conflicts > 0) text += "、食い違い " + std::to_string(check.Conflicts) + "回";
  return text;
}

// Sums the slot of every tier; Check sets only the slots of the ticket's own tiers.
std::int64_t TTicketCheck::TotalWins() const { return std::accumulate(Wins.begin(), Wins.end(), std::int64_t{0}); }

// One index per kind, built once; each keeps a pointer into history[kind].Draws.
TTicketChecker::TTicketChecker(const TDrawHistory& history) {
  for (TDrawKind kind : AllDrawKinds) kinds_[kind] = std::make_unique<TKindIndex>(kind, history[kind]);
}

TTicketChecker::~TTicketChecker() = default;

// Covered and Conflicts are set even for an empty range; HasNewest, Newest and the win counts are
// set only when lo < hi. The newest covered draw is at hi - 1 because draws ascend.
TTicketCheck TTicketChecker::Check(const TTicket& ticket) const {
  const TKindIndex& index = *kinds_[ticket.Kind];
  TTicketCheck check;
  std::size_t lo = 0, hi = 0;
  index.Covered(ticket, lo, hi);
  check.Covered = static_cast<std::int64_t>(hi - lo);
  check.Conflicts = CountIn(index.ConflictAt, lo, hi);
  if (hi == lo) return check;
  check.HasNewest = true;
  check.Newest = (*index.Draws)[hi - 1];
  // A conflicting newest draw gets trNone instead of being graded.
  check.NewestConflict = std::binary_search(index.ConflictAt.begin(), index.ConflictAt.end(), hi - 1);
  check.NewestTier = check.NewestConflict ? trNone : TicketTier(ticket, check.Newest);
  if (DrawShape(ticket.Kind).Positional) {
    index.CountNumbersWins(ticket, lo, hi, check);
  } else {
    index.CountLotoWins(ticket, lo, hi, check);
  }
  return check;
}

std::vector<TTicketHit> TTicketChecker::Hits(const TTicket& ticket) const {
  const TKindIndex& index = *kinds_[ticket.Kind];
  std::size_t lo = 0, hi = 0;
  index.Covered(ticket, lo, hi);
  std::vector<std::pair<std::size_t, TTier>> wins;
  index.Wins(ticket, lo, hi, wins);
  const auto conflict = std::lower_bound(index.ConflictAt.begin(), index.ConflictAt.end(), lo);
  // Conflicts in range are added as trNone. A conflict cannot also come from Wins, because
  // conflicts are kept out of every index, so no draw appears twice. Sorting the pairs by index
  // puts everything in draw order.
  for (auto at = conflict; at != index.ConflictAt.end() && *at < hi; ++at) wins.emplace_back(*at, trNone);
  std::sort(wins.begin(), wins.end());
  std::vector<TTicketHit> hits;
  hits.reserve(wins.size());
  for (const auto& [i, tier] : wins) hits.push_back({(*index.Draws)[i], tier, tier == trNone});
  return hits;
}

bool TTicketChecker::IsConflict(TDrawKind kind, std::int64_t number) const {
  const TKindIndex& index = *kinds_[kind];
  const auto at = std::lower_bound(index.Draws->begin(), index.Draws->end(), number,
                                   [](const TDraw& d, std::int64_t n) { return d.Number < n; });
  // A number that no held draw carries is no conflict; otherwise the answer is whether its index
  // is in ConflictAt.
  if (at == index.Draws->end() || at->Number != number) return false;
  return std::binary_search(index.ConflictAt.begin(), index.ConflictAt.end(),
                            static_cast<std::uint32_t>(at - index.Draws->begin()));
}

}  // namespace numloto
