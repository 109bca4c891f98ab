/*
 * Fills the 当せん確認 tab. Execute rereads the result folder into history_, builds a TTicketChecker on
 * it, checks every ticket and hands the rows to TCheckModel. The upper grid shows that model
 * through a sort proxy ordered by SortRole. Selecting a row maps it back through the proxy to the
 * model's row, asks the checker for that ticket's hits and gives them to TCheckDrawsModel for the
 * lower grid. The checker is built on history_, so Execute empties both models and drops the
 * checker before history_ is replaced.
 */
#include "shell/check_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "history/draw_summary.h"

namespace numloto {
namespace {

// Converts using the view's size, so the text need not end in a null character.
QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// For example 第1393回 followed by the draw's date as DateText writes it.
QString DrawText(const TDraw& draw) {
  return QStringLiteral("第%1回 %2").arg(draw.Number).arg(Text(DateText(draw.Date)));
}

// Both grids select whole rows, one at a time, and cannot be edited. They show no row numbers, and
// Tab leaves the grid for the next control instead of moving between cells.
QTableView* MakeGrid(QWidget* parent, const char* name) {
  auto* grid = new QTableView(parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setTabKeyNavigation(false);
  return grid;
}

}  // namespace

// A model reset, not row inserts: the view and the sort proxy drop every index they hold and
// reread the whole table.
void TCheckModel::SetRows(std::vector<TRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// A flat table: only the invisible root has rows, and any valid parent has none.
int TCheckModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TCheckModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : clCount; }

QVariant TCheckModel::data(const QModelIndex& index, int role) const {
  // rowCount() with its default parent counts the root's rows, so any index past the end gives
  // nothing.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TRow& row = rows_[static_cast<std::size_t>(index.row())];
  const TTicket& t = row.Ticket;
  const TTicketCheck& c = row.Check;
  const auto column = static_cast<TColumn>(index.column());
  if (role == Qt::TextAlignmentRole) {
    // Id and counts align right so their digits line up. Every text column aligns left.
    const bool figure = column == clId || column == clCovered || column == clWins;
    return QVariant::fromValue(Qt::Alignment((figure ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  }
  // The proxy sorts by this role. Ids and counts give numbers and the game gives its kind's enum
  // value. A ticket with no newest draw gives -1, so in ascending order it comes before every draw
  // number.
  if (role == SortRole) {
    switch (column) {
      case clId:
        return QVariant::fromValue<qlonglong>(row.Id);
      case clGame:
        return static_cast<int>(t.Kind);
      case clNewest:
        return QVariant::fromValue<qlonglong>(c.HasNewest ? c.Newest.Number : -1);
      // Traced: a result the files disagree on ranks kTiers, which falls after はずれ at kTiers - 1
      // and before a ticket with no newest draw at kTiers + 1.
      case clResult:
        // Best first: 1等 sorts before はずれ, a draw not held last.
        return c.HasNewest ? (c.NewestConflict         ? kTiers
                              : c.NewestTier == trNone ? kTiers - 1
                                                       : c.NewestTier)
                           : kTiers + 1;
      case clCovered:
        return QVariant::fromValue<qlonglong>(c.Covered);
      case clWins:
        return QVariant::fromValue<qlonglong>(c.TotalWins());
      // Numbers, type, range and the tier breakdown have no key of their own, so they sort by
      // their shown text.
      default:
        return data(index, Qt::DisplayRole);
    }
  }
  // Every other role (tooltip, colours, fonts) is left to the view's defaults.
  if (role != Qt::DisplayRole) return {};
  switch (column) {
    case clId:
      return QString::number(row.Id);
    case clGame:
      return Text(DrawShape(t.Kind).Name);
    case clNumbers:
      return Text(TicketNumbersText(t));
    case clType:
      return Text(PlayTypeText(t.Type));
    case clRange: {
      // An empty range text is shown as すべて.
      const std::string range = TicketRangeText(t);
      return range.empty() ? QStringLiteral("すべて") : Text(range);
    }
    case clNewest:
      return c.HasNewest ? DrawText(c.Newest) : QStringLiteral("なし");
    case clResult:
      // Left empty when there is no newest draw, since the 最新の抽せん column already says なし.
      return c.HasNewest ? Text(HitText(c.NewestTier, c.NewestConflict)) : QString();
    case clCovered:
      return QString::number(c.Covered);
    case clWins:
      return QString::number(c.TotalWins());
    case clTiers:
      return Text(WinsText(t, c));
    // clCount only counts the columns and never names a shown one.
    case clCount:
      break;
  }
  return {};
}

QVariant TCheckModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The order must match TColumn, because section indexes this array directly.
  static const char* const kNames[] = {"番号",         "ゲーム", "数字",     "種類",   "対象の回",
                                       "最新の抽せん", "結果",   "抽せん数", "当せん", "内訳"};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= clCount) return {};
  return QString::fromUtf8(kNames[section]);
}

void TCheckDrawsModel::SetHits(TDrawKind kind, std::vector<TTicketHit> hits) {
  beginResetModel();
  kind_ = kind;
  hits_ = std::move(hits);
  endResetModel();
}

int TCheckDrawsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

// Four columns, matching kNames in headerData and the switch in data.
int TCheckDrawsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TCheckDrawsModel::data(const QModelIndex& index, int role) const {
  // Only text is given, so all four columns take the view's default alignment.
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
  // Newest first, as the player reads a history.
  const TTicketHit& hit = hits_[hits_.size() - 1 - static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case 0:
      return QStringLiteral("第%1回").arg(hit.Draw.Number);
    case 1:
      return Text(DateText(hit.Draw.Date));
    case 2:
      return Text(DrawNumbersText(kind_, hit.Draw));
    // Column 3, the only one left, since columnCount is 4.
    default:
      return Text(HitText(hit.Tier, hit.Conflict));
  }
}

QVariant TCheckDrawsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kNames[] = {"回", "抽せん日", "当せん番号", "結果"};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 4) return {};
  return QString::fromUtf8(kNames[section]);
}

// Lays out the status label above a vertical splitter with the ticket grid on top and the draws
// grid below. Both models are children of this view.
TCheckView::TCheckView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  LblChecks = new QLabel(this);
  LblChecks->setObjectName(QStringLiteral("LblChecks"));
  LblChecks->setWordWrap(true);
  LblChecks->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LblChecks->setText(QStringLiteral("実行を押すと、購入番号を結果ファイルの抽せんと照合します。"));
  layout->addWidget(LblChecks);

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("SplitterChecks"));
  layout->addWidget(splitter_, 1);
  GridChecks = MakeGrid(splitter_, "GridChecks");
  model_ = new TCheckModel(this);
  sorted_ = new QSortFilterProxyModel(this);
  sorted_->setSourceModel(model_);
  sorted_->setSortRole(TCheckModel::SortRole);
  GridChecks->setModel(sorted_);
  GridChecks->setSortingEnabled(true);
  // Tickets open in ascending 番号 order until the user clicks a header.
  GridChecks->sortByColumn(TCheckModel::clId, Qt::AscendingOrder);
  GridCheckDraws = MakeGrid(splitter_, "GridCheckDraws");
  draws_ = new TCheckDrawsModel(this);
  GridCheckDraws->setModel(draws_);
  splitter_->addWidget(GridChecks);
  splitter_->addWidget(GridCheckDraws);
  // Of any extra height, the ticket grid takes 3 parts and the draws grid 2.
  splitter_->setStretchFactor(0, 3);
  splitter_->setStretchFactor(1, 2);
  // Each change of the selected ticket refills the lower grid.
  connect(GridChecks->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowDraws(); });
}

TCheckView::~TCheckView() = default;

void TCheckView::Execute(const std::string& resultDir, const TTicketList& tickets) {
  // The tab counts as executed even when it ends up showing only a message.
  executed_ = true;
  // The models let go of what they show before the history they point into goes.
  draws_->SetHits(dkLoto6, {});
  model_->SetRows({});
  // The checker goes before history_ is reassigned on the next line.
  checker_.reset();
  history_ = ReadDrawHistory(resultDir);

  QStringList lines;
  std::vector<TCheckModel::TRow> rows;
  for (const TTicketEntry& e : tickets.Entries)
    if (e.Ticket) rows.push_back({e.Id, *e.Ticket, {}});
  const std::string state = DrawHistoryState(history_);
  if (rows.empty()) {
    lines << QStringLiteral("購入番号がありません。設定 → 購入番号... で登録してください。");
  } else if (!state.empty()) {
    lines << Text(state);
    rows.clear();
  } else {
    // The checker is made only on this path, so in every other case ShowDraws finds it null and
    // shows no draws.
    checker_ = std::make_unique<TTicketChecker>(history_);
    std::int64_t wins = 0;
    for (TCheckModel::TRow& row : rows) {
      row.Check = checker_->Check(row.Ticket);
      wins += row.Check.TotalWins();
    }
    std::int64_t draws = 0;
    // Totals every kind's draws. For example, tickets winning 3 and 1 times over 200 Loto6 and 300
    // Numbers draws read 当せん 4回 (結果ファイルの抽せん 500回).
    for (const TKindHistory& h : history_.Kinds) draws += static_cast<std::int64_t>(h.Draws.size());
    lines << QStringLiteral("購入番号 %1件、当せん %2回 (結果ファイルの抽せん %3回)")
                 .arg(rows.size())
                 .arg(wins)
                 .arg(draws);
  }
  // The unreadable entries are listed after the summary in all three cases.
  for (const std::string& problem : tickets.Problems()) lines << Text(problem);
  LblChecks->setText(lines.join(QLatin1Char('\n')));
  model_->SetRows(std::move(rows));
  GridChecks->resizeColumnsToContents();
  // Row 0 of the view is the first row in the current sort order. Selecting it fills the draws
  // grid at once.
  if (model_->rowCount() > 0) GridChecks->selectRow(0);
}

void TCheckView::ShowDraws() {
  const QModelIndexList selected = GridChecks->selectionModel()->selectedRows();
  // There is no selection, or no checker: before Execute, with no tickets, or with an untrusted
  // history.
  if (selected.isEmpty() || !checker_) {
    draws_->SetHits(dkLoto6, {});
    return;
  }
  // The selected index is in the proxy's order; mapToSource turns it into the index of Rows().
  // Single selection means only the first index counts.
  const TCheckModel::TRow& row = model_->Rows()[static_cast<std::size_t>(sorted_->mapToSource(selected[0]).row())];
  // The ticket's kind goes along so that the winning numbers are formatted for its game.
  draws_->SetHits(row.Ticket.Kind, checker_->Hits(row.Ticket));
  GridCheckDraws->resizeColumnsToContents();
}

}  // namespace numloto
