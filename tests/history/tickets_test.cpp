// The player's tickets: what is read and refused, the games' rules, the
// fast checks against a plain pass over the draws, the stored list.
#include "history/tickets.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "history/new_draws.h"
#include "history/ticket_check.h"
#include "history/ticket_list.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"

namespace numloto {
namespace {

// Reads text and expects an empty problem, which is how ReadTicketText says the text read. The
// ticket is returned either way.
TTicket Ticket(std::string_view text) {
  TTicket ticket;
  const std::string problem = ReadTicketText(text, ticket);
  EXPECT_EQ(problem, "") << text;
  return ticket;
}

// A draw of `values` as the history holds them: LOTO main numbers (sorted
// here) then the bonus, NUMBERS digits from the left.
TDraw Draw(std::int64_t number, std::vector<int> values, bool loto) {
  // Sorting all but the last slot leaves the bonus at the end, so cases may list main numbers in
  // any order. NUMBERS digits stay as given.
  if (loto) std::sort(values.begin(), values.end() - 1);
  TDraw draw;
  draw.Number = number;
  draw.Date = 20030203;
  for (std::size_t k = 0; k < values.size(); ++k) draw.Values[k] = static_cast<std::uint8_t>(values[k]);
  return draw;
}

struct TTierCase {
  const char* ticket;
  std::vector<int> draw;  // LOTO: main numbers, then the bonus
  TTier tier;
};

void ExpectTiers(const std::vector<TTierCase>& cases) {
  for (const TTierCase& c : cases) {
    const TTicket ticket = Ticket(c.ticket);
    // The draw is built LOTO-shaped when the kind is not positional. Tiers are compared as
    // TierText, so a failure prints names.
    const TDraw draw = Draw(1, c.draw, !DrawShape(ticket.Kind).Positional);
    EXPECT_EQ(TierText(TicketTier(ticket, draw)), TierText(c.tier))
        << c.ticket << " in " << ::testing::PrintToString(c.draw);
  }
}

TEST(TicketTier, Loto6) {
  // With 41 as the bonus, five main numbers give 2等 and five without it give 3等. Four give 4等
  // whatever the bonus, three give 5等, and two give nothing.
  ExpectTiers({
      {"LOTO6:1,5,12,23,34,41", {41, 34, 23, 12, 5, 1, 7}, trFirst},
      {"LOTO6:1,5,12,23,34,41", {1, 5, 12, 23, 34, 40, 41}, trSecond},
      {"LOTO6:1,5,12,23,34,41", {1, 5, 12, 23, 34, 40, 2}, trThird},
      // The bonus counts for 2等 only.
      {"LOTO6:1,5,12,23,34,41", {1, 5, 12, 23, 30, 40, 41}, trFourth},
      {"LOTO6:1,5,12,23,34,41", {1, 5, 12, 23, 30, 40, 2}, trFourth},
      {"LOTO6:1,5,12,23,34,41", {1, 5, 12, 20, 30, 40, 41}, trFifth},
      {"LOTO6:1,5,12,23,34,41", {1, 5, 13, 20, 30, 40, 41}, trNone},
      {"LOTO6:1,5,12,23,34,41", {2, 3, 4, 6, 7, 8, 9}, trNone},
  });
}

TEST(TicketTier, MiniLoto) {
  // MINI LOTO has one tier fewer than LOTO6. Five main numbers give 1等, four plus the bonus 2等,
  // four 3等, and three 4等. Two plus the bonus win nothing.
  ExpectTiers({
      {"MINI LOTO:3,7,15,22,30", {3, 7, 15, 22, 30, 1}, trFirst},
      {"MINI LOTO:3,7,15,22,30", {3, 7, 15, 22, 31, 30}, trSecond},
      {"MINI LOTO:3,7,15,22,30", {3, 7, 15, 22, 31, 1}, trThird},
      {"MINI LOTO:3,7,15,22,30", {3, 7, 15, 21, 31, 22}, trFourth},
      {"MINI LOTO:3,7,15,22,30", {3, 7, 15, 21, 31, 1}, trFourth},
      {"MINI LOTO:3,7,15,22,30", {3, 7, 14, 21, 31, 22}, trNone},
  });
}

TEST(TicketTier, Numbers3) {
  // ボックス needs the same digits the same number of times. セット gives its straight tier for the exact
  // order and its box tier for any other order. ミニ matches the last two places in order.
  ExpectTiers({
      {"NUMBERS3:123:ストレート", {1, 2, 3}, trStraight},
      {"NUMBERS3:123:ストレート", {3, 2, 1}, trNone},
      {"NUMBERS3:123:ボックス", {1, 2, 3}, trBox},
      {"NUMBERS3:123:ボックス", {3, 1, 2}, trBox},
      {"NUMBERS3:123:ボックス", {1, 2, 4}, trNone},
      // Repeated digits: the same digits as often, in any order.
      {"NUMBERS3:112:ボックス", {2, 1, 1}, trBox},
      {"NUMBERS3:112:ボックス", {1, 2, 2}, trNone},
      {"NUMBERS3:123:セット", {1, 2, 3}, trSetStraight},
      {"NUMBERS3:123:セット", {2, 3, 1}, trSetBox},
      {"NUMBERS3:123:セット", {1, 2, 2}, trNone},
      {"NUMBERS3:112:セット", {1, 1, 2}, trSetStraight},
      {"NUMBERS3:112:セット", {1, 2, 1}, trSetBox},
      {"NUMBERS3:112:セット", {2, 2, 1}, trNone},
      // ミニ: 十の位 and 一の位, in order.
      {"NUMBERS3:23:ミニ", {1, 2, 3}, trMini},
      {"NUMBERS3:23:ミニ", {9, 2, 3}, trMini},
      {"NUMBERS3:23:ミニ", {2, 3, 0}, trNone},
      {"NUMBERS3:23:ミニ", {1, 3, 2}, trNone},
  });
}

TEST(TicketTier, Numbers4) {
  // The same rules with four digits. A 1122 box needs both pairs.
  ExpectTiers({
      {"NUMBERS4:0123:straight", {0, 1, 2, 3}, trStraight},
      {"NUMBERS4:0123:straight", {0, 1, 3, 2}, trNone},
      {"NUMBERS4:1122:box", {2, 1, 2, 1}, trBox},
      {"NUMBERS4:1122:box", {1, 1, 1, 2}, trNone},
      {"NUMBERS4:1222:set", {1, 2, 2, 2}, trSetStraight},
      {"NUMBERS4:1222:set", {2, 2, 2, 1}, trSetBox},
      {"NUMBERS4:1222:set", {1, 1, 2, 2}, trNone},
  });
}

// What is read, and the message naming what is wrong.
TEST(ReadTicket, ReadsWhatTheGameSellsAndNamesWhatIsWrong) {
  struct TCase {
    const char* text;
    const char* problem;  // "" when it reads
    const char* shown;    // TicketText of what was read
  };
  // Reading accepts any case, full-width digits and commas, 、 and spaces, and leading zeros. LOTO
  // numbers are shown sorted. Three digits given for ミニ keep the last two, so 123 reads as 2,3,
  // and 0034 is 34, which repeats 34.
  const TCase cases[] = {
      {"LOTO6:1,5,12,23,34,41", "", "LOTO6:1,5,12,23,34,41"},
      {"loto6: 41 34、23，１２　5 01 ", "", "LOTO6:1,5,12,23,34,41"},
      {"MINI LOTO:31,1,2,3,4", "", "MINI LOTO:1,2,3,4,31"},
      {"numbers3:012:box", "", "NUMBERS3:0,1,2:ボックス"},
      {"NUMBERS3:１，２，３:セット", "", "NUMBERS3:1,2,3:セット"},
      {"NUMBERS3:111:ストレート", "", "NUMBERS3:1,1,1:ストレート"},
      {"NUMBERS3:23:ミニ", "", "NUMBERS3:2,3:ミニ"},
      {"NUMBERS3:123:mini", "", "NUMBERS3:2,3:ミニ"},
      {"LOTO6:1,5,12,23,34,44", "範囲外の数字です: 44 (LOTO6は1から43まで)", ""},
      {"MINI LOTO:0,1,2,3,4", "範囲外の数字です: 0 (MINI LOTOは1から31まで)", ""},
      {"LOTO6:1,5,12,23,34,0034", "数字が重複しています: 34", ""},
      {"LOTO6:1,5,12,23,34", "数字の数が違います: 5個 (LOTO6は6個)", ""},
      {"LOTO6:", "数字がありません", ""},
      {"NUMBERS4:123:box", "数字の数が違います: 3桁 (NUMBERS4は4桁)", ""},
      {"NUMBERS3:1:ミニ", "数字の数が違います: 1桁 (NUMBERS3のミニは2桁)", ""},
      {"NUMBERS3:1,10,3:straight", "範囲外の数字です: 10 (NUMBERS3は0から9まで)", ""},
      {"NUMBERS3:1a3:box", "数字ではありません: a", ""},
      {"NUMBERS3:123", "種類を指定してください (NUMBERS3: ストレート、ボックス、セット、ミニ)", ""},
      {"NUMBERS4:1234:ミニ", "NUMBERS4にミニはありません (ストレート、ボックス、セット)", ""},
      {"NUMBERS3:123:くじ", "種類が正しくありません: くじ (NUMBERS3: ストレート、ボックス、セット、ミニ)", ""},
      {"LOTO6:1,5,12,23,34,41:box", "LOTO6に種類はありません: ボックス", ""},
      {"NUMBERS3:111:ボックス", "同じ数字だけのボックスは買えません: 111", ""},
      {"NUMBERS4:2222:set", "同じ数字だけのセットは買えません: 2222", ""},
      {"LOTO7:1,2,3,4,5,6", "ゲームが正しくありません: LOTO7 (NUMBERS3、NUMBERS4、MINI LOTO、LOTO6)", ""},
      {"LOTO6 1,5,12,23,34,41",
       "購入番号の形が正しくありません: LOTO6 1,5,12,23,34,41 (例: LOTO6:1,5,12,23,34,41、NUMBERS3:123:ボックス)", ""},
  };
  for (const TCase& c : cases) {
    TTicket ticket;
    EXPECT_EQ(ReadTicketText(c.text, ticket), c.problem) << c.text;
    // The shown text only means something when the ticket read.
    if (*c.problem == '\0') {
      EXPECT_EQ(TicketText(ticket), c.shown) << c.text;
    }
  }
}

TEST(ReadTicket, TheDrawsCovered) {
  struct TCase {
    const char* from;
    const char* to;
    const char* problem;
    std::int64_t first, last;
  };
  // An empty bound reads as 0, meaning an open end. Each bound must be 1 to 999999999, and the
  // start may not pass the end.
  const TCase cases[] = {
      {"", "", "", 0, 0},
      {"第100回", "200", "", 100, 200},
      {" １００ ", "", "", 100, 0},
      {"", "第200回", "", 0, 200},
      {"100", "100", "", 100, 100},
      {"200", "第100回", "範囲の終わりが始まりより前です: 第200回から第100回", 0, 0},
      {"0", "", "開始の回が正しくありません: 0 (1から999999999まで)", 0, 0},
      {"第回", "", "開始の回が正しくありません: 第回 (1から999999999まで)", 0, 0},
      {"", "1000000000", "終了の回が正しくありません: 1000000000 (1から999999999まで)", 0, 0},
      {"", "-5", "終了の回が正しくありません: -5 (1から999999999まで)", 0, 0},
  };
  for (const TCase& c : cases) {
    TTicket ticket;
    EXPECT_EQ(ReadTicket({dkLoto6, "1 2 3 4 5 6", "", c.from, c.to}, ticket), c.problem) << c.from << "/" << c.to;
    if (*c.problem != '\0') continue;
    EXPECT_EQ(ticket.From, c.first);
    EXPECT_EQ(ticket.To, c.last);
  }
  TTicket ticket = Ticket("LOTO6:1,2,3,4,5,6");
  ticket.From = 100;
  EXPECT_EQ(TicketRangeText(ticket), "第100回から");
  // With To left at 0 the range is open upward: the largest draw number is covered, and 99, just
  // before From, is not.
  EXPECT_TRUE(ticket.Covers(100) && !ticket.Covers(99) && ticket.Covers(999'999'999));
  ticket.To = 120;
  EXPECT_EQ(TicketRangeText(ticket), "第100回から第120回");
  EXPECT_TRUE(ticket.Covers(120) && !ticket.Covers(121));
}

// A history of every kind with conflicts, and tickets of every kind, type
// and range: the indexed checks say what a plain pass over the draws says.
TEST(TicketChecker, AgreesWithAPassOverEveryDraw) {
  // A fixed seed keeps the history the same on every run.
  std::mt19937 random(7);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  TDrawHistory history;
  for (TDrawKind kind : AllDrawKinds) {
    const TDrawShape& shape = DrawShape(kind);
    TKindHistory& h = history.Kinds[kind];
    for (std::int64_t number = 1; number <= 700; ++number) {
      // About one number in ten is left out, so ranges and the newest draw cross gaps.
      if (pick(0, 9) == 0) continue;  // missing draw numbers
      std::vector<int> values;
      while (static_cast<int>(values.size()) < shape.Picks + (shape.Bonus ? 1 : 0)) {
        const int v = pick(shape.Low, shape.High);
        // Few LOTO numbers, so that every tier comes up.
        if (!shape.Positional && (v > shape.Picks + 4 || std::find(values.begin(), values.end(), v) != values.end()))
          continue;
        // NUMBERS digits are folded to 0, 1 or 2, so repeated digits and set and box hits are
        // common.
        values.push_back(shape.Positional ? v % 3 : v);
      }
      h.Draws.push_back(Draw(number, values, !shape.Positional));
      // Conflicts are pushed as the numbers rise, so the list is sorted for the binary_search in
      // the plain pass.
      if (pick(0, 19) == 0) h.Conflicts.push_back(number);
    }
  }
  const TTicketChecker checker(history);
  std::vector<TTicket> tickets;
  for (const char* text :
       {"LOTO6:1,2,3,4,5,6", "LOTO6:1,3,5,7,9,10", "MINI LOTO:1,2,3,4,5", "MINI LOTO:2,4,6,8,9",
        "NUMBERS3:012:straight", "NUMBERS3:012:box", "NUMBERS3:112:box", "NUMBERS3:102:set", "NUMBERS3:221:set",
        "NUMBERS3:21:mini", "NUMBERS4:0121:straight", "NUMBERS4:0112:box", "NUMBERS4:2011:set"}) {
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{
             {0, 0}, {1, 700}, {63, 64}, {65, 0}, {0, 129}, {300, 300}, {701, 0}, {129, 450}}) {
      TTicket ticket = Ticket(text);
      ticket.From = from;
      ticket.To = to;
      tickets.push_back(ticket);
    }
  }
  std::array<std::int64_t, kTiers> allWins{};
  for (const TTicket& ticket : tickets) {
    TTicketCheck expected;
    std::vector<TTicketHit> hits;
    const TKindHistory& h = history[ticket.Kind];
    // In the plain pass every covered draw counts, and the last covered one becomes the newest. A
    // conflicting draw is covered and counted as a conflict, never wins, and still goes among the
    // hits.
    for (const TDraw& draw : h.Draws) {
      if (!ticket.Covers(draw.Number)) continue;
      const bool conflict = std::binary_search(h.Conflicts.begin(), h.Conflicts.end(), draw.Number);
      const TTier tier = conflict ? trNone : TicketTier(ticket, draw);
      ++expected.Covered;
      expected.Conflicts += conflict ? 1 : 0;
      expected.HasNewest = true;
      expected.Newest = draw;
      expected.NewestConflict = conflict;
      expected.NewestTier = tier;
      ++expected.Wins[tier];
      if (conflict || tier != trNone) hits.push_back({draw, tier, conflict});
    }
    // Check does not count non-wins, so the pass's trNone tally is cleared before the comparison.
    expected.Wins[trNone] = 0;
    const std::string name = TicketText(ticket) + " " + TicketRangeText(ticket);
    const TTicketCheck check = checker.Check(ticket);
    EXPECT_EQ(check, expected) << name;
    EXPECT_EQ(checker.Hits(ticket), hits) << name;
    for (int t = 0; t < kTiers; ++t) allWins[static_cast<std::size_t>(t)] += check.Wins[static_cast<std::size_t>(t)];
  }
  // Every tier came up, so none of them was compared only at zero.
  for (int t = trFirst; t < kTiers; ++t) EXPECT_GT(allWins[static_cast<std::size_t>(t)], 0) << TierText(TTier(t));
}

TEST(TicketChecker, AnEmptyHistoryOrRangeCoversNothing) {
  const TDrawHistory empty;
  const TTicketChecker checker(empty);
  // With no draws, nothing is covered, there is no newest draw, there are no wins, and Hits is
  // empty too.
  const TTicketCheck check = checker.Check(Ticket("LOTO6:1,2,3,4,5,6"));
  EXPECT_EQ(check.Covered, 0);
  EXPECT_FALSE(check.HasNewest);
  EXPECT_EQ(check.TotalWins(), 0);
  EXPECT_TRUE(checker.Hits(Ticket("NUMBERS3:123:box")).empty());
}

// The list as the settings file holds it.
TEST(TicketList, RoundTrip) {
  TTicketList list;
  TTicket box = Ticket("NUMBERS3:012:box");
  box.From = 6100;
  box.To = 6200;
  TTicket mini = Ticket("NUMBERS3:23:mini");
  mini.From = 10;
  // Ids go one above the highest held. After 2 is removed the next Add gives 5, and Replace keeps
  // id 4.
  EXPECT_EQ(list.Add(Ticket("LOTO6:41,5,12,23,34,1")), 1);
  EXPECT_EQ(list.Add(box), 2);
  EXPECT_EQ(list.Add(mini), 3);
  EXPECT_EQ(list.Add(Ticket("MINI LOTO:1,2,3,4,5")), 4);
  EXPECT_TRUE(list.Remove(2));
  EXPECT_FALSE(list.Remove(2));
  EXPECT_TRUE(list.Replace(4, Ticket("NUMBERS4:1234:set")));
  EXPECT_EQ(list.Add(box), 5);

  const nlohmann::json stored = list.ToJson();
  // A stored LOTO ticket has no type, its numbers are sorted, and from and to appear only when
  // set. Entries keep list order, so [3] is the box added last with id 5.
  EXPECT_EQ(stored[0], nlohmann::json::parse(R"({"id":1,"game":"loto6","numbers":[1,5,12,23,34,41]})"));
  EXPECT_EQ(stored[3], nlohmann::json::parse(
                           R"({"id":5,"game":"numbers3","type":"box","numbers":[0,1,2],"from":6100,"to":6200})"));
  // Reading back what was dumped gives the same ids, tickets and JSON, with no problems.
  const TTicketList back = TTicketList::FromJson(nlohmann::json::parse(stored.dump()));
  ASSERT_EQ(back.Entries.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(back.Entries[k].Id, list.Entries[k].Id);
    EXPECT_EQ(back.Entries[k].Ticket, list.Entries[k].Ticket);
  }
  EXPECT_TRUE(back.Problems().empty());
  EXPECT_EQ(back.ToJson(), stored);
}

// Entries edited by hand: each one that is no ticket is named and kept as
// written; none costs another ticket; ids stay unique.
TEST(TicketList, BadEntriesAreNamedAndKept) {
  const nlohmann::json stored = nlohmann::json::parse(R"([
    {"id": 2, "game": "loto6", "numbers": [1, 5, 12, 23, 34, 41]},
    {"id": 3, "game": "loto6", "numbers": [1, 5, 12, 23, 34, 44], "note": "mine"},
    "1,2,3",
    {"game": "numbers3", "numbers": [1, 2, 3]},
    {"id": 2, "game": "numbers3", "type": "box", "numbers": [3, 2, 1]},
    {"id": 7, "game": "numbers4", "type": "set", "numbers": [1, 2, 3, 4], "from": "x"},
    {"id": 8, "game": "loto7", "numbers": [1]},
    {"id": 9, "game": "loto6", "numbers": [1, 5, 12, 23, 34, 41], "from": 20, "to": 10}
  ])");
  TTicketList list = TTicketList::FromJson(stored);
  ASSERT_EQ(list.Entries.size(), 8u);
  std::vector<std::int64_t> ids;
  for (const TTicketEntry& e : list.Entries) ids.push_back(e.Id);
  // Entries with no usable id get fresh ids from one above the highest, 9. The string gets 10, the
  // object without an id gets 11, and the second id 2 becomes 12. That duplicate still reads as
  // its ticket, 321 box, and is not a problem.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3, 10, 11, 12, 7, 8, 9}));
  EXPECT_EQ(list.Entries[0].Ticket, Ticket("LOTO6:1,5,12,23,34,41"));
  EXPECT_EQ(list.Entries[4].Ticket, Ticket("NUMBERS3:321:box"));
  // Problems follow entry order and name the id each entry ended up with.
  EXPECT_EQ(list.Problems(),
            (std::vector<std::string>{
                "購入番号 3 を読めません (範囲外の数字です: 44 (LOTO6は1から43まで))",
                "購入番号 10 を読めません (形が正しくありません: \"1,2,3\")",
                "購入番号 11 を読めません (種類を指定してください (NUMBERS3: ストレート、ボックス、セット、ミニ))",
                "購入番号 7 を読めません (開始の回が正しくありません: \"x\")",
                "購入番号 8 を読めません (ゲームが正しくありません: \"loto7\")",
                "購入番号 9 を読めません (範囲の終わりが始まりより前です: 第20回から第10回)",
            }));

  // Written back: the bad entries as they were (an object with its id), the
  // good ones as tickets; a bad one can be removed like any other.
  EXPECT_TRUE(list.Remove(8));
  // Gets id 13, above the 12 already handed out.
  list.Add(Ticket("MINI LOTO:1,2,3,4,5"));
  const nlohmann::json written = list.ToJson();
  ASSERT_EQ(written.size(), 8u);
  // The bad entry keeps its note and numbers as written. Below, the object that had no id is
  // written with the id it was given.
  EXPECT_EQ(written[1], stored[1]);
  EXPECT_EQ(written[2], stored[2]);
  EXPECT_EQ(written[3], nlohmann::json::parse(R"({"id": 11, "game": "numbers3", "numbers": [1, 2, 3]})"));
  EXPECT_EQ(written[7]["id"], 13);
  // Five problems remain after 8 is removed.
  EXPECT_EQ(TTicketList::FromJson(written).Problems().size(), 5u);
}

// The dialog's edits of a copy, applied to a list another program changed
// meanwhile: both sets of changes stay.
TEST(TicketList, EditsOfACopyKeepOtherChanges) {
  TTicketList before;
  before.Add(Ticket("LOTO6:1,2,3,4,5,6"));
  before.Add(Ticket("LOTO6:1,2,3,4,5,7"));
  before.Add(Ticket("LOTO6:1,2,3,4,5,8"));
  TTicketList after = before;
  after.Remove(1);
  after.Replace(2, Ticket("NUMBERS3:123:box"));
  after.Add(Ticket("MINI LOTO:1,2,3,4,5"));
  TTicketList stored = before;
  stored.Remove(3);
  stored.Add(Ticket("NUMBERS4:1234:set"));
  // before is the copy the dialog started from, after holds its edits, and stored is the list as
  // it now is. The dialog's removal of 1, its new ticket for 2 and its added ticket join the
  // removal of 3 and the NUMBERS4 ticket made meanwhile. That ticket took id 3, one above the 2
  // left in stored, and the dialog's ticket keeps 4.
  ApplyEdits(before, after, stored);
  std::vector<std::string> lines;
  for (const TTicketEntry& e : stored.Entries) lines.push_back(TicketEntryText(e));
  EXPECT_EQ(lines, (std::vector<std::string>{"購入番号 2: NUMBERS3 123 ボックス", "購入番号 3: NUMBERS4 1234 セット",
                                             "購入番号 4: MINI LOTO 01 02 03 04 05"}));
}

// What the stored tickets won among the draws a run brought.
TEST(TicketList, WinsAmongNewDraws) {
  test::TTempDir dir;
  dir.Write("before/a.txt", test::Sj("LOTO6,第212回,x,2003/10/30,01,05,12,23,34,40,(41)\r\n"));
  dir.Write("after/a.txt", test::Sj("LOTO6,第212回,x,2003/10/30,01,05,12,23,34,40,(41)\r\n"
                                    "LOTO6,第213回,x,2003/11/06,01,05,12,23,30,40,(41)\r\n"
                                    "LOTO6,第214回,x,2003/11/13,01,05,12,23,34,41,(2)\r\n"
                                    "NUM3,第10回,x,2003/11/13,123\r\nNUM3,第11回,x,2003/11/14,321\r\n"));
  // b.txt gives 第11回 other digits, which makes that draw a conflict in the after history.
  dir.Write("after/b.txt", test::Sj("NUM3,第11回,x,2003/11/14,322\r\n"));
  const TDrawHistory before = ReadDrawHistory(dir.Path() + "before/");
  const TDrawHistory after = ReadDrawHistory(dir.Path() + "after/");
  TTicketList list;
  list.Add(Ticket("LOTO6:1,5,12,23,34,41"));
  list.Add(Ticket("NUMBERS3:123:set"));
  TTicket late = Ticket("LOTO6:1,5,12,23,34,40");
  late.From = 214;
  // This ticket covers only 第214回 on. In 第213回 its five matches would give 3等, yet no line names
  // it.
  list.Add(late);
  // Lines run NUMBERS3 first and then LOTO6. 第212回 was already held before, so it brings no line.
  EXPECT_EQ(
      NewDrawWinLines(list, NewDraws(before, after), after),
      (std::vector<std::string>{"NUMBERS3 第10回: セット・ストレート (購入番号 2)",
                                "NUMBERS3 第11回: 食い違い (当せんを数えません)", "LOTO6 第213回: 4等 (購入番号 1)",
                                "LOTO6 第214回: 1等 (購入番号 1)", "LOTO6 第214回: 3等 (購入番号 3)"}));

  // Beside each draw of the list: the conflict of 第11回 is no win.
  const TTicketChecker checker(after);
  using TWins = std::map<std::int64_t, std::vector<TDrawWin>>;
  // WinsByDraw looks at every draw held, so 第212回 shows ticket 1's 2等 (five main numbers plus 41)
  // though the draw is not new. The conflicting NUMBERS3 第11回 gets no entry.
  EXPECT_EQ(WinsByDraw(list, dkLoto6, checker),
            (TWins{{212, {{1, trSecond}}}, {213, {{1, trFourth}}}, {214, {{1, trFirst}, {3, trThird}}}}));
  EXPECT_EQ(WinsByDraw(list, dkNumbers3, checker), (TWins{{10, {{2, trSetStraight}}}}));
}

}  // namespace
}  // namespace numloto
