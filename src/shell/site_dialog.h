#pragma once
// 設定 → "サイトのURL...": the results site's root, checked before the
// dialog closes with OK. An empty root, or the build's, means none of the
// user's own (the build's is then used, when it has one).
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace numloto {

class TSiteDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows `root` for editing, and `settingsError` (why the settings file
  // cannot be read) above it when there is one.
  explicit TSiteDialog(const QString& root, const QString& settingsError = {}, QWidget* parent = nullptr);

  // Components, each also carrying its name as its Qt object name.
  QLineEdit* EdtSite;
  QLabel* LblSettingsError;   // the settings file's problem; hidden when there is none
  QLabel* LblSiteError;       // "URLが正しくありません" while the root is refused
  QDialogButtonBox* Buttons;  // OK, キャンセル, and back to the build's root (none when it has none)

  // The root as typed, normalized (see NormalizedSiteRoot).
  QString Root() const;

  // Closes with Accepted when Root() is a site's root or empty; otherwise
  // shows "URLが正しくありません" and stays open.
  void accept() override;
};

}  // namespace numloto
