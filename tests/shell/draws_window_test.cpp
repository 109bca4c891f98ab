// The tab "抽せん結果" and ファイル → すべて更新 through the real window: the
// list read by itself on a thread of its own, searched and sorted; the four
// runs in a row against a loopback server, what they brought, and where
// they stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "history/draw_list.h"
#include "run/folders.h"
#include "shell/draws_view.h"
#include "shell/main_window.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/window_support.h"

namespace numloto {
namespace {

using namespace std::chrono_literals;
using test::MemoMessages;
using test::Server;
using test::Sj;
using TLines = std::vector<std::string>;

// LOTO6 draws 1 to `count`, four a month from 2004/01/01, as a past-data
// page whose cells are already one to a line.
std::string Loto6Page(int count) {
  std::string page;
  for (int n = 1; n <= count; ++n) {
    const std::string day = std::to_string(1 + 7 * ((n - 1) % 4));
    page += Sj("第" + std::to_string(n) + "回") + "\r\n2004/" + std::to_string(1 + (n - 1) / 4) + "/" + day + "\r\n";
    for (int v = 0; v < 7; ++v) page += std::to_string(n + v) + "\r\n";
  }
  return page;
}

// Each row of a list as shown, its cells joined by "|".
TLines Shown(const QTableView* grid) {
  TLines rows;
  const QAbstractItemModel& model = *grid->model();
  for (int row = 0; row < model.rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column) cells << model.index(row, column).data().toString();
    rows.push_back(cells.join(QLatin1Char('|')).toStdString());
  }
  return rows;
}

// Types `text` into `edit` key by key, as an input method hands over
// characters that have no key of their own.
void Type(QWidget* edit, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
}

// The draw numbers of a list as shown, top to bottom.
std::vector<std::int64_t> Numbers(const TDrawsView& view, TDrawKind kind) {
  std::vector<std::int64_t> numbers;
  const TDrawListModel& model = *view.Model(kind);
  for (int row = 0; row < model.rowCount(); ++row) numbers.push_back(model.DrawAt(row).Number);
  return numbers;
}

class DrawsWindowTest : public ::testing::Test {
 protected:
  DrawsWindowTest() {
    Server().Reset();
    InitFolders(dir_.Path());
    form_ = std::make_unique<TForm1>();
    form_->LblUrlNum->setText(QString::fromStdString(Server().Url("/numbers/numtop01.html")));
    form_->LblUrlLoto->setText(QString::fromStdString(Server().Url("/miniloto/lototop01.html")));
  }

  TDrawsView& List() { return *form_->TabSheet7; }

  // A site with no NUMBERS page and one LOTO6 page.
  static void ServeLoto6(int draws) {
    Server().Set("/numbers/numtop01.html", {.bodies = {"no links\r\n"}});
    Server().Set("/miniloto/lototop01.html", {.bodies = {"<a href=\"loto60001.html\">LOTO6</a>\r\n"}});
    Server().Set("/miniloto/loto60001.html", {.bodies = {Loto6Page(draws)}});
  }

  // ファイル → すべて更新, with `during` called whenever the window takes
  // its events during a run.
  void UpdateAll(const std::function<void()>& during = [] {}) {
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (form_->Pump().Running()) during();
    });
    timer.start();
    form_->UpdateAll1->trigger();
    timer.stop();
  }

  test::TTempDir dir_;
  test::TErrorBoxes boxes_;
  std::vector<std::string>& errors_ = boxes_.texts;
  std::unique_ptr<TForm1> form_;
};

// The first show starts the read and returns; the list follows once read.
// With no result files the tab says so instead.
TEST_F(DrawsWindowTest, TheFirstShowReadsResultWithoutWaitingForIt) {
  dir_.Write("result/loto60001.txt", Sj("LOTO6,第1回,2004/1/8,2004/01/08,01,02,03,04,05,06,07\r\n"
                                        "LOTO6,第2回,2004/1/15,2004/01/15,43,02,13,24,35,06,(17)\r\n"));
  dir_.Write("result/num0001.txt", Sj("NUM3,第10回,2003.02.03,2003/02/03,123\r\n"));
  form_->show();
  QSignalSpy loaded(&List(), &TDrawsView::Loaded);

  form_->PageMain->setCurrentWidget(form_->TabSheet7);
  EXPECT_TRUE(List().Loading());
  EXPECT_EQ(List().LblDrawsLatest[dkLoto6]->text(), QStringLiteral("読み込み中…"));
  ASSERT_TRUE(loaded.wait(10000));

  EXPECT_FALSE(List().Loading());
  EXPECT_EQ(List().LblDrawsLatest[dkLoto6]->text(), QStringLiteral("最新 第2回 2004/01/15 02 06 13 24 35 43 (17)"));
  EXPECT_EQ(Shown(List().GridDraws[dkLoto6]),
            (TLines{"第2回|2004/01/15|02 06 13 24 35 43|17", "第1回|2004/01/08|01 02 03 04 05 06|07"}));
  EXPECT_EQ(List().LblDrawsLatest[dkNumbers3]->text(), QStringLiteral("最新 第10回 2003/02/03 1 2 3"));
  EXPECT_EQ(List().LblDrawsLatest[dkMiniLoto]->text(), QStringLiteral("抽せんがありません"));
  EXPECT_GT(List().LblDrawsLatest[dkLoto6]->font().pixelSize(), form_->font().pixelSize());
  // Shown again, it does not read again; Execute does.
  form_->PageMain->setCurrentIndex(0);
  form_->PageMain->setCurrentWidget(form_->TabSheet7);
  EXPECT_FALSE(List().Loading());
  std::filesystem::remove_all(ResultDir);
  form_->BitBtn1Click();
  EXPECT_EQ(loaded.count(), 2);
  EXPECT_TRUE(errors_.empty());
  for (TDrawKind kind : AllDrawKinds) {
    EXPECT_EQ(List().LblDrawsLatest[kind]->text().toStdString(),
              "結果ファイルがありません。取得・解析準備・解析を実行してください。");
    EXPECT_FALSE(List().GridDraws[kind]->isVisible());
    EXPECT_EQ(List().GridDraws[kind]->model()->rowCount(), 0);
  }
}

// Typed into the search, a draw number or a date narrows the list; a click
// on a column's header sorts by it, both ways.
TEST_F(DrawsWindowTest, TheListIsSearchedAndSortedInTheWindow) {
  dir_.Write("result/loto60001.txt", Sj("LOTO6,第101回,x,2004/01/08,1,2,3,4,5,6,7\r\n"
                                        "LOTO6,第102回,x,2004/01/15,1,2,3,4,5,9,8\r\n"
                                        "LOTO6,第103回,x,2004/01/22,10,20,30,40,41,43,7\r\n"
                                        "LOTO6,第104回,x,2004/02/01,1,2,3,4,5,6,9\r\n"
                                        "LOTO6,第105回,x,2005/01/07,2,3,4,5,6,7,1\r\n"));
  form_->show();
  form_->PageMain->setCurrentWidget(form_->TabSheet7);
  form_->BitBtn1Click();
  List().PageDraws->setCurrentIndex(dkLoto6);
  QLineEdit* find = List().EdtDrawsFind[dkLoto6];
  QTableView* grid = List().GridDraws[dkLoto6];
  using N = std::vector<std::int64_t>;
  EXPECT_EQ(Numbers(List(), dkLoto6), (N{105, 104, 103, 102, 101}));
  EXPECT_EQ(List().LblDrawsCount[dkLoto6]->text(), QStringLiteral("5件"));

  struct TSearch {
    const char* typed;
    N listed;
  };
  for (const TSearch& s : {TSearch{"2004/1", {103, 102, 101}}, TSearch{"第104回", {104}}, TSearch{"２００５年", {105}},
                           TSearch{"106", {}}, TSearch{"2004/13", {}}, TSearch{"", {105, 104, 103, 102, 101}}}) {
    SCOPED_TRACE(s.typed);
    find->clear();
    Type(find, QString::fromUtf8(s.typed));
    EXPECT_EQ(Numbers(List(), dkLoto6), s.listed);
    EXPECT_EQ(List().LblDrawsCount[dkLoto6]->text().toStdString(),
              s.listed.size() == 5 ? "5件" : std::to_string(s.listed.size()) + "件 / 5件");
  }

  // Each header clicked twice: the order the header shows is the order listed.
  QHeaderView* header = grid->horizontalHeader();
  const std::vector<std::pair<N, N>> orders = {
      {{101, 102, 103, 104, 105}, {105, 104, 103, 102, 101}},  // 回
      {{101, 102, 103, 104, 105}, {105, 104, 103, 102, 101}},  // 抽せん日
      {{101, 104, 102, 105, 103}, {103, 105, 102, 104, 101}},  // 本数字
      {{105, 101, 103, 102, 104}, {104, 102, 103, 101, 105}},  // ボーナス数字
  };
  for (int column = 3; column >= 0; --column) {
    for (int click = 0; click < 2; ++click) {
      SCOPED_TRACE(testing::Message() << "column " << column << " click " << click);
      QTest::mouseClick(
          header->viewport(), Qt::LeftButton, {},
          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
      ASSERT_EQ(header->sortIndicatorSection(), column);
      const auto& [ascending, descending] = orders[static_cast<std::size_t>(column)];
      EXPECT_EQ(Numbers(List(), dkLoto6), header->sortIndicatorOrder() == Qt::AscendingOrder ? ascending : descending);
    }
  }
  // The search keeps to the order, and the order to the search.
  QTest::keyClicks(find, QStringLiteral("2004/01"));
  EXPECT_EQ(Numbers(List(), dkLoto6),
            header->sortIndicatorOrder() == Qt::AscendingOrder ? (N{101, 102, 103}) : (N{103, 102, 101}));
  EXPECT_TRUE(errors_.empty());
}

// Two evenings of すべて更新 (the second started by its shortcut): the
// first brings every draw, the second one; a third, nothing. The analysis
// log and the status panel say so, and the list follows without Execute.
TEST_F(DrawsWindowTest, UpdateAllSaysWhatEachUpdateBrought) {
  form_->show();
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  form_->PageMain->setCurrentWidget(form_->TabSheet7);
  QSignalSpy loaded(&List(), &TDrawsView::Loaded);
  ASSERT_TRUE(loaded.wait(10000));
  ASSERT_EQ(List().Model(dkLoto6)->rowCount(), 0);

  struct TEvening {
    int draws;
    const char* said;
  };
  int evening = 0;
  for (const TEvening& e :
       {TEvening{2, "新しい抽せん: LOTO6 2件 (第1回 2004/01/01 ～ 第2回 2004/01/08)"},
        TEvening{3, "新しい抽せん: LOTO6 1件 (第3回 2004/01/15)"}, TEvening{3, "新しい抽せん: なし"}}) {
    SCOPED_TRACE(e.said);
    ServeLoto6(e.draws);
    if (evening++ == 1) {
      QTest::keyClick(form_.get(), Qt::Key_F5);
    } else {
      UpdateAll();
    }
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    // Each run logged to its own tab, the analysis last.
    EXPECT_EQ(MemoMessages(form_->MemNumbers).back(), "データページ取得完了");
    EXPECT_EQ(MemoMessages(form_->MemLoto).back(), "データページ取得完了");
    EXPECT_EQ(MemoMessages(form_->MemPre).back(), "解析前準備完了");
    const TLines analysis = MemoMessages(form_->MemMain);
    ASSERT_GE(analysis.size(), 2u);
    EXPECT_EQ(analysis[analysis.size() - 2], "解析完了");
    EXPECT_EQ(analysis.back(), e.said);
    EXPECT_EQ(form_->StatusPanel1->text().toStdString(), std::string("解析完了、") + e.said);
    EXPECT_EQ(form_->PageMain->currentWidget(), form_->TabSheet5);
    EXPECT_EQ(List().Model(dkLoto6)->rowCount(), e.draws);
    EXPECT_FALSE(List().Loading());
  }
  EXPECT_EQ(List().LblDrawsLatest[dkLoto6]->text(), QStringLiteral("最新 第3回 2004/01/15 03 04 05 06 07 08 (09)"));
  const TLines numbers = MemoMessages(form_->MemNumbers);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), "取得開始: " + Server().Url("/numbers/numtop01.html")), 3)
      << "three NUMBERS acquisitions, one box";
}

// A run that ends in an error ends the update there: the runs after it do
// not start.
TEST_F(DrawsWindowTest, UpdateAllStopsAtTheFirstRunThatEndsInAnError) {
  struct TCase {
    const char* blocked;  // a file where this folder should be
    QWidget* stoppedOn;
    QPlainTextEdit* failedLog;
    std::vector<QPlainTextEdit*> notRun;
  };
  for (const TCase& c :
       {TCase{"dat", form_->TabSheet3, form_->MemNumbers, {form_->MemLoto, form_->MemPre, form_->MemMain}},
        TCase{"work", form_->TabSheet4, form_->MemPre, {form_->MemMain}}}) {
    SCOPED_TRACE(c.blocked);
    std::filesystem::remove_all(dir_.Path());
    dir_.Write(c.blocked, "a file where the folder should be");
    for (QPlainTextEdit* memo : {form_->MemNumbers, form_->MemLoto, form_->MemPre, form_->MemMain}) memo->clear();
    errors_.clear();
    Server().Reset();
    ServeLoto6(1);

    UpdateAll();

    ASSERT_EQ(errors_.size(), 1u);
    // The box's text without its closing ".", then the system's reason.
    std::string box = errors_[0];
    if (!box.empty() && box.back() == '.') box.pop_back();
    EXPECT_EQ(MemoMessages(c.failedLog).back(), "エラー: " + box + " (Not a directory)");
    EXPECT_EQ(form_->PageMain->currentWidget(), c.stoppedOn);
    for (QPlainTextEdit* memo : c.notRun)
      EXPECT_TRUE(memo->toPlainText().isEmpty()) << memo->objectName().toStdString();
    const bool lotoAsked = Server().RequestedPaths().size() > 1;
    EXPECT_EQ(lotoAsked, c.stoppedOn != form_->TabSheet3);
  }
}

// Escape, or a click on 中止, stops the acquisition in progress and the
// update with it.
TEST_F(DrawsWindowTest, UpdateAllIsCancelledByEscapeOrByTheButton) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "中止");
    for (QPlainTextEdit* memo : {form_->MemNumbers, form_->MemLoto, form_->MemPre, form_->MemMain}) memo->clear();
    Server().Reset();
    ServeLoto6(1);
    Server().Set("/numbers/numtop01.html",
                 {.bodies = {std::string(4000, 'x')}, .announced = 4000, .cutAfter = 100, .hold = 1min});
    form_->show();
    // A click sooner would be taken for the second half of a double-click.
    const auto late = std::chrono::steady_clock::now() + std::chrono::milliseconds(QApplication::doubleClickInterval());
    bool sent = false;

    UpdateAll([&] {
      if (sent || std::chrono::steady_clock::now() < late || MemoMessages(form_->MemNumbers).empty()) return;
      sent = true;
      if (escape) {
        QTest::keyClick(form_->MemNumbers, Qt::Key_Escape);
      } else {
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
      }
    });

    ASSERT_TRUE(sent);
    EXPECT_EQ(MemoMessages(form_->MemNumbers).back(), "取得失敗: 中止");
    for (QPlainTextEdit* memo : {form_->MemLoto, form_->MemPre, form_->MemMain})
      EXPECT_TRUE(memo->toPlainText().isEmpty()) << memo->objectName().toStdString();
    EXPECT_EQ(Server().RequestedPaths(), std::vector<std::string>{"/numbers/numtop01.html"});
    EXPECT_EQ(form_->BitBtn1->text(), QStringLiteral("実行"));
    EXPECT_TRUE(errors_.empty());
  }
}

}  // namespace
}  // namespace numloto
