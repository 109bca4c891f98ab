/*
 * Bridges the window's Qt strings to the shared settings layer: the window state lives in
 * QSettings, while the site root is read from and saved to the user's settings file through
 * std::string conversions.
 */
#include "shell/settings.h"

#include <QFileInfo>

#include "acquire/site.h"
#include "settings/site_url.h"
#include "settings/user_settings.h"

namespace numloto {

TUserSettings::TUserSettings()
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("numloto"), QStringLiteral("numloto")) {}

void ForgetCarriedOverSite(TUserSettings& settings) {
  // The window settings' "site" key is removed only once the user settings file exists; until then
  // it is left in place.
  if (QFileInfo::exists(QString::fromStdString(UserSettingsPath()))) settings.remove(QStringLiteral("site"));
}

QString PresetSiteRootText() { return QString::fromStdString(PresetSiteRoot()); }

QString NormalizedSiteRoot(const QString& text) {
  QString root = text.trimmed();
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root;
}

bool IsSiteRoot(const QString& root) { return IsSiteUrl(root.toStdString()); }

TSiteChoice ReadSiteChoice() {
  try {
    return {QString::fromStdString(SiteInUse(LoadSettings(UserSettingsPath()))), {}};
  } catch (const ESettingsError& e) {
    return {{}, QString::fromStdString(std::string(e.what()) + ": " + e.Detail())};
  }
}

void SaveSiteRoot(const QString& root) {
  const std::string site = root.toStdString();
  UpdateSettings(UserSettingsPath(), [&site](TSettings& settings) { settings.SetSite(site); });
}

QString NumbersIndexUrl(const QString& root) { return QString::fromStdString(NumbersIndexUrl(root.toStdString())); }
QString LotoIndexUrl(const QString& root) { return QString::fromStdString(LotoIndexUrl(root.toStdString())); }

}  // namespace numloto
