// numloto-cli draws, and what update and analyze say a run brought, run as
// a program against real folders and a loopback server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_process.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace numloto {
namespace {

using test::RunCli;
using test::Server;
using test::Sj;
using test::TCliOptions;
using test::TCliResult;

// Each test gets a fresh temp folder, and SetUp resets the shared loopback server so that routes
// set by one test never answer another.
class DrawsCli : public ::testing::Test {
 protected:
  void SetUp() override { Server().Reset(); }

  // The user's own settings never reach the command, nor loopback traffic
  // a proxy.
  TCliOptions Options() const {
    return {{"XDG_CONFIG_HOME=" + tmp_.Path() + "config", "HOME=" + tmp_.Path() + "home",
             "XDG_DATA_HOME=" + tmp_.Path() + "data", "no_proxy=127.0.0.1,localhost"}};
  }
  TCliResult Run(std::vector<std::string> args) const {
    // Every run gets --data-dir tmp_/app, so the result/ and work/ files the tests write with
    // tmp_.Write("app/...") are the ones the command reads.
    args.insert(args.begin(), {"--data-dir", tmp_.Path() + "app"});
    return RunCli(args, Options());
  }

  test::TTempDir tmp_;
};

TEST_F(DrawsCli, DrawsListNewestFirstInEachFormat) {
  // Draws 10 and 12 are written out of order but must list newest first, and one file holds both
  // NUMBERS3 and NUMBERS4 lines. The "第9" line has no 回 and must not appear.
  tmp_.Write("app/result/num0001.txt", Sj("NUM3,第10回,2003.02.03,2003/02/03,023\r\n"
                                          "NUM4,第10回,2003.02.03,2003/02/03,1234\r\n"
                                          "NUM3,第9,x,2003/02/02,999\r\n"  // no draw number: not listed
                                          "NUM3,第12回,2003.02.05,2003/02/05,127\r\n"));
  // Draw 5's main numbers are unsorted and its bonus is in parentheses. The expected csv and json
  // give them sorted (2,4,6,11,25,33) with bonus 17, and draw 6's "09" becomes 9.
  tmp_.Write("app/result/loto60001.txt", Sj("LOTO6,第5回,2005/4/7,2005/04/07,11,02,33,04,25,06,(17)\r\n"
                                            "LOTO6,第6回,2005/4/14,2005/04/14,01,12,23,34,40,43,09\r\n"));
  struct TCase {
    std::vector<std::string> args;
    std::string out;
  };
  // Text output pads the 回 column. NUMBERS digits are spaced and LOTO numbers are two-digit.
  // --last 1 with no game lists every game, so MINI LOTO shows only its header. Csv ends lines
  // with CRLF and leaves n4 to n6 and bonus empty for NUMBERS3, and options may come before or
  // after the game.
  const std::vector<TCase> cases = {
      {{"draws", "numbers3"},
       "NUMBERS3\n"
       "    回  抽せん日    当せん番号\n"
       "第12回  2003/02/05  1 2 7\n"
       "第10回  2003/02/03  0 2 3\n"},
      {{"draws", "--last", "1"},
       "NUMBERS3\n"
       "    回  抽せん日    当せん番号\n"
       "第12回  2003/02/05  1 2 7\n"
       "\n"
       "NUMBERS4\n"
       "    回  抽せん日    当せん番号\n"
       "第10回  2003/02/03  1 2 3 4\n"
       "\n"
       "MINI LOTO\n"
       "回  抽せん日  本数字  ボーナス数字\n"
       "\n"
       "LOTO6\n"
       "   回  抽せん日    本数字             ボーナス数字\n"
       "第6回  2005/04/14  01 12 23 34 40 43            09\n"},
      {{"draws", "loto6", "--format", "csv"},
       "kind,number,date,n1,n2,n3,n4,n5,n6,bonus\r\n"
       "loto6,6,2005-04-14,1,12,23,34,40,43,9\r\n"
       "loto6,5,2005-04-07,2,4,6,11,25,33,17\r\n"},
      {{"draws", "--format", "csv", "numbers3", "--last", "5"},
       "kind,number,date,n1,n2,n3,n4,n5,n6,bonus\r\n"
       "numbers3,12,2003-02-05,1,2,7,,,,\r\n"
       "numbers3,10,2003-02-03,0,2,3,,,,\r\n"},
  };
  for (const TCase& c : cases) {
    const TCliResult r = Run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The first and last argument are enough to tell the cases apart in a failure message.
    EXPECT_EQ(r.out, c.out) << c.args.front() << " " << c.args.back();
  }

  // Comparing parsed values ignores key order and spacing. A game with no draws is an empty array,
  // and a NUMBERS bonus is null.
  const TCliResult json = Run({"draws", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"({
      "numbers3": [{"number": 12, "date": "2003-02-05", "numbers": [1, 2, 7], "bonus": null},
                   {"number": 10, "date": "2003-02-03", "numbers": [0, 2, 3], "bonus": null}],
      "numbers4": [{"number": 10, "date": "2003-02-03", "numbers": [1, 2, 3, 4], "bonus": null}],
      "miniloto": [],
      "loto6": [{"number": 6, "date": "2005-04-14", "numbers": [1, 12, 23, 34, 40, 43], "bonus": 9},
                {"number": 5, "date": "2005-04-07", "numbers": [2, 4, 6, 11, 25, 33], "bonus": 17}]})"));
}

// With no result files the command exits 1 and explains on stderr. A bad game, count or format
// exits 2, and stderr must quote the offending value: loto7, 0, x, xml or tsv.
TEST_F(DrawsCli, DrawsSaysWhyThereIsNoListAndRefusesBadArguments) {
  const TCliResult none = Run({"draws"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "結果ファイルがありません。取得・解析準備・解析を実行してください。\n");

  for (const std::vector<std::string>& args : {std::vector<std::string>{"draws", "loto7"},
                                               {"draws", "--last", "0"},
                                               {"draws", "--last", "x"},
                                               {"draws", "--format", "xml"},
                                               {"update", "--format", "xml"},
                                               {"analyze", "--format", "tsv"}}) {
    const TCliResult r = Run(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(args.back()), std::string::npos) << r.err;
  }
}

// LOTO6 draws 1 to `count`, four a month from 2004/01/01, as a past-data
// page whose cells are already one to a line.
std::string Loto6Page(int count) {
  // Draw n = 6 gives day 1 + 7*(5%4) = 8 and month 1 + 5/4 = 2, so 2004/2/8, with values 6 to 12.
  // The last value, 12, is the bonus in the expected csv.
  std::string page;
  for (int n = 1; n <= count; ++n) {
    const std::string day = std::to_string(1 + 7 * ((n - 1) % 4));
    page += Sj("第" + std::to_string(n) + "回") + "\r\n2004/" + std::to_string(1 + (n - 1) / 4) + "/" + day + "\r\n";
    for (int v = 0; v < 7; ++v) page += std::to_string(n + v) + "\r\n";
  }
  return page;
}

// Evening after evening, what update (or analyze) prints on stdout: the
// draws whose number result/ did not hold before, per game.
TEST_F(DrawsCli, UpdateAndAnalyzeSayWhatTheRunBrought) {
  // The NUMBERS index links nothing and the MINI LOTO index links only the LOTO6 past-data page,
  // so LOTO6 is the only game that can bring draws.
  Server().Set("/evening/numbers/numtop01.html", {.bodies = {"no links\r\n"}});
  Server().Set("/evening/miniloto/lototop01.html", {.bodies = {"<a href=\"loto60001.html\">LOTO6</a>\r\n"}});
  const std::string site = Server().Url("/evening");
  struct TEvening {
    int draws;  // on the site's page
    std::vector<std::string> args;
    std::string out;  // "" for json
    nlohmann::json json;
  };
  // Evenings run in order on one data folder. Two draws are both new, then only draw 3 is new,
  // then nothing is. With -q, draws 4 and 5 are stored silently, and analyze on the same page then
  // finds none. Csv reports draw 6 alone.
  const std::vector<TEvening> evenings = {
      {2, {"update"}, "新しい抽せん: LOTO6 2件 (第1回 2004/01/01 ～ 第2回 2004/01/08)\n"},
      {3, {"update", "--format", "json"}, "", nlohmann::json::parse(R"({"numbers3": [], "numbers4": [], "miniloto": [],
           "loto6": [{"number": 3, "date": "2004-01-15", "numbers": [3, 4, 5, 6, 7, 8], "bonus": 9}]})")},
      {3, {"update"}, "新しい抽せん: なし\n"},
      {5, {"update", "-q"}, ""},
      {5, {"analyze"}, "新しい抽せん: なし\n"},
      {6,
       {"update", "--format", "csv"},
       "kind,number,date,n1,n2,n3,n4,n5,n6,bonus\r\nloto6,6,2004-02-08,6,7,8,9,10,11,12\r\n"},
  };
  for (const TEvening& e : evenings) {
    SCOPED_TRACE(e.draws);
    // The page is replaced before each run, so the site grows as the evenings go on.
    Server().Set("/evening/miniloto/loto60001.html", {.bodies = {Loto6Page(e.draws)}});
    std::vector<std::string> args = {"--site", site};
    args.insert(args.end(), e.args.begin(), e.args.end());

    const TCliResult r = Run(args);

    ASSERT_EQ(r.status, 0) << r.err;
    if (e.json.is_null()) {
      EXPECT_EQ(r.out, e.out);
    } else {
      EXPECT_EQ(nlohmann::json::parse(r.out), e.json);
    }
  }
  // The quiet evening's draws 4 and 5 were news to none but result/.
  const TCliResult list = Run({"draws", "loto6", "--format", "csv"});
  // Seven lines: the csv header and draws 1 to 6.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 7);
}

// A run that ends in an error brings no news: nothing on stdout.
TEST_F(DrawsCli, AnUpdateThatFailsSaysNothingOnStdout) {
  Server().Set("/failed/numbers/numtop01.html", {.bodies = {"no links\r\n"}});
  Server().Set("/failed/miniloto/lototop01.html", {.bodies = {"no links\r\n"}});
  // A plain file stands at app/result, where the run would need a folder. A LOTO6 page is placed
  // in work/ ahead of the run.
  tmp_.Write("app/result", "a file where the folder should be");
  tmp_.Write("app/work/loto60001.html", Loto6Page(1));

  const TCliResult r = Run({"--site", Server().Url("/failed"), "update"});

  // The failure exits 1, prints nothing on stdout and names the folder it could not create on
  // stderr.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("を作成できません"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace numloto
