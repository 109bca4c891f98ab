#pragma once
// The tab "当せん確認": each of the player's tickets with its result in the
// newest draw it covers and its wins per tier over the history; below,
// the draws the selected ticket won in (and those the files disagree on).
// It reads the result folder and writes nothing.
#include <QAbstractTableModel>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "history/draw_history.h"
#include "history/ticket_check.h"
#include "history/ticket_list.h"

class QLabel;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;

namespace numloto {

// One row per ticket. Columns: 番号, ゲーム, 数字, 種類, 対象の回, 最新の抽せん,
// 結果, 抽せん数, 当せん, 内訳. Qt::DisplayRole gives the text shown,
// SortRole the value sorted by.
class TCheckModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int SortRole = Qt::UserRole;
  enum TColumn { clId, clGame, clNumbers, clType, clRange, clNewest, clResult, clCovered, clWins, clTiers, clCount };

  struct TRow {
    std::int64_t Id = 0;
    TTicket Ticket;
    TTicketCheck Check;
  };

  using QAbstractTableModel::QAbstractTableModel;
  void SetRows(std::vector<TRow> rows);
  const std::vector<TRow>& Rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<TRow> rows_;
};

// The draws of one ticket. Columns: 回, 抽せん日, 当せん番号, 結果.
class TCheckDrawsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetHits(TDrawKind kind, std::vector<TTicketHit> hits);
  const std::vector<TTicketHit>& Hits() const { return hits_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  TDrawKind kind_ = dkLoto6;
  std::vector<TTicketHit> hits_;
};

class TCheckView : public QWidget {
  Q_OBJECT

 public:
  explicit TCheckView(QWidget* parent = nullptr);
  ~TCheckView() override;

  // Components, each also carrying its name as its Qt object name.
  QLabel* LblChecks;           // how many tickets and draws, what could not be read
  QTableView* GridChecks;      // the tickets (TCheckModel, sortable)
  QTableView* GridCheckDraws;  // the selected ticket's draws (TCheckDrawsModel)

  // Reads the result files in `resultDir` (UTF-8, ending in "/") afresh and
  // checks `tickets` against them; the tickets that are no ticket are named
  // in LblChecks. When the history cannot be trusted (DrawHistoryState),
  // only that is shown.
  void Execute(const std::string& resultDir, const TTicketList& tickets);
  // Whether Execute has run since the view was made or last marked stale:
  // the tab then shows what it found.
  bool Executed() const { return executed_; }
  // result/ changed: what the tab shows is no longer the truth, and the
  // window checks again when it next shows the tab.
  void MarkStale() { executed_ = false; }

  TCheckModel* Model() const { return model_; }
  TCheckDrawsModel* DrawsModel() const { return draws_; }
  QSplitter* Splitter() const { return splitter_; }

 private:
  void ShowDraws();

  QSplitter* splitter_ = nullptr;
  TCheckModel* model_ = nullptr;
  QSortFilterProxyModel* sorted_ = nullptr;
  TCheckDrawsModel* draws_ = nullptr;
  TDrawHistory history_;
  std::unique_ptr<TTicketChecker> checker_;
  bool executed_ = false;
};

}  // namespace numloto
