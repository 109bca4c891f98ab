/*
 * Builds one tab per draw kind, each with a summary label, a bar chart and a sortable count table,
 * and refreshes them from the results folder. Execute reads the draw history once and calls Show
 * for each kind, which fills the label with figures or a state, the bar sets, the count axis and
 * the table model. KeepChartReadable derives each chart's minimum size from font metrics so its
 * labels never crowd; it runs after each Show and after palette or font changes. showEvent lifts
 * the view's minimum while visible, grows the window once and pulls it back on screen.
 */
#include "shell/stats_view.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "history/draw_summary.h"
#include "shell/grow_window.h"

namespace numloto {
namespace {

// Room for 43 bars in pairs and a table of five columns side by side.
constexpr int kGrowWidth = 920;
// The size the window is grown towards, only on the view's first show.
constexpr int kGrowHeight = 640;

// Sets the Qt object name and hands the object back, so a widget can be created and named in one
// expression.
template <typename T>
T* Named(T* object, const QString& name) {
  object->setObjectName(name);
  return object;
}

// Whole-number ticks from 0, at most five steps of 1, 2 or 5 times a power
// of ten, the top at or above `highest`: a count axis never reads 0.2.
void SetCountRange(QValueAxis* axis, int highest) {
  // Example: highest 37 tries steps 1, 2 and 5 (5 × 5 = 25 < 37), then 10 (50 ≥ 37), giving 4
  // steps of 10, a range of 0–40 and 5 ticks.
  int step = 1;
  for (int scale = 1; highest > 5 * step; scale *= 10) {
    for (const int m : {1, 2, 5}) {
      step = m * scale;
      if (highest <= 5 * step) break;
    }
  }
  // Rounds up, and keeps at least one step: highest 0 leaves step 1 and a range of 0–1, so an
  // empty chart still has an axis.
  const int steps = std::max(1, (highest + step - 1) / step);
  axis->setRange(0, steps * step);
  axis->setTickCount(steps + 1);
  axis->setMinorTickCount(0);
}

}  // namespace

// These three wrap the shared history text helpers, reading their std::string results as UTF-8.
QString PlaceName(TDrawKind kind, int place) { return QString::fromStdString(PlaceText(kind, place)); }

QString StatsState(const TDrawHistory& history) { return QString::fromStdString(DrawHistoryState(history)); }

QString StatsSummary(TDrawKind kind, const TDrawHistory& history) {
  return QString::fromStdString(DrawSummary(kind, history));
}

TStatsModel::TStatsModel(TDrawKind kind, QObject* parent) : QAbstractTableModel(parent), kind_(kind) {}

// A full reset, so the sort proxy and table re-read every row when the whole count list is
// replaced.
void TStatsModel::SetCounts(std::vector<TNumberCount> counts) {
  beginResetModel();
  counts_ = std::move(counts);
  endResetModel();
}

// A flat table: any valid parent has no children.
int TStatsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(counts_.size());
}

int TStatsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

// Positional kinds show the place first and have no bonus column; the others show the bonus
// instead. A section outside 0–4 falls back to the first column.
TStatsModel::TColumn TStatsModel::ColumnAt(int section) const {
  static constexpr TColumn kLoto[] = {clValue, clDrawn, clBonus, clShare, clSince};
  static constexpr TColumn kNumbers[] = {clPlace, clValue, clDrawn, clShare, clSince};
  const int at = section >= 0 && section < 5 ? section : 0;
  return (DrawShape(kind_).Positional ? kNumbers : kLoto)[at];
}

QVariant TStatsModel::data(const QModelIndex& index, int role) const {
  // rowCount() with the default root parent gives the row count; an index past it yields no data.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TNumberCount& c = counts_[static_cast<std::size_t>(index.row())];
  const TColumn column = ColumnAt(index.column());
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(column == clPlace ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter));
  // The raw numbers, so the proxy sorts counts and shares numerically rather than as text, where
  // "10" would come before "9".
  if (role == SortRole) {
    switch (column) {
      case clPlace:
        return c.Place;
      case clValue:
        return c.Value;
      case clDrawn:
        return c.Drawn;
      case clBonus:
        return c.Bonus;
      case clShare:
        return c.Share;
      case clSince:
        return c.Since;
    }
  }
  if (role == Qt::DisplayRole) {
    switch (column) {
      case clPlace:
        return PlaceName(kind_, c.Place);
      case clValue:
        return QString::fromStdString(ValueText(kind_, c.Value));
      case clDrawn:
        return QString::number(c.Drawn);
      case clBonus:
        return QString::number(c.Bonus);
      case clShare:
        return QString::fromStdString(ShareText(c.Share));
      case clSince:
        return QString::number(c.Since);
    }
  }
  return {};
}

QVariant TStatsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the five horizontal sections have headers; the vertical header is hidden in MakePane.
  if (orientation != Qt::Horizontal || section < 0 || section >= 5) return {};
  const bool loto = !DrawShape(kind_).Positional;
  const TColumn column = ColumnAt(section);
  if (role == Qt::DisplayRole) {
    switch (column) {
      case clPlace:
        return QStringLiteral("位");
      case clValue:
        return QStringLiteral("数字");
      case clDrawn:
        return QStringLiteral("出現回数");
      case clBonus:
        return QStringLiteral("ボーナス");
      case clShare:
        return QStringLiteral("出現率");
      case clSince:
        return QStringLiteral("未出現回数");
    }
  }
  if (role == Qt::ToolTipRole) {
    switch (column) {
      case clPlace:
        return QStringLiteral("当せん番号の桁");
      case clValue:
        // The number column needs no explanation, so it gets no tooltip.
        return {};
      case clDrawn:
        return loto ? QStringLiteral("本数字として出た回数") : QStringLiteral("この位に出た回数");
      case clBonus:
        return QStringLiteral("ボーナス数字として出た回数");
      case clShare:
        return QStringLiteral("出現回数 ÷ 抽せん回数");
      case clSince:
        return loto ? QStringLiteral("最後に本数字として出てからの抽せん回数（一度も出ていなければ全回数）")
                    : QStringLiteral("この位に最後に出てからの抽せん回数（一度も出ていなければ全回数）");
    }
  }
  return {};
}

// Builds a pane per draw kind, publishes each pane's widgets under the named members, then applies
// the palette so the charts match the window from the start.
TStatsView::TStatsView(QWidget* parent) : QWidget(parent) {
  // A minimum only while showing (see showEvent).
  setMinimumSize(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageStats = Named(new QTabWidget(this), QStringLiteral("PageStats"));
  PageStats->setTabPosition(QTabWidget::South);
  layout->addWidget(PageStats);

  // Object-name suffixes, indexed by the kind value itself.
  static const char* const kSuffixes[] = {"Num3", "Num4", "MiniLoto", "Loto6"};
  for (TDrawKind kind : AllDrawKinds) {
    panes_[kind] = MakePane(kind, kSuffixes[kind]);
    // The tab text is the kind's Name read as UTF-8 with its explicit length, so it need not end
    // in a null character.
    PageStats->addTab(panes_[kind].Sheet,
                      QString::fromUtf8(DrawShape(kind).Name.data(), static_cast<int>(DrawShape(kind).Name.size())));
  }
  PageStats->setCurrentIndex(0);

  TabSheetStatsNum3 = panes_[dkNumbers3].Sheet;
  TabSheetStatsNum4 = panes_[dkNumbers4].Sheet;
  TabSheetStatsMiniLoto = panes_[dkMiniLoto].Sheet;
  TabSheetStatsLoto6 = panes_[dkLoto6].Sheet;
  LblStatsNum3 = panes_[dkNumbers3].Summary;
  LblStatsNum4 = panes_[dkNumbers4].Summary;
  LblStatsMiniLoto = panes_[dkMiniLoto].Summary;
  LblStatsLoto6 = panes_[dkLoto6].Summary;
  ChartStatsNum3 = panes_[dkNumbers3].Chart;
  ChartStatsNum4 = panes_[dkNumbers4].Chart;
  ChartStatsMiniLoto = panes_[dkMiniLoto].Chart;
  ChartStatsLoto6 = panes_[dkLoto6].Chart;
  GridStatsNum3 = panes_[dkNumbers3].Grid;
  GridStatsNum4 = panes_[dkNumbers4].Grid;
  GridStatsMiniLoto = panes_[dkMiniLoto].Grid;
  GridStatsLoto6 = panes_[dkLoto6].Grid;
  ApplyPalette();
}

// Builds one tab sheet: the summary label on top, then a splitter with the chart left and the
// count table right. The returned pane keeps the pointers Show and KeepChartReadable need later.
TStatsView::TPane TStatsView::MakePane(TDrawKind kind, const char* suffix) {
  const TDrawShape& shape = DrawShape(kind);
  const QString name = QString::fromLatin1(suffix);
  TPane pane;
  pane.Sheet = Named(new QWidget(PageStats), QStringLiteral("TabSheetStats") + name);
  auto* layout = new QVBoxLayout(pane.Sheet);
  layout->setContentsMargins(4, 4, 4, 4);

  pane.Summary = Named(new QLabel(QStringLiteral("「実行」で結果ファイルを読み込みます"), pane.Sheet),
                       QStringLiteral("LblStats") + name);
  pane.Summary->setWordWrap(true);
  pane.Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(pane.Summary);

  auto* splitter = pane.Splitter = new QSplitter(Qt::Horizontal, pane.Sheet);
  layout->addWidget(splitter, 1);

  auto* chart = new QChart;
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setBackgroundRoundness(0);
  chart->legend()->setAlignment(Qt::AlignTop);
  auto* series = new QBarSeries;
  // Positional kinds get one bar set per place; the others get two sets, main and bonus, which
  // Show fills as sets 0 and 1.
  if (shape.Positional) {
    for (int place = 0; place < shape.Picks; ++place) pane.Sets.push_back(new QBarSet(PlaceName(kind, place)));
  } else {
    pane.Sets.push_back(new QBarSet(QStringLiteral("本数字")));
    pane.Sets.push_back(new QBarSet(QStringLiteral("ボーナス数字")));
  }
  for (QBarSet* set : pane.Sets) series->append(set);
  series->setBarWidth(0.85);
  chart->addSeries(series);

  // NUMBERS: a category per digit. LOTO: 31 or 43 labels do not fit side
  // by side, so every fifth number is labelled on a value axis under the
  // bars (bar k stands at k).
  QAbstractAxis* axisX = nullptr;
  // The number of values from Low to High inclusive; KeepChartReadable scales label gaps against
  // it.
  pane.Bars = shape.High - shape.Low + 1;
  if (shape.Positional) {
    auto* digits = new QBarCategoryAxis;
    for (int v = shape.Low; v <= shape.High; ++v) {
      digits->append(QString::number(v));
      // Each label's centre in bar units (bar k spans k to k + 1), used later to keep labels
      // apart.
      pane.Labels.emplace_back(v - shape.Low + 0.5, QString::number(v));
    }
    axisX = digits;
  } else {
    auto* numbers = new QCategoryAxis;
    numbers->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The range runs half a bar past each end, so bar k (value Low + k) stands centred at k.
    numbers->setRange(-0.5, shape.High - shape.Low + 0.5);
    numbers->setStartValue(-0.5);
    for (int v = shape.Low; v <= shape.High; ++v) {
      // A fifth number close to the last gives way to it (LOTO6: 35, 43),
      // so neighbours stand at least four bars apart.
      const bool labelled = v == shape.Low || v == shape.High || (v % 5 == 0 && shape.High - v >= 4);
      if (!labelled) continue;
      numbers->append(QString::number(v), v - shape.Low);
      pane.Labels.emplace_back(v - shape.Low + 0.5, QString::number(v));
    }
    axisX = numbers;
  }
  // The chart's minimum keeps the labels apart: cut short, they read "1 5…".
  axisX->setTruncateLabels(false);
  axisX->setTitleText(QStringLiteral("数字"));
  axisX->setGridLineVisible(false);
  pane.AxisY = new QValueAxis;
  pane.AxisY->setTitleText(QStringLiteral("出現回数"));
  pane.AxisY->setLabelFormat(QStringLiteral("%d"));
  // Starts at 0–1 until Show brings counts.
  SetCountRange(pane.AxisY, 0);
  chart->addAxis(axisX, Qt::AlignBottom);
  chart->addAxis(pane.AxisY, Qt::AlignLeft);
  series->attachAxis(axisX);
  series->attachAxis(pane.AxisY);
  // Captures only the kind, not the pane. A positional bar reads "<place> <index>", the index
  // itself standing for the digit; another reads "<Low + index> (<set label>)"; both end with the
  // count and 回.
  connect(series, &QBarSeries::hovered, this, [kind](bool on, int index, QBarSet* set) {
    if (!on) {
      QToolTip::hideText();
      return;
    }
    const QString what = DrawShape(kind).Positional
                             ? QStringLiteral("%1 %2").arg(set->label()).arg(index)
                             : QStringLiteral("%1 (%2)").arg(DrawShape(kind).Low + index).arg(set->label());
    QToolTip::showText(QCursor::pos(), QStringLiteral("%1: %2回").arg(what).arg(set->at(index)));
  });

  pane.Chart = Named(new QChartView(chart, splitter), QStringLiteral("ChartStats") + name);
  pane.Chart->setRenderHint(QPainter::Antialiasing);

  // The view owns the model and the proxy; the proxy sorts by SortRole rather than the displayed
  // text.
  pane.Model = new TStatsModel(kind, this);
  auto* sorted = new QSortFilterProxyModel(this);
  sorted->setSourceModel(pane.Model);
  sorted->setSortRole(TStatsModel::SortRole);
  pane.Grid = Named(new QTableView(splitter), QStringLiteral("GridStats") + name);
  pane.Grid->setModel(sorted);
  pane.Grid->setSortingEnabled(true);
  // Starts sorted ascending by the first column, the place or the number.
  pane.Grid->sortByColumn(0, Qt::AscendingOrder);
  pane.Grid->verticalHeader()->hide();
  // Rows one font line tall plus 4 px.
  pane.Grid->verticalHeader()->setDefaultSectionSize(pane.Grid->fontMetrics().height() + 4);
  pane.Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  pane.Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  pane.Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pane.Grid->setAlternatingRowColors(true);

  splitter->addWidget(pane.Chart);
  splitter->addWidget(pane.Grid);
  // The table as wide as its columns and its scroll bar, the chart the rest.
  pane.Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane.Grid->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  // Neither side can collapse to nothing, and extra width goes to the chart only (stretch 1
  // against 0).
  splitter->setChildrenCollapsible(false);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  return pane;
}

// Reads the history once and redraws every kind from it, whether its tab is visible or not.
void TStatsView::Execute(const std::string& resultDir) {
  history_ = ReadDrawHistory(resultDir);
  for (TDrawKind kind : AllDrawKinds) Show(kind);
}

void TStatsView::Show(TDrawKind kind) {
  TPane& pane = panes_[kind];
  const TKindHistory& h = history_[kind];
  // The state covers the whole history; when it is not empty every tab shows it in place of
  // figures.
  const QString state = StatsState(history_);
  const bool figures = state.isEmpty();
  pane.Summary->setText(figures ? StatsSummary(kind, history_) : state);
  // A state stands alone in the middle of the pane.
  pane.Summary->setAlignment(figures ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
  // With a state, the chart and table are hidden and the label fills the pane.
  pane.Splitter->setVisible(figures);
  // The tooltip lists where: the rows skipped, or the files not read.
  QStringList places;
  if (figures) {
    for (const TRowPlace& p : h.SkippedAt)
      places << QStringLiteral("読めない行: %1 %2行目").arg(QString::fromStdString(p.File)).arg(p.Line);
    // An ellipsis marks that more rows were skipped than places were kept.
    if (h.SkippedRows > static_cast<int>(h.SkippedAt.size())) places << QStringLiteral("…");
  } else {
    for (const TUnreadableFile& f : history_.UnreadableAt)
      places << QString::fromStdString(f.Reason.empty() ? f.File : f.File + ": " + f.Reason);
    if (history_.UnreadableFiles > static_cast<int>(history_.UnreadableAt.size())) places << QStringLiteral("…");
  }
  pane.Summary->setToolTip(places.join(QLatin1Char('\n')));

  std::vector<TNumberCount> counts;
  // Without figures counts stays empty, so the bars, the table and the count axis (0–1) are
  // cleared too.
  if (figures) counts = CountNumbers(kind, h);
  const TDrawShape& shape = DrawShape(kind);
  std::vector<QList<qreal>> values(pane.Sets.size());
  int highest = 0;
  for (const TNumberCount& c : counts) {
    if (shape.Positional) {
      // Each count goes to its place's set in the order CountNumbers returns them, and that order
      // sets the bar positions.
      values[static_cast<std::size_t>(c.Place)].append(c.Drawn);
    } else {
      values[0].append(c.Drawn);
      values[1].append(c.Bonus);
    }
    // Covers both main and bonus counts, so the axis fits the taller set.
    highest = std::max({highest, c.Drawn, c.Bonus});
  }
  for (std::size_t k = 0; k < pane.Sets.size(); ++k) {
    // Old values go before the new ones are added, so sets never pile up across runs.
    if (pane.Sets[k]->count() > 0) pane.Sets[k]->remove(0, pane.Sets[k]->count());
    pane.Sets[k]->append(values[k]);
  }
  SetCountRange(pane.AxisY, highest);
  pane.Model->SetCounts(std::move(counts));
  // The count axis may have gained a digit, so the chart's minimum is recomputed.
  KeepChartReadable(pane);
}

// Width is the larger of the legend's width and the count axis plus the plot width that keeps the
// number labels apart; height is twelve text lines.
void TStatsView::KeepChartReadable(TPane& pane) const {
  QChart* chart = pane.Chart->chart();
  const QFontMetricsF legend(chart->legend()->font());
  const QFontMetricsF axis(pane.AxisY->labelsFont());
  const qreal line = std::max(legend.height(), axis.height());
  // Each legend entry: its marker, the gaps around it, its text.
  qreal legendWidth = 2.5 * line;
  for (const QBarSet* set : pane.Sets) legendWidth += legend.horizontalAdvance(set->label()) + 1.4 * line;
  // Two neighbouring labels need their half widths and a gap between them.
  qreal plotWidth = 0;
  for (std::size_t k = 1; k < pane.Labels.size(); ++k) {
    const auto& [left, leftText] = pane.Labels[k - 1];
    const auto& [right, rightText] = pane.Labels[k];
    const qreal apart = (axis.horizontalAdvance(leftText) + axis.horizontalAdvance(rightText)) / 2 + line / 4;
    // Example: two labels 5 bars apart that need 30 px between centres, with 43 bars, need a plot
    // of 30 × 43 / 5 = 258 px; the tightest pair decides.
    plotWidth = std::max(plotWidth, apart * pane.Bars / (right - left));
  }
  // Left of the plot: the count axis' widest label, its title and the gaps.
  const QString widest = QString::number(static_cast<qint64>(pane.AxisY->max()));
  const qreal countAxisWidth = axis.horizontalAdvance(widest) + 3 * line;
  // Top to bottom: the legend, a plot with room for six count labels, the
  // number labels and the axis title, and the margins between them.
  const qreal height = 12 * line;
  pane.Chart->setMinimumSize(static_cast<int>(std::ceil(std::max(legendWidth, countAxisWidth + plotWidth))),
                             static_cast<int>(std::ceil(height)));
}

void TStatsView::ApplyPalette() {
  const QPalette& pal = palette();
  // Dark when the base colour's lightness is under the middle of QColor's 0–255 range.
  const bool dark = pal.color(QPalette::Base).lightness() < 128;
  const QFont font = this->font();
  for (TPane& pane : panes_) {
    QChart* chart = pane.Chart->chart();
    chart->setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    // The theme brings its own background, text colours and fonts: the
    // window's palette and font win.
    chart->setBackgroundBrush(pal.color(QPalette::Base));
    chart->legend()->setLabelColor(pal.color(QPalette::Text));
    chart->legend()->setFont(font);
    for (QAbstractAxis* axis : chart->axes()) {
      axis->setLabelsBrush(pal.color(QPalette::Text));
      axis->setTitleBrush(pal.color(QPalette::Text));
      axis->setLabelsFont(font);
      axis->setTitleFont(font);
    }
    // The font may have changed, and the minimum follows it.
    KeepChartReadable(pane);
  }
}

void TStatsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette or font change re-themes every chart and recomputes their minimums.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) ApplyPalette();
}

void TStatsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hidden, the view's minimum drops back to 1×1 so it no longer holds the window's size.
  setMinimumSize(1, 1);
}

void TStatsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The layout's minimum: a chart that stays readable beside a table that
  // yields down to its scroll bar. The window takes it at once.
  setMinimumSize(0, 0);
  QWidget* top = window();
  // Activating the top layout now makes the window take the new minimum before its geometry is
  // read below.
  if (top->layout()) top->layout()->activate();
  const QScreen* screen = top->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Grows the window only on the first show; grown_ stays true afterwards.
  if (!std::exchange(grown_, true)) GrowWhereItStands(*top, QSize(kGrowWidth, kGrowHeight));
  // A minimum that pushed the frame past the area's edges moves the window
  // back in, as far as it fits.
  const QRect frame = top->frameGeometry();
  if (area.contains(frame) || top->isMaximized() || top->isFullScreen()) return;
  // Clamps each axis: a frame 900 wide at x 1200 on an area spanning 0–1919 moves to x 1020 (1920
  // − 900); a frame wider than the area sticks to its left edge.
  top->move(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())),
            std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
}

}  // namespace numloto
