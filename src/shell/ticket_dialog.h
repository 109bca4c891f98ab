#pragma once
// 設定 → "購入番号...": the player's tickets listed, to add, change and
// remove. Every edit is checked as it is made; what the dialog holds is
// stored only when it closes with OK.
#include <QDialog>

#include "history/ticket_list.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace numloto {

class TTicketDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows `tickets` for editing; entries that are no ticket are listed
  // with their problem, and can be removed or changed into a ticket.
  explicit TTicketDialog(TTicketList tickets, QWidget* parent = nullptr);

  // Components, each also carrying its name as its Qt object name.
  QTableWidget* GridTickets;  // 番号, ゲーム, 数字, 種類, 対象の回: one row per entry
  QComboBox* CmbGame;         // NUMBERS3, NUMBERS4, MINI LOTO, LOTO6
  QLineEdit* EdtNumbers;
  QComboBox* CmbType;      // the types of the game chosen; empty and disabled for LOTO
  QLineEdit* EdtFrom;      // 第N回 or N; empty: from the first draw
  QLineEdit* EdtTo;        // empty: no end
  QPushButton* BtnAdd;     // "追加"
  QPushButton* BtnChange;  // "変更": the selected entry
  QPushButton* BtnRemove;  // "削除": the selected entry
  QLabel* LblTicketError;  // the message of the last edit refused
  QDialogButtonBox* Buttons;

  // The list as edited.
  const TTicketList& Tickets() const { return tickets_; }

 private:
  // The editor's fields read as a ticket; false (with the message shown)
  // when they are none.
  bool ReadFields(TTicket& ticket);
  void ShowTypes();
  void ShowSelected();
  void ShowList(std::int64_t selectId);
  std::int64_t SelectedId() const;
  void Refuse(const QString& message);

  TTicketList tickets_;
};

}  // namespace numloto
