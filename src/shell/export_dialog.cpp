/*
 * Offers two formats, each with its own remembered place, and exports the result folder to the one
 * chosen. ShowFormat brings the place field, the encoding box and OK into line with the checked
 * format. Browse writes the place of the format showing, then calls ShowFormat again.
 * RunExportDialog copies the accepted place into file-scope globals, which the next dialog's
 * constructor reads, so a place survives between dialogs only once an export was accepted.
 */
#include "shell/export_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "text/scope_exit.h"

namespace numloto {
namespace {

// The places chosen last, offered again while the program runs.
QString gSqlitePlace;
QString gCsvPlace;

// Returns the widget so that creating and naming fit in one assignment.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QString StartFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Falls back to the home folder when there is no documents folder.
  return QDir(documents).exists() ? documents : QDir::homePath();
}

}  // namespace

TExportDialog::TExportDialog(QWidget* parent) : QDialog(parent), sqlitePlace_(gSqlitePlace), csvPlace_(gCsvPlace) {
  setObjectName(QStringLiteral("ExportDialog"));
  setWindowTitle(QStringLiteral("エクスポート"));

  RbSqlite = Named(new QRadioButton(QStringLiteral("SQLite データベース（1つのファイル）"), this), "RbSqlite");
  RbCsv = Named(new QRadioButton(QStringLiteral("CSV（種類ごとに1つのファイル、フォルダに保存）"), this), "RbCsv");
  auto* formats = new QButtonGroup(this);
  formats->addButton(RbSqlite);
  formats->addButton(RbCsv);
  // Checked before the toggled connection exists, so ShowFormat is called by hand at the end of
  // the constructor.
  RbSqlite->setChecked(true);
  CbEncoding = Named(new QComboBox(this), "CbEncoding");
  // Each item carries the TCsvEncoding value as an int, which Encoding casts back.
  CbEncoding->addItem(QStringLiteral("UTF-8"), static_cast<int>(ceUtf8));
  CbEncoding->addItem(QStringLiteral("CP932 (Shift_JIS)"), static_cast<int>(ceCp932));
  EdPlace = Named(new QLineEdit(this), "EdPlace");
  EdPlace->setReadOnly(true);
  EdPlace->setMinimumWidth(320);
  BtnBrowse = Named(new QPushButton(QStringLiteral("参照..."), this), "BtnBrowse");
  Buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "Buttons");

  auto* place = new QHBoxLayout;
  place->addWidget(EdPlace, 1);
  place->addWidget(BtnBrowse);
  auto* format = new QVBoxLayout;
  format->addWidget(RbSqlite);
  format->addWidget(RbCsv);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("形式"), format);
  form->addRow(QStringLiteral("文字コード"), CbEncoding);
  form->addRow(QStringLiteral("保存先"), place);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(Buttons);

  // The button group keeps the two exclusive, so choosing CSV unchecks RbSqlite; this one
  // connection therefore covers switching either way.
  connect(RbSqlite, &QRadioButton::toggled, this, &TExportDialog::ShowFormat);
  connect(BtnBrowse, &QPushButton::clicked, this, &TExportDialog::Browse);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ShowFormat();
}

bool TExportDialog::Sqlite() const { return RbSqlite->isChecked(); }

TCsvEncoding TExportDialog::Encoding() const { return static_cast<TCsvEncoding>(CbEncoding->currentData().toInt()); }

std::string TExportDialog::Place() const { return (Sqlite() ? sqlitePlace_ : csvPlace_).toStdString(); }

void TExportDialog::ShowFormat() {
  CbEncoding->setEnabled(!Sqlite());
  const QString& place = Sqlite() ? sqlitePlace_ : csvPlace_;
  EdPlace->setText(QDir::toNativeSeparators(place));
  // With nothing chosen yet for the format showing, as in the first dialog of a run, OK stays
  // disabled until Browse supplies a place.
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(!place.isEmpty());
}

void TExportDialog::Browse() {
  // The desktop's own dialog where its platform theme has one (the portal's,
  // GTK's, KDE's), Qt's own otherwise.
  QFileDialog files(this);
  if (Sqlite()) {
    files.setWindowTitle(QStringLiteral("SQLite データベースの保存先"));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    files.setNameFilters(
        {QStringLiteral("SQLite データベース (*.sqlite *.db)"), QStringLiteral("すべてのファイル (*)")});
    files.setDefaultSuffix(QStringLiteral("sqlite"));
    // The first time, it opens in the documents folder with "draws.sqlite" proposed; afterwards it
    // preselects the file chosen before.
    if (sqlitePlace_.isEmpty()) {
      files.setDirectory(StartFolder());
      files.selectFile(QStringLiteral("draws.sqlite"));
    } else {
      files.selectFile(sqlitePlace_);
    }
  } else {
    files.setWindowTitle(QStringLiteral("CSV の保存先フォルダ"));
    files.setFileMode(QFileDialog::Directory);
    files.setOption(QFileDialog::ShowDirsOnly);
    files.setDirectory(csvPlace_.isEmpty() ? StartFolder() : csvPlace_);
  }
  // A cancelled or empty choice leaves both places as they were.
  if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return;
  (Sqlite() ? sqlitePlace_ : csvPlace_) = files.selectedFiles().constFirst();
  ShowFormat();
  // The place chosen, Return exports.
  Buttons->button(QDialogButtonBox::Ok)->setFocus();
}

std::string RunExportDialog(QWidget* parent, const std::string& resultDir) {
  TExportDialog dialog(parent);
  // An empty place is treated like a cancel, returning "".
  if (dialog.exec() != QDialog::Accepted || dialog.Place().empty()) return {};
  (dialog.Sqlite() ? gSqlitePlace : gCsvPlace) = QString::fromStdString(dialog.Place());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The guard puts the normal cursor back as the function leaves, by return or by the export
  // throwing.
  const TScopeExit restore([] { QApplication::restoreOverrideCursor(); });
  const TExportSummary summary = dialog.Sqlite() ? ExportSqlite(resultDir, dialog.Place())
                                                 : ExportCsv(resultDir, dialog.Place(), dialog.Encoding());
  return ExportSummaryText(summary);
}

}  // namespace numloto
