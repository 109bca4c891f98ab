/*
 * Reads the result folder on a worker thread and shows each draw kind in its own tab. Load counts
 * requests in wanted_ and runs one reader at a time. The reader posts its history back to the GUI
 * thread, where Arrived joins it and either shows the history, if no newer request came, or starts
 * another read. Show hands the shared history to each kind's TDrawListModel, which keeps only row
 * indices into it, filtered by the find box and sorted by a column or by best win. Tickets add a
 * 当せん column to each kind that has any.
 */
#include "shell/draws_view.h"

#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "history/draw_summary.h"
#include "run/folders.h"
#include "shell/grow_window.h"

namespace numloto {
namespace {

// Returns the object, so a widget can be made, named and stored in one expression.
template <typename T>
T* Named(T* object, const QString& name) {
  object->setObjectName(name);
  return object;
}

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// What the list shows before the first read, or when the files cannot be
// trusted: no draws, and nothing to free.
std::shared_ptr<const TDrawHistory> NoHistory() {
  static const TDrawHistory none;
  // Aliasing constructor with an empty owner: it points at the static, nothing counts it and
  // nothing deletes it. Every caller shares the one empty history.
  return {std::shared_ptr<const TDrawHistory>(), &none};
}

}  // namespace

// Starting on the empty history keeps (*history_) valid before the first read.
TDrawListModel::TDrawListModel(TDrawKind kind, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), history_(NoHistory()) {}

void TDrawListModel::SetHistory(std::shared_ptr<const TDrawHistory> history) {
  history_ = std::move(history);
  Refill();
}

void TDrawListModel::SetQuery(const TDrawQuery& query) {
  // An unchanged query causes no reset, so the selection and scroll position survive.
  if (query == query_) return;
  query_ = query;
  Refill();
}

void TDrawListModel::SetWins(bool tickets, std::map<std::int64_t, std::vector<TDrawWin>> wins) {
  tickets_ = tickets;
  wins_ = std::move(wins);
  // Without tickets there is no wins column, so a sort by it falls back to column_.
  if (!tickets_) byWins_ = false;
  Refill();
}

// The wins column follows the kind's draw columns, so with 5 of them it is column 5. Without
// tickets it is -1, which no column index equals.
int TDrawListModel::WinsColumn() const { return tickets_ ? DrawColumnCount(kind_) : -1; }

QString TDrawListModel::WinsText(const TDraw& draw) const {
  const auto at = wins_.find(draw.Number);
  if (at == wins_.end()) return {};
  QStringList wins;
  for (const TDrawWin& win : at->second)
    wins << QStringLiteral("%1 (購入番号 %2)").arg(Text(std::string(TierText(win.Tier)))).arg(win.TicketId);
  return wins.join(QStringLiteral("、"));
}

void TDrawListModel::Refill() {
  beginResetModel();
  const std::vector<TDraw>& draws = (*history_)[kind_].Draws;
  // The wins sort starts from draw number, newest first. The stable sort below then keeps newest
  // first among draws of equal rank.
  rows_ = ListDraws(draws, kind_, query_, byWins_ ? dcNumber : column_, byWins_ || descending_);
  if (byWins_) {
    // The best tier first (the lower its value, the better), then draws
    // with no win; newest first among equals.
    const auto rank = [this, &draws](std::uint32_t row) {
      const auto at = wins_.find(draws[row].Number);
      // kTiers stands for no win and ranks after every tier.
      int best = kTiers;
      if (at != wins_.end())
        for (const TDrawWin& win : at->second) best = std::min(best, static_cast<int>(win.Tier));
      return best;
    };
    std::stable_sort(rows_.begin(), rows_.end(), [&](std::uint32_t a, std::uint32_t b) {
      // Descending on the wins column puts the lowest rank, the best tier, first. Ascending
      // reverses this, so draws with no win lead.
      return descending_ ? rank(a) < rank(b) : rank(a) > rank(b);
    });
  }
  endResetModel();
}

int TDrawListModel::DrawCount() const { return static_cast<int>((*history_)[kind_].Draws.size()); }

// `row` is a view row; rows_ maps it to the index in the kind's draws.
const TDraw& TDrawListModel::DrawAt(int row) const {
  return (*history_)[kind_].Draws[rows_[static_cast<std::size_t>(row)]];
}

int TDrawListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDrawListModel::columnCount(const QModelIndex& parent) const {
  // One more column when this kind has tickets.
  return parent.isValid() ? 0 : DrawColumnCount(kind_) + (tickets_ ? 1 : 0);
}

QVariant TDrawListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  // The wins column gives text only and keeps the default alignment.
  if (index.column() == WinsColumn()) return role == Qt::DisplayRole ? WinsText(DrawAt(index.row())) : QVariant();
  const auto column = static_cast<TDrawColumn>(index.column());
  if (role == Qt::DisplayRole) return Text(DrawCellText(kind_, DrawAt(index.row()), column));
  if (role == Qt::TextAlignmentRole) {
    const bool right = column == dcNumber || column == dcBonus;
    return QVariant::fromValue(Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  }
  return {};
}

QVariant TDrawListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount() || role != Qt::DisplayRole) return {};
  if (section == WinsColumn()) return QStringLiteral("当せん");
  const std::string_view title = DrawColumnTitle(kind_, static_cast<TDrawColumn>(section));
  return QString::fromUtf8(title.data(), static_cast<int>(title.size()));
}

// The model sorts itself, with no proxy. The view calls this on a header click and from
// sortByColumn.
void TDrawListModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  byWins_ = column == WinsColumn();
  // column_ keeps the last draw column, so a later SetWins without tickets sorts by it again.
  if (!byWins_) column_ = static_cast<TDrawColumn>(column);
  descending_ = order == Qt::DescendingOrder;
  Refill();
}

TDrawsView::TDrawsView(QWidget* parent) : QWidget(parent), history_(NoHistory()) {
  setMinimumSize(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageDraws = Named(new QTabWidget(this), QStringLiteral("PageDraws"));
  PageDraws->setTabPosition(QTabWidget::South);
  layout->addWidget(PageDraws);
  static const char* const kSuffixes[] = {"Num3", "Num4", "MiniLoto", "Loto6"};
  // kSuffixes is indexed by each kind's value to name its widgets.
  for (TDrawKind kind : AllDrawKinds) BuildPane(kind, kSuffixes[kind]);
  PageDraws->setCurrentIndex(0);
  ApplyLatestFont();
}

TDrawsView::~TDrawsView() {
  // Joining here ensures the reader thread never outlives the view it posts to.
  if (reader_.joinable()) reader_.join();
}

void TDrawsView::BuildPane(TDrawKind kind, const char* suffix) {
  const QString name = QString::fromLatin1(suffix);
  auto* sheet = TabSheetDraws[kind] = Named(new QWidget(PageDraws), QStringLiteral("TabSheetDraws") + name);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* latest = LblDrawsLatest[kind] = Named(new QLabel(QStringLiteral("「実行」で結果ファイルを読み込みます"), sheet),
                                              QStringLiteral("LblDrawsLatest") + name);
  // The "draw" property picks the large font in ApplyLatestFont. It stays false until Show puts a
  // draw here.
  latest->setProperty("draw", false);
  latest->setWordWrap(true);
  latest->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(latest);

  auto* bar = new QHBoxLayout;
  auto* find = EdtDrawsFind[kind] = Named(new QLineEdit(sheet), QStringLiteral("EdtDrawsFind") + name);
  find->setPlaceholderText(QStringLiteral("回 (1393) または 抽せん日 (2003/11/02, 2003/11, 2003/) で検索"));
  find->setClearButtonEnabled(true);
  bar->addWidget(find, 1);
  LblDrawsCount[kind] = Named(new QLabel(sheet), QStringLiteral("LblDrawsCount") + name);
  bar->addWidget(LblDrawsCount[kind]);
  layout->addLayout(bar);

  auto* model = models_[kind] = new TDrawListModel(kind, this);
  auto* grid = GridDraws[kind] = Named(new QTableView(sheet), QStringLiteral("GridDraws") + name);
  grid->setModel(model);
  grid->verticalHeader()->hide();
  // Rows of one height: the view never measures 100,000 of them.
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The font's line height plus 4 pixels.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setAlternatingRowColors(true);
  grid->setWordWrap(false);
  // Tab moves on to the next control, as from the log boxes.
  grid->setTabKeyNavigation(false);
  grid->setSortingEnabled(true);
  // Newest first at the start; this goes through the model's sort.
  grid->sortByColumn(dcNumber, Qt::DescendingOrder);
  layout->addWidget(grid, 1);

  // Every keystroke refilters the list and updates the count beside the box.
  connect(find, &QLineEdit::textChanged, this, [this, kind](const QString& text) {
    models_[kind]->SetQuery(ParseDrawQuery(text.toStdString()));
    ShowCount(kind);
  });
  PageDraws->addTab(sheet,
                    QString::fromUtf8(DrawShape(kind).Name.data(), static_cast<int>(DrawShape(kind).Name.size())));
}

void TDrawsView::Load(const std::string& resultDir) {
  // While a reader runs, only the request is recorded; Arrived starts a fresh read for it, so at
  // most one reader runs at a time.
  ++wanted_;
  readDir_ = resultDir;
  if (!reader_.joinable()) StartRead();
}

void TDrawsView::StartRead() {
  // Only before anything has been shown; afterwards the old list stays in place until the new one
  // arrives.
  if (!ever_) {
    for (QLabel* latest : LblDrawsLatest) latest->setText(QStringLiteral("読み込み中…"));
  }
  // Generation and folder are copied in, so a later Load cannot change this read.
  reader_ = std::thread([this, generation = wanted_, dir = readDir_] {
    std::shared_ptr<TDrawHistory> history;
    try {
      history = std::make_shared<TDrawHistory>(ReadDrawHistory(dir));
    } catch (const std::exception& e) {
      // Only memory can run out; the tab then says so in place of the list.
      history = std::make_shared<TDrawHistory>();
      history->FolderError = e.what();
    }
    // The view outlives the thread (its destructor joins it), and an event
    // still queued goes with the view.
    QMetaObject::invokeMethod(
        this, [this, generation, history] { Arrived(generation, history); }, Qt::QueuedConnection);
  });
}

void TDrawsView::Arrived(std::uint64_t generation, std::shared_ptr<const TDrawHistory> history) {
  // Posting this call was the reader's last step; joining frees reader_ for the next read.
  reader_.join();
  // Traced: Load is called twice while a read runs, so wanted_ becomes 2 while that read carries
  // 1; its history is dropped and a new read starts for 2.
  if (generation == wanted_) {
    Show(std::move(history));
    shown_ = generation;
    emit Loaded();
  } else if (Loading()) {
    // Asked for again meanwhile: result/ may have changed since.
    StartRead();
  }
}

// Waits in a nested event loop, which keeps handling events, until Loaded is emitted.
void TDrawsView::Execute(const std::string& resultDir) {
  Load(resultDir);
  if (!Loading()) return;
  QEventLoop loop;
  connect(this, &TDrawsView::Loaded, &loop, &QEventLoop::quit);
  loop.exec();
}

// Bumping wanted_ means a read still in flight arrives with an older generation, and its history
// is then never shown.
void TDrawsView::Take(TDrawHistory history) {
  shown_ = ++wanted_;
  Show(std::make_shared<const TDrawHistory>(std::move(history)));
  emit Loaded();
}

// Otherwise nothing is read now, and showEvent reads the folder when the tab is first shown.
void TDrawsView::ResultChanged(const std::string& resultDir) {
  if (ever_ || Loading() || isVisible()) Load(resultDir);
}

void TDrawsView::Show(std::shared_ptr<const TDrawHistory> history) {
  history_ = std::move(history);
  ever_ = true;
  // A non-empty state means the files cannot be trusted. The models then get the empty history,
  // and the message replaces the list.
  const std::string state = DrawHistoryState(*history_);
  for (TDrawKind kind : AllDrawKinds) {
    models_[kind]->SetHistory(state.empty() ? history_ : NoHistory());
    const std::string newest = state.empty() ? LatestDrawText(kind, (*history_)[kind].Draws) : std::string();
    // The untrusted state comes first, then the newest draw, then a note that there are no draws.
    LblDrawsLatest[kind]->setText(Text(!state.empty() ? state : !newest.empty() ? newest : "抽せんがありません"));
    // Only a draw in large type; anything else reads as a message.
    LblDrawsLatest[kind]->setProperty("draw", !newest.empty());
    const bool list = state.empty();
    EdtDrawsFind[kind]->setVisible(list);
    LblDrawsCount[kind]->setVisible(list);
    GridDraws[kind]->setVisible(list);
    ShowCount(kind);
    // Columns are fitted only when the list is shown.
    if (list) FitColumns(kind);
  }
  ShowWins();
  ApplyLatestFont();
}

void TDrawsView::SetTickets(TTicketList tickets) {
  tickets_ = std::move(tickets);
  ShowWins();
}

void TDrawsView::ShowWins() {
  const TTicketChecker checker(*history_);
  for (TDrawKind kind : AllDrawKinds) {
    // Whether any ticket is of this kind decides whether its list has a 当せん column.
    const bool any = std::any_of(tickets_.Entries.begin(), tickets_.Entries.end(),
                                 [kind](const TTicketEntry& e) { return e.Ticket && e.Ticket->Kind == kind; });
    models_[kind]->SetWins(any,
                           any ? WinsByDraw(tickets_, kind, checker) : std::map<std::int64_t, std::vector<TDrawWin>>{});
  }
}

void TDrawsView::FitColumns(TDrawKind kind) {
  // The cells of a column all have one width but for the draw number, which
  // is widest at the newest draw: its row and the header are measured, not
  // the thousand rows the view would measure.
  const std::vector<TDraw>& draws = (*history_)[kind].Draws;
  if (draws.empty()) return;
  QTableView& grid = *GridDraws[kind];
  QHeaderView& header = *grid.horizontalHeader();
  const QFontMetrics metrics(grid.font());
  // As the style pads an item's text, and the grid line.
  const int padding = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + 1;
  for (int column = 0; column < DrawColumnCount(kind); ++column) {
    const QString text = Text(DrawCellText(kind, draws.back(), static_cast<TDrawColumn>(column)));
    // A column is never narrower than its header needs.
    header.resizeSection(column, std::max(header.sectionSizeHint(column), metrics.horizontalAdvance(text) + padding));
  }
}

void TDrawsView::ShowCount(TDrawKind kind) {
  const TDrawListModel& model = *models_[kind];
  const int all = model.DrawCount();
  const int listed = model.rowCount();
  // For example 1393件 unfiltered, or 12件 / 1393件 while a query matches 12 draws.
  LblDrawsCount[kind]->setText(listed == all ? QStringLiteral("%1件").arg(all)
                                             : QStringLiteral("%1件 / %2件").arg(listed).arg(all));
}

void TDrawsView::ApplyLatestFont() {
  for (QLabel* latest : LblDrawsLatest) {
    QFont large = font();
    // Labels that show no draw get the widget's plain font back.
    if (latest->property("draw").toBool()) {
      // A font set in pixels reports no point size and one set in points reports no pixel size, so
      // whichever is set is doubled.
      if (large.pixelSize() > 0) {
        large.setPixelSize(large.pixelSize() * 2);
      } else {
        large.setPointSizeF(large.pointSizeF() * 2);
      }
      large.setBold(true);
    }
    latest->setFont(large);
  }
}

void TDrawsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!grown_) {
    grown_ = true;
    // Room for the newest draw on one line above a page of the list.
    GrowWhereItStands(*window(), QSize(640, 480));
  }
  // The first showing reads the folder when nothing has been shown yet and no read is running.
  if (!ever_ && !Loading()) Load(ResultDir);
}

void TDrawsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new widget font means recomputing the doubled size from it.
  if (event->type() == QEvent::FontChange) ApplyLatestFont();
}

}  // namespace numloto
