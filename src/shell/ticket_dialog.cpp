/*
 * Builds the ticket editor: a read-only table of the list's entries above a form, a red error
 * label, Add/Change/Remove buttons and OK/Cancel. Every edit goes through ReadFields, which hands
 * the form to ReadTicket and shows its refusal, and changes only the dialog's own copy, tickets_.
 * ShowList then rebuilds the table from that copy and reselects a row. Selecting a row fills the
 * form through ShowSelected, changing the game refills the types through ShowTypes, and SelectedId
 * reads the id kept in column 0, with 0 meaning nothing is selected.
 */
#include "shell/ticket_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace numloto {
namespace {

// Sets the Qt object name and hands back the same pointer, so a widget is created and named in one
// expression.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// Built from the view's size, so the text need not end in a null byte.
QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Selectable and enabled but not editable: the table is never edited in place, only through the
// form.
QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

TTicketDialog::TTicketDialog(TTicketList tickets, QWidget* parent) : QDialog(parent), tickets_(std::move(tickets)) {
  setObjectName(QStringLiteral("TicketDialog"));
  setWindowTitle(QStringLiteral("購入番号"));
  auto* layout = new QVBoxLayout(this);

  GridTickets = Named(new QTableWidget(0, 5, this), "GridTickets");
  GridTickets->setHorizontalHeaderLabels({QStringLiteral("番号"), QStringLiteral("ゲーム"), QStringLiteral("数字"),
                                          QStringLiteral("種類"), QStringLiteral("対象の回")});
  GridTickets->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridTickets->setSelectionMode(QAbstractItemView::SingleSelection);
  GridTickets->verticalHeader()->hide();
  GridTickets->horizontalHeader()->setStretchLastSection(true);
  GridTickets->setTabKeyNavigation(false);
  // At least as wide as 70 letters "x" in the table's font, and 200 pixels high.
  GridTickets->setMinimumSize(GridTickets->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 70, 200);
  layout->addWidget(GridTickets, 1);

  auto* form = new QFormLayout;
  CmbGame = Named(new QComboBox(this), "CmbGame");
  // The code relies on item i being the kind whose value is i, since the index is cast straight to
  // TDrawKind here and in ShowSelected and ReadFields.
  for (TDrawKind kind : AllDrawKinds) CmbGame->addItem(Text(DrawShape(kind).Name));
  // This runs before the signal is connected, so ShowTypes is called by hand after all the
  // connections.
  CmbGame->setCurrentIndex(dkLoto6);
  form->addRow(QStringLiteral("ゲーム(&G):"), CmbGame);
  EdtNumbers = Named(new QLineEdit(this), "EdtNumbers");
  EdtNumbers->setPlaceholderText(QStringLiteral("1,5,12,23,34,41 / 123"));
  form->addRow(QStringLiteral("数字(&N):"), EdtNumbers);
  CmbType = Named(new QComboBox(this), "CmbType");
  form->addRow(QStringLiteral("種類(&T):"), CmbType);
  auto* range = new QHBoxLayout;
  EdtFrom = Named(new QLineEdit(this), "EdtFrom");
  EdtTo = Named(new QLineEdit(this), "EdtTo");
  EdtFrom->setPlaceholderText(QStringLiteral("最初から"));
  EdtTo->setPlaceholderText(QStringLiteral("最新まで"));
  range->addWidget(EdtFrom);
  range->addWidget(new QLabel(QStringLiteral("回から"), this));
  range->addWidget(EdtTo);
  range->addWidget(new QLabel(QStringLiteral("回まで"), this));
  form->addRow(QStringLiteral("対象の回(&R):"), range);
  layout->addLayout(form);

  LblTicketError = Named(new QLabel(this), "LblTicketError");
  QPalette pal = LblTicketError->palette();
  pal.setColor(QPalette::WindowText, Qt::red);
  LblTicketError->setPalette(pal);
  LblTicketError->setWordWrap(true);
  LblTicketError->hide();
  layout->addWidget(LblTicketError);

  auto* edits = new QHBoxLayout;
  BtnAdd = Named(new QPushButton(QStringLiteral("追加(&A)"), this), "BtnAdd");
  BtnChange = Named(new QPushButton(QStringLiteral("変更(&C)"), this), "BtnChange");
  BtnRemove = Named(new QPushButton(QStringLiteral("削除(&D)"), this), "BtnRemove");
  for (QPushButton* button : {BtnAdd, BtnChange, BtnRemove}) {
    // Return in a field adds nothing behind the user's back: only OK is the default.
    button->setAutoDefault(false);
    edits->addWidget(button);
  }
  edits->addStretch(1);
  layout->addLayout(edits);

  Buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "Buttons");
  layout->addWidget(Buttons);

  connect(Buttons, &QDialogButtonBox::accepted, this, &TTicketDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &TTicketDialog::reject);
  connect(CmbGame, &QComboBox::currentIndexChanged, this, [this] { ShowTypes(); });
  connect(GridTickets, &QTableWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
  // textEdited fires only on the user's typing, not on setText, so ShowSelected hides the label
  // itself.
  for (QLineEdit* edit : {EdtNumbers, EdtFrom, EdtTo})
    connect(edit, &QLineEdit::textEdited, LblTicketError, &QLabel::hide);
  connect(BtnAdd, &QPushButton::clicked, this, [this] {
    TTicket ticket;
    // On success the new entry is selected by the id Add returns.
    if (ReadFields(ticket)) ShowList(tickets_.Add(ticket));
  });
  connect(BtnChange, &QPushButton::clicked, this, [this] {
    const std::int64_t id = SelectedId();
    TTicket ticket;
    if (id == 0) {
      Refuse(QStringLiteral("変更する購入番号を選んでください"));
    } else if (ReadFields(ticket)) {
      // The entry keeps its id, so ShowList selects the same row again.
      tickets_.Replace(id, ticket);
      ShowList(id);
    }
  });
  connect(BtnRemove, &QPushButton::clicked, this, [this] {
    const std::int64_t id = SelectedId();
    if (id == 0) {
      Refuse(QStringLiteral("削除する購入番号を選んでください"));
      return;
    }
    tickets_.Remove(id);
    // No row is selected afterwards, so Change and Remove end up disabled.
    ShowList(0);
  });

  ShowTypes();
  ShowList(0);
}

void TTicketDialog::ShowTypes() {
  const auto kind = static_cast<TDrawKind>(CmbGame->currentIndex());
  // The type chosen before is kept when the new game offers one of the same text.
  const QString before = CmbType->currentText();
  CmbType->clear();
  for (int t = ptStraight; t < kPlayTypes; ++t)
    if (GameHasType(kind, static_cast<TPlayType>(t))) CmbType->addItem(Text(PlayTypeText(static_cast<TPlayType>(t))));
  // When the game has no type, the combo is disabled and ReadFields passes an empty type.
  CmbType->setEnabled(CmbType->count() > 0);
  if (const int at = CmbType->findText(before); at >= 0) CmbType->setCurrentIndex(at);
}

void TTicketDialog::ShowList(std::int64_t selectId) {
  // Blocking signals keeps the row selection below from running ShowSelected and overwriting the
  // form, so the buttons are enabled here by hand.
  const QSignalBlocker block(GridTickets);
  // Spans are cleared first because a row that showed an unreadable entry may now hold a ticket.
  GridTickets->clearSpans();
  GridTickets->setRowCount(static_cast<int>(tickets_.Entries.size()));
  int selectRow = -1;
  for (int row = 0; row < GridTickets->rowCount(); ++row) {
    const TTicketEntry& e = tickets_.Entries[static_cast<std::size_t>(row)];
    if (e.Id == selectId) selectRow = row;
    auto* id = Cell(QString::number(e.Id));
    // The id goes into column 0's UserRole, which is where SelectedId reads it.
    id->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(e.Id));
    GridTickets->setItem(row, 0, id);
    // An entry with no ticket shows its problem across columns 1 to 4 with the raw text as a
    // tooltip; the empty cells under the span keep every column filled.
    if (!e.Ticket) {
      auto* problem = Cell(QStringLiteral("読めません: ") + Text(e.Problem));
      problem->setForeground(Qt::red);
      problem->setToolTip(Text(e.Raw));
      GridTickets->setItem(row, 1, problem);
      for (int column = 2; column < 5; ++column) GridTickets->setItem(row, column, Cell(QString()));
      GridTickets->setSpan(row, 1, 1, 4);
      continue;
    }
    const TTicket& t = *e.Ticket;
    GridTickets->setItem(row, 1, Cell(Text(DrawShape(t.Kind).Name)));
    GridTickets->setItem(row, 2, Cell(Text(TicketNumbersText(t))));
    GridTickets->setItem(row, 3, Cell(Text(PlayTypeText(t.Type))));
    const std::string range = TicketRangeText(t);
    // An empty range text means every draw and is shown as "すべて".
    GridTickets->setItem(row, 4, Cell(range.empty() ? QStringLiteral("すべて") : Text(range)));
  }
  GridTickets->resizeColumnsToContents();
  if (selectRow >= 0) {
    GridTickets->selectRow(selectRow);
  } else {
    GridTickets->clearSelection();
  }
  BtnChange->setEnabled(selectRow >= 0);
  BtnRemove->setEnabled(selectRow >= 0);
}

// With single row selection, at most one column-0 item is selected; 0 is returned when none is.
std::int64_t TTicketDialog::SelectedId() const {
  const QList<QTableWidgetItem*> selected = GridTickets->selectedItems();
  for (const QTableWidgetItem* item : selected)
    if (item->column() == 0) return item->data(Qt::UserRole).toLongLong();
  return 0;
}

void TTicketDialog::ShowSelected() {
  const std::int64_t id = SelectedId();
  BtnChange->setEnabled(id != 0);
  BtnRemove->setEnabled(id != 0);
  const TTicketEntry* e = tickets_.Find(id);
  // For an unreadable entry the form is left as it is, so Change can replace the entry with
  // whatever ticket the form holds.
  if (!e || !e->Ticket) return;
  const TTicket& t = *e->Ticket;
  // This must come before the type is looked up: changing the game runs ShowTypes, which refills
  // the type list.
  CmbGame->setCurrentIndex(t.Kind);
  EdtNumbers->setText(Text(TicketNumbersText(t)));
  if (const int at = CmbType->findText(Text(PlayTypeText(t.Type))); at >= 0) CmbType->setCurrentIndex(at);
  // A bound of 0 is shown as an empty field, meaning an open end.
  EdtFrom->setText(t.From ? QString::number(t.From) : QString());
  EdtTo->setText(t.To ? QString::number(t.To) : QString());
  LblTicketError->hide();
}

bool TTicketDialog::ReadFields(TTicket& ticket) {
  const TTicketFields fields{static_cast<TDrawKind>(CmbGame->currentIndex()), EdtNumbers->text().toStdString(),
                             CmbType->isEnabled() ? CmbType->currentText().toStdString() : std::string(),
                             EdtFrom->text().toStdString(), EdtTo->text().toStdString()};
  // ReadTicket returns an empty string when the fields make a ticket, and the reason otherwise.
  const std::string problem = ReadTicket(fields, ticket);
  if (problem.empty()) {
    LblTicketError->hide();
    return true;
  }
  Refuse(Text(problem));
  return false;
}

void TTicketDialog::Refuse(const QString& message) {
  LblTicketError->setText(message);
  LblTicketError->show();
  // Focus moves to the numbers field, whatever field the message is about.
  EdtNumbers->setFocus();
}

}  // namespace numloto
