#include "shell/settings.h"

#include <QUrl>

#include "text/errors.h"

namespace numloto {
namespace {

const QString kSiteKey = QStringLiteral("site");

}  // namespace

TUserSettings::TUserSettings()
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("numloto"), QStringLiteral("numloto")) {}

QString DefaultSiteRoot() { return NormalizedSiteRoot(QStringLiteral(NUMLOTO_SITE)); }

QString NormalizedSiteRoot(const QString& text) {
  QString root = text.trimmed();
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root;
}

bool IsSiteRoot(const QString& root) {
  const QUrl url(root, QUrl::StrictMode);
  const QString scheme = url.scheme();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

QString SiteRoot() {
  const QString saved = NormalizedSiteRoot(TUserSettings().value(kSiteKey).toString());
  return IsSiteRoot(saved) ? saved : DefaultSiteRoot();
}

void SaveSiteRoot(const QString& root) {
  TUserSettings settings;
  settings.setValue(kSiteKey, root);
  settings.sync();
  if (settings.status() != QSettings::NoError) RaiseCreateError(settings.fileName().toStdString(), 0);
}

QString NumbersIndexUrl(const QString& root) { return root + QStringLiteral("/numbers/numtop01.html"); }
QString LotoIndexUrl(const QString& root) { return root + QStringLiteral("/miniloto/lototop01.html"); }

}  // namespace numloto
