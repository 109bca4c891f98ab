#pragma once
// 設定 → "サイトのURL...": the results site's root, checked before the
// dialog closes with OK.
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace numloto {

class TSiteDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows `root` for editing.
  explicit TSiteDialog(const QString& root, QWidget* parent = nullptr);

  // Components, each also carrying its name as its Qt object name.
  QLineEdit* EdtSite;
  QLabel* LblSiteError;       // "URLが正しくありません" while the root is refused
  QDialogButtonBox* Buttons;  // OK, キャンセル, and back to the build's root

  // The root as typed, normalized (see NormalizedSiteRoot).
  QString Root() const;

  // Closes with Accepted when Root() is a site's root; otherwise shows
  // "URLが正しくありません" and stays open.
  void accept() override;
};

}  // namespace numloto
