// numloto-cli tickets and check, run as a program: the stored tickets it
// shares with the window, what it refuses, and each game's tiers by the
// rules, from result files written here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_process.h"
#include "history/ticket_store.h"
#include "run/folders.h"
#include "settings/user_settings.h"
#include "shell/main_window.h"
#include "shell/ticket_dialog.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"

namespace numloto {
namespace {

using test::RunCli;
using test::TCliResult;
using TLines = std::vector<std::string>;

TLines Lines(const std::string& text) {
  TLines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class TicketsCli : public ::testing::Test {
 protected:
  // The command's settings file is this process's (the window's here), so
  // both programs meet in it.
  TCliResult Run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--data-dir", tmp_.Path() + "app"});
    test::TCliOptions options;
    options.env = {std::string("XDG_CONFIG_HOME=") + std::getenv("XDG_CONFIG_HOME"), "HOME=" + tmp_.Path() + "home",
                   "LC_ALL=C.UTF-8"};
    return RunCli(args, options);
  }
  static std::string Stored() {
    return std::filesystem::exists(UserSettingsPath()) ? test::ReadFile(UserSettingsPath()) : "<none>";
  }

  test::TTempDir tmp_;
};

// What is refused exits 2 with the message alone on stderr and stores
// nothing; what is stored, the window lists, and the command lists what the
// window stored.
TEST_F(TicketsCli, AddListRemoveRefuseAndShareWithTheWindow) {
  TCliResult r = Run({"tickets", "add", "loto6", "41", "34", "23", "12", "5", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "購入番号 1: LOTO6 01 05 12 23 34 41\n");
  r = Run({"-q", "tickets", "add", "numbers3", "１２３", "--type", "ボックス", "--from", "第100回", "--to", "200"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");

  const std::string before = Stored();
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"tickets", "add", "loto6", "1,5,12,23,34,44"}, "範囲外の数字です: 44 (LOTO6は1から43まで)\n"},
      {{"tickets", "add", "miniloto", "1,1,2,3,4"}, "数字が重複しています: 1\n"},
      {{"tickets", "add", "numbers4", "123", "--type", "box"}, "数字の数が違います: 3桁 (NUMBERS4は4桁)\n"},
      {{"tickets", "add", "numbers4", "1234", "--type", "mini"},
       "NUMBERS4にミニはありません (ストレート、ボックス、セット)\n"},
      {{"tickets", "add", "numbers3", "123"},
       "種類を指定してください (NUMBERS3: ストレート、ボックス、セット、ミニ)\n"},
      {{"tickets", "add", "loto6", "1,5,12,23,34,41", "--type", "set"}, "LOTO6に種類はありません: セット\n"},
      {{"tickets", "add", "numbers3", "000", "--type", "set"}, "同じ数字だけのセットは買えません: 000\n"},
      {{"tickets", "add", "loto6", "1,5,12,23,34,41", "--from", "20", "--to", "10"},
       "範囲の終わりが始まりより前です: 第20回から第10回\n"},
      {{"tickets", "remove", "7"}, "購入番号がありません: 7\n"},
      {{"check", "--ticket", "LOTO6:1,2,3"}, "数字の数が違います: 3個 (LOTO6は6個)\n"},
  };
  for (const auto& c : refused) {
    r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[2];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Stored(), before);
  }
  // A command line that is wrong before any ticket is read: a usage error
  // that says what to give, then the way to the help.
  for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"tickets"}, "tickets: give list, add or remove"},
           {{"tickets", "add", "loto7", "1"}, "tickets add: give numbers3, numbers4, miniloto or loto6, not loto7"},
           {{"tickets", "add", "loto6"}, "tickets add: give a game and its numbers"},
           {{"tickets", "remove", "x"}, "tickets remove: give an id tickets list shows (not x)"},
           {{"check", "loto7"}, "check: give numbers3, numbers4, miniloto or loto6, not loto7"},
           {{"check", "--format", "xml"}, "--format: give text, csv or json, not xml"}}) {
    r = Run(args);
    EXPECT_EQ(r.status, 2) << says;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    EXPECT_EQ(Stored(), before);
  }

  // Nothing to check against: the reason, and no figures.
  r = Run({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "結果ファイルがありません。取得・解析準備・解析を実行してください。\n");

  InitFolders(tmp_.Path() + "app");
  {
    TForm1 form;
    bool answered = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TTicketDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->GridTickets->rowCount(), 2);
      EXPECT_EQ(d->GridTickets->item(1, 2)->text(), QStringLiteral("123"));
      EXPECT_EQ(d->GridTickets->item(1, 4)->text(), QStringLiteral("第100回から第200回"));
      d->GridTickets->selectRow(0);
      d->BtnRemove->click();
      d->EdtNumbers->setText(QStringLiteral("1 2 3 4 5"));
      d->CmbGame->setCurrentIndex(dkMiniLoto);
      d->BtnAdd->click();
      // The command stores one meanwhile: the window's OK keeps it.
      EXPECT_EQ(Run({"tickets", "add", "loto6", "1,2,3,4,5,6"}).out, "購入番号 3: LOTO6 01 02 03 04 05 06\n");
      d->Buttons->button(QDialogButtonBox::Ok)->click();
      answered = true;
    });
    form.Tickets1->trigger();
    EXPECT_TRUE(answered);
  }
  r = Run({"tickets", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "購入番号 2: NUMBERS3 123 ボックス (第100回から第200回)\n購入番号 3: LOTO6 01 02 03 04 05 06\n"
            "購入番号 4: MINI LOTO 01 02 03 04 05\n");
  r = Run({"tickets", "remove", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "削除しました: 購入番号 2: NUMBERS3 123 ボックス (第100回から第200回)\n");
  EXPECT_EQ(Run({"tickets", "list"}).out,
            "購入番号 3: LOTO6 01 02 03 04 05 06\n購入番号 4: MINI LOTO 01 02 03 04 05\n");
}

// A settings file edited by hand: the bad entry is named, the others are
// checked and listed, and a change keeps it as written.
TEST_F(TicketsCli, AHandEditedBadEntryIsNamedAndCostsNoOther) {
  tmp_.Write("app/result/a.txt", test::Sj("LOTO6,第1回,x,2004/01/08,01,02,03,04,05,06,(7)\r\n"));
  std::filesystem::create_directories(std::filesystem::path(UserSettingsPath()).parent_path());
  const std::string bad = R"({"id": 4, "game": "loto6", "numbers": [1, 2, 3]})";
  {
    std::ofstream out(UserSettingsPath());
    out << R"({"tickets": [)" << bad << R"(, {"id": 5, "game": "loto6", "numbers": [1, 2, 3, 4, 5, 6]}]})";
  }
  TCliResult r = Run({"check", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "購入番号 4 を読めません (数字の数が違います: 3個 (LOTO6は6個))\n");
  ASSERT_EQ(Lines(r.out).size(), 2u) << r.out;
  EXPECT_EQ(Lines(r.out)[1], "5,loto6,01 02 03 04 05 06,,,,1,1,2004-01-08,1等,1,1,0,0,0,0,,,,,,0");
  r = Run({"tickets", "list"});
  EXPECT_EQ(r.out,
            "購入番号 4: 読めません (数字の数が違います: 3個 (LOTO6は6個))\n購入番号 5: LOTO6 01 02 03 04 05 06\n");
  ASSERT_EQ(Run({"tickets", "remove", "5"}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(Stored())["tickets"], nlohmann::json::parse("[" + bad + "]"));

  // A file that is no settings at all is named, and left as it is.
  std::ofstream(UserSettingsPath()) << "[1, 2";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"tickets", "add", "loto6", "1,2,3,4,5,6"}, std::vector<std::string>{"check"}}) {
    r = Run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err.rfind("設定ファイル " + UserSettingsPath() + " を読めません", 0), 0u) << r.err;
    EXPECT_EQ(Stored(), "[1, 2");
  }
}

// Every tier of every game, from the rules: the command's table says what
// each ticket won, and its text and JSON say the same.
TEST_F(TicketsCli, CheckSaysWhatEachTicketWonByTheRules) {
  tmp_.Write("app/result/loto60001.txt",
             test::Sj("LOTO6,第1回,x,2004/01/01,01,05,12,23,34,41,(2)\r\n"      // 1等
                      "LOTO6,第2回,x,2004/01/08,01,05,12,23,34,40,(41)\r\n"     // 2等
                      "LOTO6,第3回,x,2004/01/15,01,05,12,23,34,40,(2)\r\n"      // 3等
                      "LOTO6,第4回,x,2004/01/22,01,05,12,23,30,40,(41)\r\n"     // 4等: the bonus no help
                      "LOTO6,第5回,x,2004/01/29,01,05,12,20,30,40,(41)\r\n"     // 5等
                      "LOTO6,第6回,x,2004/02/05,01,05,13,20,30,40,(41)\r\n"));  // はずれ
  tmp_.Write("app/result/loto0001.txt",
             test::Sj("MINI_LOTO,第1回,x,2004/01/06,03,07,15,22,30,(1)\r\n"      // 1等
                      "MINI_LOTO,第2回,x,2004/01/13,03,07,15,22,31,(30)\r\n"     // 2等
                      "MINI_LOTO,第3回,x,2004/01/20,03,07,15,22,31,(1)\r\n"      // 3等
                      "MINI_LOTO,第4回,x,2004/01/27,03,07,15,21,31,(22)\r\n"     // 4等
                      "MINI_LOTO,第5回,x,2004/02/03,03,07,14,21,31,(22)\r\n"));  // はずれ
  tmp_.Write("app/result/num0001.txt",
             test::Sj("NUM3,第1回,x,2004/01/05,123\r\nNUM3,第2回,x,2004/01/06,321\r\nNUM3,第3回,x,2004/01/07,112\r\n"
                      "NUM3,第4回,x,2004/01/08,121\r\nNUM3,第5回,x,2004/01/09,923\r\n"
                      "NUM4,第1回,x,2004/01/05,1234\r\nNUM4,第2回,x,2004/01/06,4321\r\n"
                      "NUM4,第3回,x,2004/01/07,1122\r\n"));
  for (const std::vector<std::string>& add : std::vector<std::vector<std::string>>{
           {"loto6", "1,5,12,23,34,41"},
           {"miniloto", "3,7,15,22,30"},
           {"numbers3", "123", "--type", "straight"},
           {"numbers3", "123", "--type", "box"},
           {"numbers3", "123", "--type", "set"},
           {"numbers3", "112", "--type", "box"},
           {"numbers3", "112", "--type", "set"},
           {"numbers3", "23", "--type", "mini"},
           {"numbers4", "1234", "--type", "set"},
           {"numbers4", "2211", "--type", "box"},
           {"loto6", "1,5,12,23,34,40", "--from", "3", "--to", "4"},
       }) {
    std::vector<std::string> args = {"-q", "tickets", "add"};
    args.insert(args.end(), add.begin(), add.end());
    ASSERT_EQ(Run(args).status, 0) << add[1];
  }

  const TCliResult csv = Run({"check", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  const std::string header =
      "ticket,game,numbers,type,from,to,draws,newest,newest_date,newest_result,wins,first,second,third,fourth,fifth,"
      "straight,box,set_straight,set_box,mini,conflicts";
  EXPECT_EQ(Lines(csv.out), (TLines{header, "1,loto6,01 05 12 23 34 41,,,,6,6,2004-02-05,はずれ,5,1,1,1,1,1,,,,,,0",
                                    "2,miniloto,03 07 15 22 30,,,,5,5,2004-02-03,はずれ,4,1,1,1,1,,,,,,,0",
                                    "3,numbers3,123,straight,,,5,5,2004-01-09,はずれ,1,,,,,,1,,,,,0",
                                    "4,numbers3,123,box,,,5,5,2004-01-09,はずれ,2,,,,,,,2,,,,0",
                                    "5,numbers3,123,set,,,5,5,2004-01-09,はずれ,2,,,,,,,,1,1,,0",
                                    "6,numbers3,112,box,,,5,5,2004-01-09,はずれ,2,,,,,,,2,,,,0",
                                    "7,numbers3,112,set,,,5,5,2004-01-09,はずれ,2,,,,,,,,1,1,,0",
                                    "8,numbers3,23,mini,,,5,5,2004-01-09,ミニ,2,,,,,,,,,,2,0",
                                    "9,numbers4,1234,set,,,3,3,2004-01-07,はずれ,2,,,,,,,,1,1,,0",
                                    "10,numbers4,2211,box,,,3,3,2004-01-07,ボックス,1,,,,,,,1,,,,0",
                                    "11,loto6,01 05 12 23 34 40,,3,4,2,4,2004-01-22,3等,2,1,0,1,0,0,,,,,,0"}));

  // One game, as text: each draw won, newest first.
  const TCliResult text = Run({"check", "miniloto"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(Lines(text.out),
            (TLines{"購入番号 2: MINI LOTO 03 07 15 22 30", "  最新 第5回 2004/02/03: はずれ",
                    "  抽せん 5回、当せん 4回: 1等 1回、2等 1回、3等 1回、4等 1回",
                    "  第4回 2004/01/27  03 07 15 21 31 (22)  4等", "  第3回 2004/01/20  03 07 15 22 31 (01)  3等",
                    "  第2回 2004/01/13  03 07 15 22 31 (30)  2等", "  第1回 2004/01/06  03 07 15 22 30 (01)  1等"}));

  // A ticket given on the command line, as JSON.
  const TCliResult json = Run({"check", "--ticket", "NUMBERS3:321:セット", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc["tickets"].size(), 1u);
  const nlohmann::json& t = doc["tickets"][0];
  EXPECT_TRUE(t["id"].is_null());
  EXPECT_EQ(t["game"], "numbers3");
  EXPECT_EQ(t["type"], "set");
  EXPECT_EQ(t["wins"], nlohmann::json::parse(R"({"set_straight": 1, "set_box": 1})"));
  EXPECT_EQ(t["newest"],
            nlohmann::json::parse(R"({"number": 5, "date": "2004-01-09", "result": "はずれ", "conflict": false})"));
  EXPECT_EQ(t["hits"], nlohmann::json::parse(R"([
    {"number": 1, "date": "2004-01-05", "numbers": "123", "result": "セット・ボックス", "conflict": false},
    {"number": 2, "date": "2004-01-06", "numbers": "321", "result": "セット・ストレート", "conflict": false}])"));
}

// What analyze (and update) print after the new draws: the stored
// tickets' wins among them, and nothing once they are no longer new.
TEST_F(TicketsCli, AnalyzeSaysWhatTheNewDrawsWon) {
  // LOTO6 draws 1 and 2 as a page cleaned one cell to a line: draw n is
  // n to n + 5 and the bonus n + 6.
  std::string page;
  for (int n = 1; n <= 2; ++n) {
    page += test::Sj("第" + std::to_string(n) + "回") + "\r\n2004/1/" + std::to_string(7 * n) + "\r\n";
    for (int v = 0; v < 7; ++v) page += std::to_string(n + v) + "\r\n";
  }
  tmp_.Write("app/dat/loto60001.html", page);
  ASSERT_EQ(Run({"-q", "tickets", "add", "loto6", "1,2,3,4,5,6"}).status, 0);
  ASSERT_EQ(Run({"-q", "tickets", "add", "loto6", "2,3,4,5,6,7"}).status, 0);
  ASSERT_EQ(Run({"-q", "tickets", "add", "numbers3", "123", "--type", "box"}).status, 0);
  ASSERT_EQ(Run({"-q", "prepare"}).status, 0);

  TCliResult r = Run({"analyze"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (TLines{"新しい抽せん: LOTO6 2件 (第1回 2004/01/07 ～ 第2回 2004/01/14)",
                                  "LOTO6 第1回: 1等 (購入番号 1)", "LOTO6 第1回: 2等 (購入番号 2)",
                                  "LOTO6 第2回: 3等 (購入番号 1)", "LOTO6 第2回: 1等 (購入番号 2)"}));
  r = Run({"analyze"});
  EXPECT_EQ(r.out, "新しい抽せん: なし\n");
  std::filesystem::remove_all(tmp_.Path() + "app/result");
  EXPECT_EQ(Run({"analyze", "-q"}).out, "");
}

}  // namespace
}  // namespace numloto
