// The player's tickets in the real window: 設定 → "購入番号..." refuses what
// is no ticket and stores what OK leaves, and the tab 当せん確認 shows each
// ticket against result files written here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "history/ticket_store.h"
#include "run/folders.h"
#include "settings/user_settings.h"
#include "shell/check_view.h"
#include "shell/draws_view.h"
#include "shell/main_window.h"
#include "shell/ticket_dialog.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"
#include "support/window_support.h"

namespace numloto {
namespace {

using test::TTempDir;

class Tickets : public ::testing::Test {
 protected:
  // InitFolders runs in the constructor body, after dir_ is built, so every test starts with
  // folders and a settings path inside a fresh empty temp directory; that is why the first test
  // can expect no settings file after Cancel.
  Tickets() { InitFolders(dir_.Path()); }

  // Opens 設定 → "購入番号..." and hands its dialog to `answer` once it shows.
  static void AnswerTicketDialog(TForm1& form, const std::function<void(TTicketDialog&)>& answer) {
    // Set only by the timer lambda, so it stays false if the dialog never became the active modal
    // widget or an assertion inside the lambda returned early.
    bool answered = false;
    // trigger() opens the dialog modally and does not return until it closes; this zero-delay
    // timer fires inside the dialog's own event loop, which is why the reference captures stay
    // valid and activeModalWidget finds the dialog.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TTicketDialog*>(QApplication::activeModalWidget());
      // An ASSERT here leaves only the lambda, not the test, and `answered` then stays false for
      // the check after trigger().
      ASSERT_NE(dialog, nullptr);
      answer(*dialog);
      answered = true;
      // If `answer` did not close the dialog with OK or Cancel, reject it so trigger() returns and
      // the test cannot hang on an open modal.
      if (dialog->isVisible()) dialog->reject();
    });
    form.Tickets1->trigger();
    EXPECT_TRUE(answered);
  }

  // The game is set before the type because the type combo's items depend on the game; an empty
  // type leaves the combo as the game change left it, and empty range texts leave the fields
  // cleared.
  static void Fill(TTicketDialog& d, TDrawKind kind, const QString& numbers, const QString& type = {},
                   const QString& from = {}, const QString& to = {}) {
    d.CmbGame->setCurrentIndex(kind);
    Type(d.EdtNumbers, numbers);
    if (!type.isEmpty()) d.CmbType->setCurrentText(type);
    Type(d.EdtFrom, from);
    Type(d.EdtTo, to);
  }
  // Typed as keys where the test's keyboard has them, otherwise as an
  // input method would put them in.
  static void Type(QLineEdit* edit, const QString& text) {
    // Clearing first means no text left over from an earlier Fill or selected entry mixes with the
    // new input.
    edit->clear();
    bool ascii = true;
    // "110" is all ASCII and typed key by key; "第120回" has non-ASCII characters and is inserted
    // whole; an empty text counts as ASCII and types nothing.
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(edit, text);
    } else {
      edit->insert(text);
    }
  }
  static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Reads every row's text in one column; a row without an item in that column would be
  // dereferenced as null.
  static std::vector<std::string> Column(const QTableWidget* grid, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < grid->rowCount(); ++row) cells.push_back(grid->item(row, column)->text().toStdString());
    return cells;
  }

  // Returns the settings file raw, so a test can compare the JSON as written, fields and all; a
  // missing file gives an empty string.
  static std::string StoredText() {
    std::ifstream in(UserSettingsPath());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TTempDir dir_;
};

// Each kind of bad input is refused with its message in the dialog and adds
// or changes nothing; good input is listed; only OK stores the list.
TEST_F(Tickets, TheDialogRefusesBadInputAndOnlyOkStores) {
  TForm1 form;
  form.show();
  AnswerTicketDialog(form, [](TTicketDialog& d) {
    // The temp dir is new, so no tickets are stored yet.
    EXPECT_EQ(d.GridTickets->rowCount(), 0);
    struct TBad {
      TDrawKind kind;
      const char* numbers;
      const char* type;
      const char* from;
      const char* to;
      const char* message;
    };
    // Each row breaks exactly one rule, and the message must match the dialog's text in full.
    const TBad bad[] = {
        {dkLoto6, "1,5,12,23,34,44", "", "", "", "範囲外の数字です: 44 (LOTO6は1から43まで)"},
        {dkLoto6, "1 5 12 23 34 34", "", "", "", "数字が重複しています: 34"},
        {dkMiniLoto, "1,2,3,4", "", "", "", "数字の数が違います: 4個 (MINI LOTOは5個)"},
        {dkNumbers3, "777", "ボックス", "", "", "同じ数字だけのボックスは買えません: 777"},
        {dkNumbers4, "12x4", "ストレート", "", "", "数字ではありません: x"},
        {dkLoto6, "1,5,12,23,34,41", "", "第120回", "110", "範囲の終わりが始まりより前です: 第120回から第110回"},
        {dkLoto6, "1,5,12,23,34,41", "", "abc", "", "開始の回が正しくありません: abc (1から999999999まで)"},
    };
    // Fill clears the number and range fields for every row, so one refused row's text cannot
    // reach the next.
    for (const TBad& b : bad) {
      Fill(d, b.kind, QString::fromUtf8(b.numbers), QString::fromUtf8(b.type), QString::fromUtf8(b.from),
           QString::fromUtf8(b.to));
      Click(d.BtnAdd);
      // Streaming the numbers names the failing row in the test output.
      EXPECT_TRUE(d.LblTicketError->isVisible()) << b.numbers;
      EXPECT_EQ(d.LblTicketError->text().toStdString(), b.message);
      EXPECT_EQ(d.GridTickets->rowCount(), 0);
    }
    // The game's types only: ミニ for NUMBERS3 alone, none for LOTO.
    d.CmbGame->setCurrentIndex(dkNumbers4);
    EXPECT_EQ(d.CmbType->findText(QStringLiteral("ミニ")), -1);
    d.CmbGame->setCurrentIndex(dkNumbers3);
    EXPECT_NE(d.CmbType->findText(QStringLiteral("ミニ")), -1);
    d.CmbGame->setCurrentIndex(dkLoto6);
    // The LOTO games have no ticket types, so the combo is turned off rather than left empty.
    EXPECT_FALSE(d.CmbType->isEnabled());

    // Space-separated and out of order; row 0 of the grid shows the numbers sorted and zero-padded
    // as "01 05 12 23 34 41".
    Fill(d, dkLoto6, QStringLiteral("41 34 23 12 5 1"));
    Click(d.BtnAdd);
    EXPECT_FALSE(d.LblTicketError->isVisible());
    // Only a start draw is given, so the range column shows an open range, "第100回から"; the LOTO6
    // entry with no range shows "すべて".
    Fill(d, dkNumbers3, QStringLiteral("123"), QStringLiteral("セット"), QStringLiteral("100"));
    Click(d.BtnAdd);
    EXPECT_EQ(Column(d.GridTickets, 2), (std::vector<std::string>{"01 05 12 23 34 41", "123"}));
    EXPECT_EQ(Column(d.GridTickets, 4), (std::vector<std::string>{"すべて", "第100回から"}));
    // Cancel throws the list away, so the settings file is never created.
    Click(d.Buttons->button(QDialogButtonBox::Cancel));
  });
  EXPECT_FALSE(std::filesystem::exists(UserSettingsPath()));

  AnswerTicketDialog(form, [](TTicketDialog& d) {
    Fill(d, dkLoto6, QStringLiteral("1,5,12,23,34,41"));
    Click(d.BtnAdd);
    Fill(d, dkNumbers3, QStringLiteral("123"), QStringLiteral("セット"), QStringLiteral("100"));
    Click(d.BtnAdd);
    Fill(d, dkMiniLoto, QStringLiteral("1 2 3 4 5"));
    Click(d.BtnAdd);
    // The selected entry fills the fields; a change to a bad ticket is refused.
    d.GridTickets->selectRow(1);
    EXPECT_EQ(d.EdtNumbers->text(), QStringLiteral("123"));
    EXPECT_EQ(d.CmbType->currentText(), QStringLiteral("セット"));
    EXPECT_EQ(d.EdtFrom->text(), QStringLiteral("100"));
    // ミニ needs two digits, so "1" is refused and row 1 keeps セット; "23" is then accepted and
    // replaces the numbers and type together.
    d.CmbType->setCurrentText(QStringLiteral("ミニ"));
    d.EdtNumbers->setText(QStringLiteral("1"));
    Click(d.BtnChange);
    EXPECT_EQ(d.LblTicketError->text(), QStringLiteral("数字の数が違います: 1桁 (NUMBERS3のミニは2桁)"));
    EXPECT_EQ(Column(d.GridTickets, 3)[1], "セット");
    d.EdtNumbers->setText(QStringLiteral("23"));
    Click(d.BtnChange);
    EXPECT_EQ(Column(d.GridTickets, 2)[1], "23");
    EXPECT_EQ(Column(d.GridTickets, 3)[1], "ミニ");
    // Removing the first entry leaves ids 2 and 3 unchanged; ids are not renumbered.
    d.GridTickets->selectRow(0);
    Click(d.BtnRemove);
    EXPECT_EQ(Column(d.GridTickets, 0), (std::vector<std::string>{"2", "3"}));
    Click(d.Buttons->button(QDialogButtonBox::Ok));
  });
  // OK stores the list; the changed entry keeps its start draw 100 from before the change.
  const TTicketList stored = LoadTickets(UserSettingsPath());
  ASSERT_EQ(stored.Entries.size(), 2u);
  EXPECT_EQ(TicketEntryText(stored.Entries[0]), "購入番号 2: NUMBERS3 23 ミニ (第100回から)");
  EXPECT_EQ(TicketEntryText(stored.Entries[1]), "購入番号 3: MINI LOTO 01 02 03 04 05");
}

// An entry edited by hand into no ticket is listed with its problem and
// stays stored as written unless it is removed.
TEST_F(Tickets, AHandEditedBadEntryIsNamedAndKept) {
  // The folder for the settings file may not exist yet in a fresh temp dir.
  std::filesystem::create_directories(std::filesystem::path(UserSettingsPath()).parent_path());
  // Entry 1 has 99, out of range for LOTO6, and a "note" field; entry 2 is valid.
  std::ofstream(UserSettingsPath()) << R"({"tickets": [
    {"id": 1, "game": "loto6", "numbers": [1, 2, 3, 4, 5, 99], "note": "mine"},
    {"id": 2, "game": "loto6", "numbers": [1, 2, 3, 4, 5, 6]}]})";
  TForm1 form;
  AnswerTicketDialog(form, [](TTicketDialog& d) {
    ASSERT_EQ(d.GridTickets->rowCount(), 2);
    EXPECT_EQ(d.GridTickets->item(0, 1)->text(),
              QStringLiteral("読めません: 範囲外の数字です: 99 (LOTO6は1から43まで)"));
    EXPECT_EQ(d.GridTickets->item(1, 2)->text(), QStringLiteral("01 02 03 04 05 06"));
    Fill(d, dkNumbers4, QStringLiteral("1234"), QStringLiteral("ボックス"));
    Click(d.BtnAdd);
    Click(d.Buttons->button(QDialogButtonBox::Ok));
  });
  // Read raw so the bad entry can be compared with what was written, note included; the added
  // ticket gets id 3 after ids 1 and 2.
  const nlohmann::json stored = nlohmann::json::parse(StoredText())["tickets"];
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0], nlohmann::json::parse(R"({"id": 1, "game": "loto6", "numbers": [1, 2, 3, 4, 5, 99],
                                                 "note": "mine"})"));
  EXPECT_EQ(stored[2]["id"], 3);
}

// Result files written by hand, with a conflict: the tab shows each
// ticket's newest draw and wins, and the draws of the one selected.
TEST_F(Tickets, TheCheckTabShowsEachTicketAndItsDraws) {
  // Draws 10 to 13 of LOTO6; the trailing notes give the outcome each should have for ticket
  // 1,5,12,23,34,41.
  dir_.Write("result/loto0001.txt",
             test::Sj("LOTO6,第10回,x,2004/01/08,01,05,12,23,34,40,(41)\r\n"    // 2等
                      "LOTO6,第11回,x,2004/01/15,01,05,12,20,30,40,(41)\r\n"    // 5等
                      "LOTO6,第12回,x,2004/01/22,01,05,12,23,34,41,(2)\r\n"     // 1等, but a conflict
                      "LOTO6,第13回,x,2004/01/29,02,03,04,06,07,08,(9)\r\n"));  // はずれ
  // A second file gives draw 12 with 42 where the first has 41, so draw 12 is a conflict and never
  // counted as a win.
  dir_.Write("result/loto0002.txt", test::Sj("LOTO6,第12回,x,2004/01/22,01,05,12,23,34,42,(2)\r\n"));
  dir_.Write("result/num0001.txt", test::Sj("NUM3,第5回,x,2004/01/08,123\r\nNUM3,第6回,x,2004/01/09,312\r\n"));
  TTicket loto;
  // ReadTicketText returns an empty string when the text is a valid ticket, otherwise the problem.
  ASSERT_EQ(ReadTicketText("LOTO6:1,5,12,23,34,41", loto), "");
  TTicket box;
  ASSERT_EQ(ReadTicketText("NUMBERS3:321:box", box), "");
  // Ending the box ticket at draw 5 keeps draw 6 (312) out of its check, leaving one draw and one
  // box win.
  box.To = 5;
  // Tickets are stored before the form is built, so the form loads them.
  UpdateTickets(UserSettingsPath(), [&](TTicketList& list) {
    list.Add(loto);
    list.Add(box);
  });

  TForm1 form;
  form.show();
  form.PageMain->setCurrentWidget(form.TabSheet8);
  const TCheckView& tab = *form.TabSheet8;
  ASSERT_TRUE(tab.Executed());
  // Worked: wins are 2等 and 5等 for LOTO6 plus one box, so 3; draws are LOTO6 10 to 13, with the
  // conflicting draw 12 counted once, plus NUM3 5 and 6, so 6.
  EXPECT_EQ(tab.LblChecks->text(), QStringLiteral("購入番号 2件、当せん 3回 (結果ファイルの抽せん 6回)"));
  const QAbstractItemModel& grid = *tab.GridChecks->model();
  ASSERT_EQ(grid.rowCount(), 2);
  const auto row = [&](int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < grid.columnCount(); ++c) cells.push_back(grid.index(r, c).data().toString().toStdString());
    return cells;
  };
  // Newest draw 13 lost; the ticket was checked against 4 draws with 2 wins, and the conflict is
  // listed beside the tiers.
  EXPECT_EQ(row(0), (std::vector<std::string>{"1", "LOTO6", "01 05 12 23 34 41", "", "すべて", "第13回 2004/01/29",
                                              "はずれ", "4", "2", "2等 1回、5等 1回、食い違い 1回"}));
  EXPECT_EQ(row(1), (std::vector<std::string>{"2", "NUMBERS3", "321", "ボックス", "第5回まで", "第5回 2004/01/08",
                                              "ボックス", "1", "1", "ボックス 1回"}));

  // The first ticket's draws, newest first, the conflict shown as such.
  const QAbstractItemModel& draws = *tab.GridCheckDraws->model();
  // Only draws with a win or a conflict are listed, so the lost draw 13 is absent; draw 12 shows
  // the first file's numbers with bonus (02).
  ASSERT_EQ(draws.rowCount(), 3);
  std::vector<std::string> lines;
  for (int r = 0; r < draws.rowCount(); ++r) {
    std::string line;
    for (int c = 0; c < draws.columnCount(); ++c)
      line += (c ? " | " : "") + draws.index(r, c).data().toString().toStdString();
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"第12回 | 2004/01/22 | 01 05 12 23 34 41 (02) | 食い違い",
                                             "第11回 | 2004/01/15 | 01 05 12 20 30 40 (41) | 5等",
                                             "第10回 | 2004/01/08 | 01 05 12 23 34 40 (41) | 2等"}));

  // Sorted by wins, most first; the draws follow the selection.
  tab.GridChecks->sortByColumn(TCheckModel::clWins, Qt::AscendingOrder);
  tab.GridChecks->selectRow(0);
  EXPECT_EQ(grid.index(0, 0).data().toString(), QStringLiteral("2"));
  ASSERT_EQ(draws.rowCount(), 1);
  EXPECT_EQ(draws.index(0, 0).data().toString(), QStringLiteral("第5回"));

  // A ticket added in the dialog is checked at once.
  AnswerTicketDialog(form, [](TTicketDialog& d) {
    // The new ticket is checked on OK: wins go from 3 to 4, and draws stay at 6 because no result
    // file changed.
    Fill(d, dkNumbers3, QStringLiteral("12"), QStringLiteral("ミニ"));
    Click(d.BtnAdd);
    Click(d.Buttons->button(QDialogButtonBox::Ok));
  });
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(tab.LblChecks->text(), QStringLiteral("購入番号 3件、当せん 4回 (結果ファイルの抽せん 6回)"));

  // An analysis that brings a draw: the tab checks again when it next shows.
  dir_.Write("work/loto60002.html", test::Sj("第14回\r\n2004/2/5\r\n01\r\n05\r\n12\r\n23\r\n30\r\n40\r\n41\r\n"));
  form.PageMain->setCurrentWidget(form.TabSheet5);
  form.BitBtn1Click();
  ASSERT_EQ(form.TabSheet7->History()[dkLoto6].Draws.size(), 5u);
  form.PageMain->setCurrentWidget(form.TabSheet8);
  EXPECT_EQ(tab.LblChecks->text(), QStringLiteral("購入番号 3件、当せん 5回 (結果ファイルの抽せん 7回)"));
}

// The list of draws shows the tier beside each draw a ticket won in (not
// beside a conflict), and sorts by it; a kind with no tickets has no such
// column.
TEST_F(Tickets, TheListOfDrawsShowsTheTier) {
  // The same result files as the check-tab test, conflict on draw 12 included, but only one NUM3
  // draw.
  dir_.Write("result/loto0001.txt", test::Sj("LOTO6,第10回,x,2004/01/08,01,05,12,23,34,40,(41)\r\n"
                                             "LOTO6,第11回,x,2004/01/15,01,05,12,20,30,40,(41)\r\n"
                                             "LOTO6,第12回,x,2004/01/22,01,05,12,23,34,41,(2)\r\n"
                                             "LOTO6,第13回,x,2004/01/29,02,03,04,06,07,08,(9)\r\n"));
  dir_.Write("result/loto0002.txt", test::Sj("LOTO6,第12回,x,2004/01/22,01,05,12,23,34,42,(2)\r\n"));
  dir_.Write("result/num0001.txt", test::Sj("NUM3,第5回,x,2004/01/08,123\r\n"));
  TTicket ticket;
  ASSERT_EQ(ReadTicketText("LOTO6:1,5,12,23,34,41", ticket), "");
  UpdateTickets(UserSettingsPath(), [&](TTicketList& list) { list.Add(ticket); });

  TForm1 form;
  form.show();
  form.PageMain->setCurrentWidget(form.TabSheet7);
  form.BitBtn1Click();
  const auto column = [&](TDrawKind kind, int c) {
    const QAbstractItemModel& model = *form.TabSheet7->GridDraws[kind]->model();
    std::vector<std::string> cells;
    for (int r = 0; r < model.rowCount(); ++r) cells.push_back(model.index(r, c).data().toString().toStdString());
    return cells;
  };
  TDrawListModel& loto6 = *form.TabSheet7->Model(dkLoto6);
  // LOTO6 has a ticket, so its list gains a fifth column; NUMBERS3 has none and keeps 3.
  ASSERT_EQ(loto6.columnCount(), 5);
  EXPECT_EQ(loto6.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("当せん"));
  EXPECT_EQ(column(dkLoto6, 0), (std::vector<std::string>{"第13回", "第12回", "第11回", "第10回"}));
  // Draw 12 stays blank although all six numbers match, since it is a conflict; draw 13 lost.
  EXPECT_EQ(column(dkLoto6, 4), (std::vector<std::string>{"", "", "5等 (購入番号 1)", "2等 (購入番号 1)"}));
  EXPECT_EQ(form.TabSheet7->Model(dkNumbers3)->columnCount(), 3);

  // Sorted descending on the tier text, the two winning draws come first and the blank rows
  // follow.
  form.TabSheet7->GridDraws[dkLoto6]->sortByColumn(4, Qt::DescendingOrder);
  EXPECT_EQ(column(dkLoto6, 0), (std::vector<std::string>{"第10回", "第11回", "第13回", "第12回"}));

  // A ticket of another game, added in the dialog, gives that game the column.
  AnswerTicketDialog(form, [](TTicketDialog& d) {
    Fill(d, dkNumbers3, QStringLiteral("321"), QStringLiteral("ボックス"));
    Click(d.BtnAdd);
    Click(d.Buttons->button(QDialogButtonBox::Ok));
  });
  // NUMBERS3 now has a ticket, so it gains a fourth column; draw 5, 123, is a box win for 321,
  // which is ticket id 2.
  EXPECT_EQ(column(dkNumbers3, 3), (std::vector<std::string>{"ボックス (購入番号 2)"}));
}

// With no tickets stored the tab asks for tickets; once one is stored but no result files exist it
// asks for the fetch and analysis steps instead, and lists nothing.
TEST_F(Tickets, TheCheckTabSaysWhatIsMissing) {
  TForm1 form;
  form.PageMain->setCurrentWidget(form.TabSheet8);
  EXPECT_EQ(form.TabSheet8->LblChecks->text(),
            QStringLiteral("購入番号がありません。設定 → 購入番号... で登録してください。"));
  UpdateTickets(UserSettingsPath(), [](TTicketList& list) {
    TTicket ticket;
    // The returned message is ignored; the text is a valid LOTO6 ticket.
    ReadTicketText("LOTO6:1,2,3,4,5,6", ticket);
    list.Add(ticket);
  });
  form.BitBtn1Click();
  EXPECT_EQ(form.TabSheet8->LblChecks->text(),
            QStringLiteral("結果ファイルがありません。取得・解析準備・解析を実行してください。"));
  EXPECT_EQ(form.TabSheet8->GridChecks->model()->rowCount(), 0);
}

}  // namespace
}  // namespace numloto
