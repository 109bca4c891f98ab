// Execute on "統計" through the real window: the summary, the chart and the
// sortable table of each kind, from a prepared result folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QScreen>
#include <QTableView>
#include <QTextDocument>
#include <QValueAxis>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "run/folders.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/stats_view.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"
#include "support/user_permissions.h"
#include "support/window_support.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using test::Sj;
using test::Snapshot;
using test::TTempDir;

constexpr const char* kNoResults = "結果ファイルがありません。取得・解析準備・解析を実行してください。";

std::string Rows(std::initializer_list<std::string_view> utf8Rows) {
  std::string text;
  for (auto r : utf8Rows) text += Sj(r) + "\r\n";
  return text;
}

// The chart's bar sets: label -> values.
std::map<QString, std::vector<int>> Bars(const QChartView* view) {
  std::map<QString, std::vector<int>> bars;
  const auto series = view->chart()->series();
  EXPECT_EQ(series.size(), 1);
  if (series.empty()) return bars;
  const auto* bar = qobject_cast<const QBarSeries*>(series.front());
  EXPECT_NE(bar, nullptr);
  if (!bar) return bars;
  for (const QBarSet* set : bar->barSets()) {
    std::vector<int>& values = bars[set->label()];
    for (int k = 0; k < set->count(); ++k) values.push_back(static_cast<int>(set->at(k)));
  }
  return bars;
}

// A table row as shown, cell texts joined by "|".
std::string Row(const QTableView* grid, int row) {
  QStringList cells;
  for (int c = 0; c < grid->model()->columnCount(); ++c) cells << grid->model()->index(row, c).data().toString();
  return cells.join(QLatin1Char('|')).toStdString();
}

std::string Header(const QTableView* grid) {
  QStringList cells;
  for (int c = 0; c < grid->model()->columnCount(); ++c)
    cells << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  return cells.join(QLatin1Char('|')).toStdString();
}

class StatsWindowTest : public ::testing::Test {
 protected:
  StatsWindowTest() {
    InitFolders(dir_.Path());
    form_ = std::make_unique<TForm1>();
  }

  void Execute() {
    form_->PageMain->setCurrentIndex(3);
    form_->BitBtn1Click();
    EXPECT_TRUE(errors_.empty()) << errors_.front();
  }

  TStatsView& Stats() { return *form_->TabSheet6; }

  struct TPaneView {
    QLabel* Summary;
    QChartView* Chart;
    QTableView* Grid;
  };
  std::vector<TPaneView> Panes() {
    TStatsView& v = Stats();
    return {{v.LblStatsNum3, v.ChartStatsNum3, v.GridStatsNum3},
            {v.LblStatsNum4, v.ChartStatsNum4, v.GridStatsNum4},
            {v.LblStatsMiniLoto, v.ChartStatsMiniLoto, v.GridStatsMiniLoto},
            {v.LblStatsLoto6, v.ChartStatsLoto6, v.GridStatsLoto6}};
  }

  // Every kind's pane shows `state` alone: no chart, no table, nothing in
  // either to be taken for figures.
  void ExpectStateOnly(const std::string& state) {
    for (const TPaneView& p : Panes()) {
      SCOPED_TRACE(p.Summary->objectName().toStdString());
      EXPECT_EQ(p.Summary->text().toStdString(), state);
      EXPECT_FALSE(p.Chart->isVisibleTo(p.Summary->parentWidget()));
      EXPECT_FALSE(p.Grid->isVisibleTo(p.Summary->parentWidget()));
      EXPECT_EQ(p.Grid->model()->rowCount(), 0);
      for (const auto& [label, values] : Bars(p.Chart)) EXPECT_TRUE(values.empty()) << label.toStdString();
    }
  }

  TTempDir dir_;
  test::TErrorBoxes boxes_;
  std::vector<std::string>& errors_ = boxes_.texts;
  std::unique_ptr<TForm1> form_;
};

// MINI LOTO, by hand: draws 1, 2, 4 kept (3 missing); draw 2 is in both
// files with different bonuses, the first file's kept; one row too short.
//   第1回  01 02 03 04 05  bonus 06
//   第2回  01 10 20 30 31  bonus 02
//   第4回  05 06 07 08 09  bonus 01
// NUMBERS: 第10回 123 / 1234, 第11回 127 / 4567.
void PrepareResults(const TTempDir& dir) {
  dir.Write("result/loto0001.txt", Rows({
                                       "MINI_LOTO,第1回,2005/4/5,2005/04/05,01,02,03,04,05,06",
                                       "MINI_LOTO,第2回,2005/4/12,2005/04/12,01,10,20,30,31,(02)",
                                       "MINI_LOTO,第9回,2005/6/7,2005/06/07,01,02,03",
                                   }));
  dir.Write("result/loto0002.txt", Rows({
                                       "MINI_LOTO,第2回,2005/4/12,2005/04/12,01,10,20,30,31,03",
                                       "MINI_LOTO,第4回,2005年4月26日,2005/04/26,05,06,07,08,09,01",
                                   }));
  dir.Write("result/num0001.txt", Rows({
                                      "NUM3,第10回,2003.02.03,2003/02/03,123",
                                      "NUM4,第10回,2003.02.03,2003/02/03,1234",
                                      "NUM3,第11回,2003.02.04,2003/02/04,127",
                                      "NUM4,第11回,2003.02.04,2003/02/04,4567",
                                  }));
  dir.Write("result/lt6-h0001.txt", "");
  dir.Write("result/memo.txt", Rows({"メモ"}));
}

TEST_F(StatsWindowTest, ExecuteFillsSummaryChartAndTableOfEachKind) {
  PrepareResults(dir_);
  const auto before = Snapshot(dir_.Path());
  Stats().PageStats->setCurrentIndex(dkMiniLoto);

  Execute();

  EXPECT_EQ(Stats().LblStatsMiniLoto->text().toStdString(),
            "抽せん 3回分: 第1回 (2005/04/05) ～ 第4回 (2005/04/26)　欠番: 1 (第3回)　読めない行: 1"
            "　食い違い: 1 (第2回)　種類のない行: 1");
  EXPECT_EQ(Stats().LblStatsMiniLoto->toolTip().toStdString(), "読めない行: loto0001.txt 3行目");
  EXPECT_EQ(Stats().LblStatsNum3->text().toStdString(),
            "抽せん 2回分: 第10回 (2003/02/03) ～ 第11回 (2003/02/04)　欠番: なし　読めない行: 0　食い違い: なし"
            "　種類のない行: 1");
  EXPECT_EQ(Stats().LblStatsLoto6->text().toStdString(),
            "抽せん 0回分　欠番: なし　読めない行: 0　食い違い: なし　種類のない行: 1");

  // MINI LOTO chart: main numbers and bonus, numbers 1 to 31.
  auto bars = Bars(Stats().ChartStatsMiniLoto);
  ASSERT_EQ(bars.size(), 2u);
  std::vector<int> main(31, 0), bonus(31, 0);
  for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 1u, 10u, 20u, 30u, 31u, 5u, 6u, 7u, 8u, 9u}) ++main[n - 1];
  for (std::size_t n : {6u, 2u, 1u}) ++bonus[n - 1];
  EXPECT_EQ(bars[QStringLiteral("本数字")], main);
  EXPECT_EQ(bars[QStringLiteral("ボーナス数字")], bonus);

  // Its table, by number, then by times drawn (most first, ties by number).
  QTableView* grid = Stats().GridStatsMiniLoto;
  EXPECT_EQ(Header(grid), "数字|出現回数|ボーナス|出現率|未出現回数");
  ASSERT_EQ(grid->model()->rowCount(), 31);
  EXPECT_EQ(Row(grid, 0), "01|2|1|66.7%|1");
  EXPECT_EQ(Row(grid, 1), "02|1|1|33.3%|2");
  EXPECT_EQ(Row(grid, 4), "05|2|0|66.7%|0");
  EXPECT_EQ(Row(grid, 10), "11|0|0|0.0%|3");
  EXPECT_EQ(Row(grid, 30), "31|1|0|33.3%|1");
  grid->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
  EXPECT_EQ(Row(grid, 0), "01|2|1|66.7%|1");
  EXPECT_EQ(Row(grid, 1), "05|2|0|66.7%|0");
  EXPECT_EQ(Row(grid, 2), "02|1|1|33.3%|2");
  grid->horizontalHeader()->setSortIndicator(4, Qt::DescendingOrder);
  EXPECT_EQ(Row(grid, 0), "11|0|0|0.0%|3");  // never drawn: all three draws
  grid->horizontalHeader()->setSortIndicator(3, Qt::AscendingOrder);
  EXPECT_EQ(Row(grid, 30), "05|2|0|66.7%|0");  // shares sort as numbers

  // NUMBERS3: a bar set per place, digits 0 to 9; table by place and digit.
  bars = Bars(Stats().ChartStatsNum3);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[QStringLiteral("百の位")], (std::vector<int>{0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bars[QStringLiteral("十の位")], (std::vector<int>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bars[QStringLiteral("一の位")], (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
  grid = Stats().GridStatsNum3;
  EXPECT_EQ(Header(grid), "位|数字|出現回数|出現率|未出現回数");
  ASSERT_EQ(grid->model()->rowCount(), 30);
  EXPECT_EQ(Row(grid, 0), "百の位|0|0|0.0%|2");
  EXPECT_EQ(Row(grid, 23), "一の位|3|1|50.0%|1");
  EXPECT_EQ(Row(grid, 27), "一の位|7|1|50.0%|0");
  grid->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
  EXPECT_EQ(Row(grid, 0), "百の位|1|2|100.0%|0");
  EXPECT_EQ(Row(grid, 1), "十の位|2|2|100.0%|0");

  // NUMBERS4 has four places; LOTO6 43 numbers, none drawn.
  EXPECT_EQ(Bars(Stats().ChartStatsNum4).size(), 4u);
  EXPECT_EQ(Stats().GridStatsNum4->model()->rowCount(), 40);
  bars = Bars(Stats().ChartStatsLoto6);
  EXPECT_EQ(bars[QStringLiteral("本数字")], std::vector<int>(43, 0));
  EXPECT_EQ(Stats().GridStatsLoto6->model()->rowCount(), 43);

  // The chart's captions use the window's font (Japanese, not the theme's).
  const QChart* chart = Stats().ChartStatsMiniLoto->chart();
  auto families = [](const QFont& f) { return f.families().join(QLatin1Char(',')).toStdString(); };
  const std::string windowFont = families(form_->font());
  ASSERT_EQ(chart->axes().size(), 2);
  for (const QAbstractAxis* axis : chart->axes()) {
    EXPECT_EQ(families(axis->labelsFont()), windowFont);
    EXPECT_EQ(families(axis->titleFont()), windowFont);
  }
  EXPECT_EQ(families(chart->legend()->font()), windowFont);

  // Nothing written, nothing logged.
  EXPECT_EQ(Snapshot(dir_.Path()), before);
  EXPECT_FALSE(fs::exists(DatDir));
  EXPECT_FALSE(fs::exists(WorkDir));
  EXPECT_TRUE(form_->MemMain->toPlainText().isEmpty());
}

TEST_F(StatsWindowTest, ExecuteReadsTheFilesAfresh) {
  Execute();
  EXPECT_EQ(Stats().LblStatsLoto6->text().toStdString(), kNoResults);

  dir_.Write("result/loto60001.txt", Rows({"LOTO6,第101回,2004/1/8,2004/01/08,2,27,30,36,37,43,35",
                                           "LOTO6,第103回,2004/1/22,2004/01/22,6,24,25,26,31,36,40"}));
  Execute();
  EXPECT_EQ(Stats().LblStatsLoto6->text().toStdString(),
            "抽せん 2回分: 第101回 (2004/01/08) ～ 第103回 (2004/01/22)　欠番: 1 (第102回)　読めない行: 0"
            "　食い違い: なし");
  EXPECT_EQ(Row(Stats().GridStatsLoto6, 35), "36|2|0|100.0%|0");

  fs::remove(dir_.Path() + "result/loto60001.txt");
  Execute();
  EXPECT_EQ(Stats().LblStatsLoto6->text().toStdString(), kNoResults);
  EXPECT_EQ(Stats().GridStatsLoto6->model()->rowCount(), 0);
  EXPECT_TRUE(Bars(Stats().ChartStatsLoto6)[QStringLiteral("本数字")].empty());
}

TEST_F(StatsWindowTest, LongListsAreCutShort) {
  std::string rows;
  for (int n : {1, 3, 5, 7, 9, 11, 13, 15}) {
    rows += Sj("NUM4,第" + std::to_string(n) + "回,x,2003/02/03,1234\r\n");
    rows += Sj("NUM4,第" + std::to_string(n) + "回,x,2003/02/03,4321\r\n");
  }
  dir_.Write("result/num0001.txt", rows);
  Execute();
  EXPECT_EQ(Stats().LblStatsNum4->text().toStdString(),
            "抽せん 8回分: 第1回 (2003/02/03) ～ 第15回 (2003/02/03)"
            "　欠番: 7 (第2回, 第4回, 第6回, 第8回, 第10回, …)　読めない行: 0"
            "　食い違い: 8 (第1回, 第3回, 第5回, 第7回, 第9回, …)");
}

TEST_F(StatsWindowTest, FirstShowingGrowsASmallWindowOnce) {
  form_->show();
  const QSize start = form_->size();
  form_->PageMain->setCurrentIndex(3);
  const QSize grown = form_->size();
  EXPECT_GT(grown.width(), start.width());
  EXPECT_GT(grown.height(), start.height());

  // Once only: again, it grows no further than a readable chart needs.
  form_->PageMain->setCurrentIndex(0);
  form_->resize(start);
  form_->PageMain->setCurrentIndex(3);
  QApplication::processEvents();
  EXPECT_EQ(form_->size(), start.expandedTo(form_->minimumSize()));
  EXPECT_LT(form_->size().height(), grown.height());
}

TEST_F(StatsWindowTest, NoResultFilesShowThePlainEmptyState) {
  Execute();  // no result folder at all
  ExpectStateOnly(kNoResults);

  dir_.Write("result/memo.html", Rows({"メモ"}));
  dir_.Write("result/sub/loto0001.txt", Rows({"MINI_LOTO,第1回,x,2005/04/05,01,02,03,04,05,06"}));
  Execute();  // a folder, but no result file directly in it
  ExpectStateOnly(kNoResults);

  dir_.Write("result/loto0001.txt", Rows({"MINI_LOTO,第1回,x,2005/04/05,01,02,03,04,05,06"}));
  Execute();
  for (const TPaneView& p : Panes()) {
    EXPECT_NE(p.Summary->text().toStdString(), kNoResults);
    EXPECT_TRUE(p.Chart->isVisibleTo(p.Summary->parentWidget()));
    EXPECT_TRUE(p.Grid->isVisibleTo(p.Summary->parentWidget()));
  }
  EXPECT_EQ(Stats().LblStatsLoto6->text().toStdString(), "抽せん 0回分　欠番: なし　読めない行: 0　食い違い: なし");
  EXPECT_EQ(Stats().GridStatsMiniLoto->model()->rowCount(), 31);
}

TEST_F(StatsWindowTest, AResultFolderOrFileThatCannotBeReadSaysWhy) {
  dir_.Write("result", Rows({"MINI_LOTO,第1回,x,2005/04/05,01,02,03,04,05,06"}));
  Execute();
  ExpectStateOnly("結果フォルダを読めません: Not a directory");
  fs::remove(dir_.Path() + "result");

  PrepareResults(dir_);
  const std::string result = dir_.Path() + "result/";
  fs::permissions(result, fs::perms::none);
  test::TUserPermissions user;
  if (!test::TUserPermissions::Unreadable(result))
    GTEST_SKIP() << "SKIPPED: a folder with mode 000 can still be read here, so the unreadable case cannot be made";
  Execute();
  ExpectStateOnly("結果フォルダを読めません: Permission denied");

  fs::permissions(result, fs::perms::owner_all);
  fs::permissions(result + "loto0002.txt", fs::perms::none);
  fs::permissions(result + "num0001.txt", fs::perms::none);
  Execute();
  ExpectStateOnly("結果ファイルを読めません: loto0002.txt: Permission denied　ほか 1ファイル");
  EXPECT_EQ(Stats().LblStatsNum3->toolTip().toStdString(),
            "loto0002.txt: Permission denied\nnum0001.txt: Permission denied");

  fs::permissions(result + "loto0002.txt", fs::perms::owner_read);
  fs::permissions(result + "num0001.txt", fs::perms::owner_read);
  Execute();
  EXPECT_EQ(Stats().LblStatsNum3->text().toStdString(),
            "抽せん 2回分: 第10回 (2003/02/03) ～ 第11回 (2003/02/04)　欠番: なし　読めない行: 0　食い違い: なし"
            "　種類のない行: 1");
}

// The labels of a chart's count axis as painted, from the bottom up.
std::vector<std::string> CountLabels(const QChartView* view) {
  const QChart* chart = view->chart();
  const QRectF plot = chart->plotArea();
  std::vector<std::pair<double, std::string>> found;
  for (const QGraphicsItem* item : chart->scene()->items()) {
    const auto* text = qgraphicsitem_cast<const QGraphicsTextItem*>(item);
    if (!text || !text->isVisible()) continue;
    const QRectF at = text->sceneBoundingRect();
    const QString label = text->toPlainText();
    // Left of the plot stand the count axis' labels and its title (and the
    // chart's empty title).
    if (at.right() <= plot.left() && !label.isEmpty() && label != QStringLiteral("出現回数"))
      found.emplace_back(-at.center().y(), label.toStdString());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> labels;
  for (const auto& f : found) labels.push_back(f.second);
  return labels;
}

TEST_F(StatsWindowTest, CountAxisReadsWholeNumbersForNoneOrFewDraws) {
  form_->show();
  form_->PageMain->setCurrentIndex(3);
  Stats().PageStats->setCurrentIndex(dkMiniLoto);
  const auto mini = [](int n, const char* values) {
    return "MINI_LOTO,第" + std::to_string(n) + "回,x,2005/04/05," + values;
  };
  struct TCase {
    const char* label;
    std::vector<std::string> rows;  // none: before the first Execute
    int highest;                    // the highest bar
  };
  const TCase cases[] = {
      {"before the first run", {}, 0},
      {"no MINI LOTO draws", {"NUM3,第1回,x,2003/02/03,123"}, 0},
      {"one draw", {mini(1, "01,02,03,04,05,06")}, 1},
      {"three draws", {mini(1, "01,02,03,04,05,06"), mini(2, "01,07,08,09,10,11"), mini(3, "01,12,13,14,15,16")}, 3},
      {"seven draws",
       {mini(1, "1,2,3,4,5,6"), mini(2, "1,2,3,4,5,6"), mini(3, "1,2,3,4,5,6"), mini(4, "1,2,3,4,5,6"),
        mini(5, "1,2,3,4,5,6"), mini(6, "1,2,3,4,5,6"), mini(7, "1,2,3,4,5,6")},
       7},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.rows.empty()) {
      std::string text;
      for (const auto& r : c.rows) text += Sj(r) + "\r\n";
      dir_.Write("result/loto0001.txt", text);
      Execute();
    }
    QApplication::processEvents();
    const std::vector<std::string> labels = CountLabels(Stats().ChartStatsMiniLoto);
    // Whole numbers rising from 0, each once, the top at or above the bar.
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.front(), "0");
    int last = -1;
    for (const std::string& l : labels) {
      const int value = std::stoi(l);
      EXPECT_EQ(std::to_string(value), l);
      EXPECT_GT(value, last) << "labels: " << testing::PrintToString(labels);
      last = value;
    }
    EXPECT_GE(last, std::max(c.highest, 1));
  }
}

// Texts a chart paints: every legend entry and number label whole (nothing
// cut short to "..."), the number labels apart from each other, the count
// axis labelled.
void ExpectReadable(const QChartView* view, const QStringList& legend, const QStringList& numbers) {
  const QChart* chart = view->chart();
  const QRectF plot = chart->plotArea();
  QStringList shown;
  std::vector<QRectF> numberPlaces;
  for (const QGraphicsItem* item : chart->scene()->items()) {
    const auto* text = qgraphicsitem_cast<const QGraphicsTextItem*>(item);
    if (!text || !text->isVisible()) continue;
    const QString label = text->toPlainText();
    EXPECT_FALSE(label.contains(QStringLiteral("...")) || label.contains(QChar(0x2026))) << label.toStdString();
    shown << label;
    const qreal margin = text->document()->documentMargin();
    const QRectF glyphs = text->sceneBoundingRect().adjusted(margin, margin, -margin, -margin);
    if (glyphs.top() >= plot.bottom() && numbers.contains(label)) numberPlaces.push_back(glyphs);
  }
  EXPECT_TRUE(chart->legend()->isVisible());
  for (const QString& label : legend + numbers) EXPECT_TRUE(shown.contains(label)) << label.toStdString();
  EXPECT_EQ(numberPlaces.size(), static_cast<std::size_t>(numbers.size()));
  std::sort(numberPlaces.begin(), numberPlaces.end(),
            [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
  for (std::size_t k = 1; k < numberPlaces.size(); ++k)
    EXPECT_LT(numberPlaces[k - 1].right(), numberPlaces[k].left()) << "number labels " << k - 1 << " and " << k;
  EXPECT_GE(CountLabels(view).size(), 3u);
}

// Down to the smallest size the window takes on 統計, the table gives way
// (narrower than its columns) and each chart keeps its legend and its axes'
// labels whole. The run tabs keep their own smaller minimum. (ctest runs this
// again at a scale factor of 2 and at a font DPI of 192.)
TEST_F(StatsWindowTest, TheTableGivesWayFirstAndTheChartStaysReadable) {
  // 23 draws: counts up to 23, a count axis of five steps (0 to 25).
  std::string rows;
  for (int n = 1; n <= 23; ++n) {
    const std::string draw = "第" + std::to_string(n) + "回,x,2005/04/05,";
    rows += Sj("MINI_LOTO," + draw + "01,02,03,04,05,(06)\r\n") + Sj("LOTO6," + draw + "01,02,03,04,05,43,(07)\r\n") +
            Sj("NUM3," + draw + "123\r\n") + Sj("NUM4," + draw + "1234\r\n");
  }
  dir_.Write("result/all0001.txt", rows);
  form_->show();
  Execute();
  form_->resize(1, 1);
  QApplication::processEvents();
  const QSize smallest = form_->size();
  const QStringList lotoNumbers = {QStringLiteral("1"),  QStringLiteral("5"),  QStringLiteral("10"),
                                   QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("25")};
  QStringList digits;
  for (int d = 0; d <= 9; ++d) digits << QString::number(d);
  struct TCase {
    TDrawKind kind;
    QStringList legend;
    QStringList numbers;
  };
  const TCase cases[] = {
      {dkNumbers3, {QStringLiteral("百の位"), QStringLiteral("十の位"), QStringLiteral("一の位")}, digits},
      {dkNumbers4,
       {QStringLiteral("千の位"), QStringLiteral("百の位"), QStringLiteral("十の位"), QStringLiteral("一の位")},
       digits},
      {dkMiniLoto,
       {QStringLiteral("本数字"), QStringLiteral("ボーナス数字")},
       lotoNumbers + QStringList{QStringLiteral("31")}},
      {dkLoto6,
       {QStringLiteral("本数字"), QStringLiteral("ボーナス数字")},
       lotoNumbers + QStringList{QStringLiteral("30"), QStringLiteral("35"), QStringLiteral("43")}},
  };
  for (const TCase& c : cases) {
    const TPaneView p = Panes()[static_cast<std::size_t>(c.kind)];
    SCOPED_TRACE(p.Chart->objectName().toStdString());
    Stats().PageStats->setCurrentIndex(c.kind);
    QApplication::processEvents();
    EXPECT_EQ(form_->size(), smallest);
    EXPECT_LT(p.Grid->width(), p.Grid->sizeHint().width());
    // The chart whole inside its tab.
    EXPECT_TRUE(Stats().rect().contains(QRect(p.Chart->mapTo(&Stats(), QPoint()), p.Chart->size())));
    ExpectReadable(p.Chart, c.legend, c.numbers);
  }

  form_->PageMain->setCurrentIndex(0);
  QApplication::processEvents();
  form_->resize(1, 1);
  QApplication::processEvents();
  EXPECT_LT(form_->height(), smallest.height());
}

TEST_F(StatsWindowTest, FirstShowingGrowsInPlaceAndNeverPastTheScreen) {
  struct TCase {
    const char* label;
    QPoint offset;  // from the available area's corner; negative: from the far corner
  };
  const TCase cases[] = {
      {"at the corner", {0, 0}},
      {"a little in", {40, 30}},
      {"near the far corner", {-60, -50}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    TUserSettings().clear();  // each case a first start: the window remembers its size
    TForm1 form;
    form.show();
    QApplication::processEvents();
    const QRect area = form.screen()->availableGeometry();
    const QSize decoration = form.frameGeometry().size() - form.size();
    QPoint corner = area.topLeft() + c.offset;
    if (c.offset.x() < 0)
      corner = area.bottomRight() + c.offset - QPoint(form.frameGeometry().width(), form.frameGeometry().height());
    form.move(corner);
    QApplication::processEvents();
    const QRect before = form.frameGeometry();

    form.PageMain->setCurrentIndex(3);
    QApplication::processEvents();
    const QRect after = form.frameGeometry();
    // Grown as far as 920 x 640 or the screen allows, and at least to the
    // tab's minimum.
    const QSize room(area.right() - before.left() + 1, area.bottom() - before.top() + 1);
    const QSize expected = (before.size() - decoration)
                               .expandedTo(QSize(920, 640).boundedTo(room - decoration))
                               .expandedTo(form.minimumSize());
    EXPECT_EQ(form.size(), expected);
    EXPECT_TRUE(area.contains(after));
    // The corner stays put, unless the minimum needs more room than lies
    // beyond it.
    if (QSize(expected + decoration).boundedTo(room) == expected + decoration) {
      EXPECT_EQ(after.topLeft(), before.topLeft());
    }
  }
}

TEST_F(StatsWindowTest, ChartsTakeTheColoursOfADarkPalette) {
  PrepareResults(dir_);
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
  dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
  const QPalette desktop = QApplication::palette();
  auto families = [](const QFont& f) { return f.families().join(QLatin1Char(',')).toStdString(); };
  const std::string windowFont = families(form_->font());

  // A scheme of the desktop's comes as the application's palette; one may
  // also be set on the window alone.
  struct TCase {
    const char* label;
    std::function<void()> apply;
    const QPalette& palette;
    QChart::ChartTheme theme;
  };
  const TCase cases[] = {
      {"the desktop's dark scheme", [&] { QApplication::setPalette(dark); }, dark, QChart::ChartThemeDark},
      {"the desktop's light scheme again", [&] { QApplication::setPalette(desktop); }, desktop,
       QChart::ChartThemeLight},
      {"a dark palette on the window", [&] { form_->setPalette(dark); }, dark, QChart::ChartThemeDark},
      {"the window's own palette dropped", [&] { form_->setPalette(QPalette()); }, desktop, QChart::ChartThemeLight},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    c.apply();
    QApplication::processEvents();  // a new application palette reaches the widgets through the event loop
    Execute();
    for (const TPaneView& p : Panes()) {
      const QChart* chart = p.Chart->chart();
      EXPECT_EQ(chart->theme(), c.theme);
      EXPECT_EQ(chart->backgroundBrush().color(), c.palette.color(QPalette::Base));
      EXPECT_EQ(chart->legend()->labelColor(), c.palette.color(QPalette::Text));
      for (const QAbstractAxis* axis : chart->axes()) {
        EXPECT_EQ(axis->labelsBrush().color(), c.palette.color(QPalette::Text));
        EXPECT_EQ(families(axis->labelsFont()), windowFont);
      }
      EXPECT_EQ(families(chart->legend()->font()), windowFont);
    }
  }
  QApplication::setPalette(desktop);
}

}  // namespace
}  // namespace numloto
