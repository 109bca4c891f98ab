#pragma once
// The statistics tab "統計": for each kind a summary line, a bar chart and a
// table sortable by column of what the result files hold. It reads the
// result folder when told to and writes nothing anywhere.
#include <QAbstractTableModel>
#include <QSplitter>
#include <QWidget>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "history/draw_history.h"

class QBarSet;
class QChartView;
class QLabel;
class QSplitter;
class QTabWidget;
class QTableView;
class QValueAxis;

namespace numloto {

// One row per number (LOTO) or per place and digit (NUMBERS). Columns:
//   LOTO:    数字, 出現回数, ボーナス, 出現率, 未出現回数
//   NUMBERS: 位, 数字, 出現回数, 出現率, 未出現回数
// Qt::DisplayRole gives the text shown, SortRole the value sorted by.
class TStatsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int SortRole = Qt::UserRole;

  TStatsModel(TDrawKind kind, QObject* parent);
  void SetCounts(std::vector<TNumberCount> counts);
  const std::vector<TNumberCount>& Counts() const { return counts_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  enum TColumn { clPlace, clValue, clDrawn, clBonus, clShare, clSince };
  TColumn ColumnAt(int section) const;

  TDrawKind kind_;
  std::vector<TNumberCount> counts_;
};

// The name of a NUMBERS place, from the left: "千の位" ... "一の位".
QString PlaceName(TDrawKind kind, int place);

// What the tab shows in place of every kind's figures when the history
// cannot be shown as the truth: the result folder or a result file exists
// but cannot be read (with the system's reason), or there are no result
// files. Empty when the figures can be shown.
QString StatsState(const TDrawHistory& history);

// The summary line of a kind (draws, first and last, missing draw numbers,
// rows skipped, conflicts, and rows of no kind when there are any); the
// state instead when there is one.
QString StatsSummary(TDrawKind kind, const TDrawHistory& history);

class TStatsView : public QWidget {
  Q_OBJECT

 public:
  explicit TStatsView(QWidget* parent = nullptr);

  // Components, each also carrying its name as its Qt object name; the
  // sub-tabs are in the order of TDrawKind.
  QTabWidget* PageStats;
  QWidget* TabSheetStatsNum3;
  QWidget* TabSheetStatsNum4;
  QWidget* TabSheetStatsMiniLoto;
  QWidget* TabSheetStatsLoto6;
  QLabel* LblStatsNum3;
  QLabel* LblStatsNum4;
  QLabel* LblStatsMiniLoto;
  QLabel* LblStatsLoto6;
  QChartView* ChartStatsNum3;
  QChartView* ChartStatsNum4;
  QChartView* ChartStatsMiniLoto;
  QChartView* ChartStatsLoto6;
  QTableView* GridStatsNum3;
  QTableView* GridStatsNum4;
  QTableView* GridStatsMiniLoto;
  QTableView* GridStatsLoto6;

  // Reads the result files in `resultDir` (UTF-8, ending in "/") afresh and
  // shows every kind, or only the state (StatsState) when there is one:
  // the charts and tables are then hidden and empty. Never writes.
  void Execute(const std::string& resultDir);

  const TDrawHistory& History() const { return history_; }
  TStatsModel* Model(TDrawKind kind) const { return panes_[kind].Model; }
  // What holds a kind's chart and table side by side (the window remembers
  // where the user left the divide).
  QSplitter* Splitter(TDrawKind kind) const { return panes_[kind].Splitter; }

 protected:
  // The first time the tab shows, a window smaller than the charts need
  // grows where it stands: its corner stays put and its frame never passes
  // the screen's available area. While the tab shows, its minimum is its
  // layout's (a readable chart, see KeepChartReadable), so the window keeps
  // that size or grows to it; while it is hidden it asks for none, so the
  // run tabs keep their own smaller minimum.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // The charts follow the palette (Qt Charts' dark theme on a dark base) and
  // the font.
  void changeEvent(QEvent* event) override;

 private:
  struct TPane {
    QWidget* Sheet = nullptr;
    QLabel* Summary = nullptr;
    QSplitter* Splitter = nullptr;  // the chart and the table
    QChartView* Chart = nullptr;
    QTableView* Grid = nullptr;
    TStatsModel* Model = nullptr;
    std::vector<QBarSet*> Sets;  // LOTO: main, bonus; NUMBERS: one per place
    QValueAxis* AxisY = nullptr;
    // The number axis' labels: where each stands, in bars from the axis'
    // left end, of Bars.
    std::vector<std::pair<double, QString>> Labels;
    int Bars = 0;
  };

  TPane MakePane(TDrawKind kind, const char* suffix);
  void Show(TDrawKind kind);
  void ApplyPalette();
  // The least size at which the chart shows its legend and its axes' labels
  // whole and apart, in its fonts, becomes its minimum.
  void KeepChartReadable(TPane& pane) const;

  std::array<TPane, kDrawKinds> panes_;
  TDrawHistory history_;
  bool grown_ = false;
};

}  // namespace numloto
