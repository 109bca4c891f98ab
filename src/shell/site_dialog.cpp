/*
 * Builds the site dialog as one column: an optional settings-error label, the prompt and root
 * field, a hidden red refusal label and the OK, Cancel and RestoreDefaults buttons. accept()
 * checks the normalized root before letting the dialog close. Editing the field or restoring the
 * build's root hides the refusal again, so it only stands while the refused text is unchanged.
 */
#include "shell/site_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/settings.h"

namespace numloto {

TSiteDialog::TSiteDialog(const QString& root, const QString& settingsError, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SiteDialog"));
  setWindowTitle(QStringLiteral("サイトのURL"));
  auto* layout = new QVBoxLayout(this);
  LblSettingsError = new QLabel(settingsError, this);
  LblSettingsError->setObjectName(QStringLiteral("LblSettingsError"));
  LblSettingsError->setWordWrap(true);
  // Shown only when the caller passed a reason; hidden, the label takes no room in the layout.
  LblSettingsError->setVisible(!settingsError.isEmpty());
  layout->addWidget(LblSettingsError);
  auto* prompt = new QLabel(QStringLiteral("結果サイトのURL (http:// または https://):"), this);
  layout->addWidget(prompt);
  EdtSite = new QLineEdit(root, this);
  EdtSite->setObjectName(QStringLiteral("EdtSite"));
  // Wide enough for about 48 'x' characters in the field's current font.
  EdtSite->setMinimumWidth(EdtSite->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
  prompt->setBuddy(EdtSite);
  layout->addWidget(EdtSite);
  LblSiteError = new QLabel(QStringLiteral("URLが正しくありません"), this);
  LblSiteError->setObjectName(QStringLiteral("LblSiteError"));
  QPalette pal = LblSiteError->palette();
  pal.setColor(QPalette::WindowText, Qt::red);
  LblSiteError->setPalette(pal);
  // The settings error shares the refusal label's red text palette.
  LblSettingsError->setPalette(pal);
  LblSiteError->hide();
  layout->addWidget(LblSiteError);
  Buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
  Buttons->setObjectName(QStringLiteral("Buttons"));
  layout->addWidget(Buttons);
  connect(Buttons, &QDialogButtonBox::accepted, this, &TSiteDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &TSiteDialog::reject);
  // Puts back the build's root, or empty text when the build presets none, and clears a standing
  // refusal, since that text is only checked on OK.
  connect(Buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this, [this] {
    EdtSite->setText(PresetSiteRootText());
    LblSiteError->hide();
  });
  connect(EdtSite, &QLineEdit::textEdited, LblSiteError, &QLabel::hide);
  // A fixed-size layout lets the dialog grow and shrink as the error labels show and hide.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TSiteDialog::Root() const { return NormalizedSiteRoot(EdtSite->text()); }

void TSiteDialog::accept() {
  // An empty root is accepted as "no site of the user's own"; any other root must pass IsSiteRoot,
  // otherwise the refusal shows, the text is selected for retyping and the dialog stays open.
  if (!Root().isEmpty() && !IsSiteRoot(Root())) {
    LblSiteError->show();
    EdtSite->setFocus();
    EdtSite->selectAll();
    return;
  }
  QDialog::accept();
}

}  // namespace numloto
