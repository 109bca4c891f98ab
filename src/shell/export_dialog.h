#pragma once
// ファイル → "エクスポート...": the dialog that asks for the format (one
// SQLite database, or one CSV file per kind in a folder) and the place, and
// the call that exports the result folder there.
#include <QDialog>
#include <QString>
#include <string>

#include "export/exports.h"

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace numloto {

// The place is chosen with the desktop's file dialog (Qt's own where the
// desktop has none); a database that is there already is replaced only
// after that dialog has asked. OK is enabled once the chosen format has a
// place, and takes the focus once one is chosen, so that Return exports.
class TExportDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TExportDialog(QWidget* parent = nullptr);

  // Components, each also carrying its name as its Qt object name.
  QRadioButton* RbSqlite;
  QRadioButton* RbCsv;
  QComboBox* CbEncoding;  // CSV only: UTF-8, CP932
  QLineEdit* EdPlace;     // the database file or the CSV folder; set by BtnBrowse
  QPushButton* BtnBrowse;
  QDialogButtonBox* Buttons;

  bool Sqlite() const;
  TCsvEncoding Encoding() const;
  // UTF-8; empty until one is chosen for the format showing.
  std::string Place() const;

 private:
  void Browse();
  void ShowFormat();

  QString sqlitePlace_;
  QString csvPlace_;
};

// Shows the dialog; once accepted, reads the result files in `resultDir`
// afresh, exports them where the user chose, and returns what was done
// (ExportSummaryText). Returns "" when the user cancels; throws what the
// export throws.
std::string RunExportDialog(QWidget* parent, const std::string& resultDir);

}  // namespace numloto
