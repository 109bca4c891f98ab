#include "shell/settings.h"

#include "acquire/site.h"
#include "text/errors.h"

namespace numloto {
namespace {

const QString kSiteKey = QStringLiteral("site");

}  // namespace

TUserSettings::TUserSettings()
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("numloto"), QStringLiteral("numloto")) {}

QString DefaultSiteRootText() { return QString::fromStdString(DefaultSiteRoot()); }

QString NormalizedSiteRoot(const QString& text) {
  QString root = text.trimmed();
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root;
}

bool IsSiteRoot(const QString& root) { return IsSiteUrl(root.toStdString()); }

QString SiteRoot() {
  const QString saved = NormalizedSiteRoot(TUserSettings().value(kSiteKey).toString());
  return IsSiteRoot(saved) ? saved : DefaultSiteRootText();
}

void SaveSiteRoot(const QString& root) {
  TUserSettings settings;
  settings.setValue(kSiteKey, root);
  settings.sync();
  if (settings.status() != QSettings::NoError) RaiseCreateError(settings.fileName().toStdString(), 0);
}

QString NumbersIndexUrl(const QString& root) { return QString::fromStdString(NumbersIndexUrl(root.toStdString())); }
QString LotoIndexUrl(const QString& root) { return QString::fromStdString(LotoIndexUrl(root.toStdString())); }

}  // namespace numloto
