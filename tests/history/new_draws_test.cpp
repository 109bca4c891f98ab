#include "history/new_draws.h"

#include <gtest/gtest.h>

#include "support/cp932_pages.h"
#include "support/temp_dir.h"

namespace numloto {
namespace {

std::vector<std::int64_t> Numbers(const std::vector<TDraw>& draws) {
  std::vector<std::int64_t> numbers;
  for (const TDraw& d : draws) numbers.push_back(d.Number);
  return numbers;
}

TEST(NewDrawsTest, DrawsWhoseNumberWasNotHeldBefore) {
  test::TTempDir dir;
  dir.Write("before/a.txt", test::Sj("NUM3,第1回,x,2003/02/03,123\r\nNUM3,第3回,x,2003/02/05,456\r\n"
                                     "LOTO6,第7回,x,2003/02/06,1,2,3,4,5,6,7\r\n"));
  // Draw 3 changed its numbers (a conflict, not news); 2 and 4 are new, as
  // is the first NUMBERS4 draw; LOTO6 brought nothing.
  dir.Write("after/a.txt", test::Sj("NUM3,第1回,x,2003/02/03,123\r\nNUM3,第2回,x,2003/02/04,999\r\n"
                                    "NUM3,第3回,x,2003/02/05,457\r\nNUM3,第4回,x,2003/02/06,000\r\n"
                                    "NUM4,第4回,x,2003/02/06,0000\r\nLOTO6,第7回,x,2003/02/06,1,2,3,4,5,6,7\r\n"));
  const TNewDraws news = NewDraws(ReadDrawHistory(dir.Path() + "before/"), ReadDrawHistory(dir.Path() + "after/"));

  EXPECT_TRUE(news.Any());
  EXPECT_EQ(Numbers(news[dkNumbers3]), (std::vector<std::int64_t>{2, 4}));
  EXPECT_EQ(Numbers(news[dkNumbers4]), (std::vector<std::int64_t>{4}));
  EXPECT_TRUE(news[dkMiniLoto].empty());
  EXPECT_TRUE(news[dkLoto6].empty());

  const TDrawHistory same = ReadDrawHistory(dir.Path() + "after/");
  EXPECT_FALSE(NewDraws(same, same).Any());

  // Said per game, in the order of the kinds; several draws of a game by
  // their first and last.
  EXPECT_EQ(NewDrawsLines(news), (std::vector<std::string>{
                                     "新しい抽せん: NUMBERS3 2件 (第2回 2003/02/04 ～ 第4回 2003/02/06)",
                                     "新しい抽せん: NUMBERS4 1件 (第4回 2003/02/06)",
                                 }));
  EXPECT_EQ(NewDrawsText(news),
            "新しい抽せん: NUMBERS3 2件 (第2回 2003/02/04 ～ 第4回 2003/02/06)、NUMBERS4 1件 (第4回 2003/02/06)");
  EXPECT_EQ(NewDrawsLines(NewDraws(same, same)), std::vector<std::string>{"新しい抽せん: なし"});
  EXPECT_EQ(NewDrawsText(NewDraws(same, same)), "新しい抽せん: なし");
}

}  // namespace
}  // namespace numloto
