#pragma once
// The tab "抽せん結果": for each kind its newest draw in large type above
// the list of every draw it holds, newest first, searchable by draw number
// and by date and sortable by column. It reads the result folder on a
// thread of its own, so the window never waits for the disk, and writes
// nothing.
#include <QAbstractTableModel>
#include <QWidget>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "history/draw_history.h"
#include "history/draw_list.h"
#include "history/ticket_list.h"

class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;

namespace numloto {

// One kind's draws as the list shows them: one row per draw the search
// matches, in the order of the column sorted by (at first 回, newest
// first). Columns as DrawColumnTitle names them.
class TDrawListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  TDrawListModel(TDrawKind kind, QObject* parent);

  // Lists the kind's draws of `history`, keeping the search and the order.
  void SetHistory(std::shared_ptr<const TDrawHistory> history);
  // Lists only the draws `query` matches.
  void SetQuery(const TDrawQuery& query);
  // What the player's tickets won in each draw (WinsByDraw), shown in a
  // last column "当せん" when the kind has tickets (`tickets`), sortable
  // with the best tier first.
  void SetWins(bool tickets, std::map<std::int64_t, std::vector<TDrawWin>> wins);
  // The kind's draws, matched or not.
  int DrawCount() const;
  const TDraw& DrawAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  void Refill();
  int WinsColumn() const;
  QString WinsText(const TDraw& draw) const;

  TDrawKind kind_;
  std::shared_ptr<const TDrawHistory> history_;
  TDrawQuery query_;
  TDrawColumn column_ = dcNumber;
  bool descending_ = true;
  std::vector<std::uint32_t> rows_;  // places in the kind's draws
  bool tickets_ = false;
  bool byWins_ = false;  // sorted by the column "当せん"
  std::map<std::int64_t, std::vector<TDrawWin>> wins_;
};

class TDrawsView : public QWidget {
  Q_OBJECT

 public:
  explicit TDrawsView(QWidget* parent = nullptr);
  // Waits for a read in flight to end.
  ~TDrawsView() override;
  TDrawsView(const TDrawsView&) = delete;
  TDrawsView& operator=(const TDrawsView&) = delete;

  // Components, each also carrying its name as its Qt object name; the
  // sub-tabs are in the order of TDrawKind.
  QTabWidget* PageDraws;
  std::array<QWidget*, kDrawKinds> TabSheetDraws{};
  std::array<QLabel*, kDrawKinds> LblDrawsLatest{};   // the newest draw, or what stands in for the list
  std::array<QLineEdit*, kDrawKinds> EdtDrawsFind{};  // the search
  std::array<QLabel*, kDrawKinds> LblDrawsCount{};    // draws listed
  std::array<QTableView*, kDrawKinds> GridDraws{};

  // Starts reading the result files in `resultDir` (UTF-8, ending in "/")
  // on a thread of its own and returns; the tab shows them once read (and
  // emits Loaded). A read asked for while one is in flight starts when
  // that one ends, which is then not shown.
  void Load(const std::string& resultDir);
  // Execute on the tab: Load, then waits for it, letting the window paint
  // meanwhile.
  void Execute(const std::string& resultDir);
  // Shows a history read elsewhere (right after a run wrote result/); a
  // read in flight is then not shown.
  void Take(TDrawHistory history);
  // result/ may have changed: read again now when the tab has shown draws
  // or is showing; otherwise the first show reads it.
  void ResultChanged(const std::string& resultDir);
  bool Loading() const { return shown_ < wanted_; }
  // The player's tickets: each draw one of them won in shows the tier.
  void SetTickets(TTicketList tickets);

  // What the tab shows (empty before the first read ends).
  const TDrawHistory& History() const { return *history_; }
  TDrawListModel* Model(TDrawKind kind) const { return models_[kind]; }

 signals:
  void Loaded();

 protected:
  // The first show reads the result folder (see ResultChanged), and grows
  // a window too small for the list where it stands (see grow_window.h).
  void showEvent(QShowEvent* event) override;
  // The newest draws stay twice the size of the window's type.
  void changeEvent(QEvent* event) override;

 private:
  void BuildPane(TDrawKind kind, const char* suffix);
  void StartRead();
  void Arrived(std::uint64_t generation, std::shared_ptr<const TDrawHistory> history);
  void Show(std::shared_ptr<const TDrawHistory> history);
  void ShowCount(TDrawKind kind);
  void FitColumns(TDrawKind kind);
  void ApplyLatestFont();
  void ShowWins();

  std::array<TDrawListModel*, kDrawKinds> models_{};
  TTicketList tickets_;
  std::shared_ptr<const TDrawHistory> history_;
  // Reads are numbered as asked for; the tab shows the newest it was given.
  std::uint64_t wanted_ = 0;
  std::uint64_t shown_ = 0;
  bool ever_ = false;  // a history was shown
  bool grown_ = false;
  std::string readDir_;
  std::thread reader_;
};

}  // namespace numloto
