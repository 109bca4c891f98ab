#pragma once
// What the window keeps: its own state (size, place, tabs, splitters) with
// QSettings, and the results site, which is the user's setting shared with
// the command (settings/user_settings.h).
#include <QSettings>
#include <QString>

namespace numloto {

// The window's own state: the INI file numloto.conf in the user's
// configuration folder ($XDG_CONFIG_HOME/numloto/, ~/.config/numloto/ when
// the variable is unset), keys under "window/".
class TUserSettings : public QSettings {
 public:
  TUserSettings();
};

// Drops the site older versions kept in `settings` once settings.json
// holds the user's settings (it was carried over then).
void ForgetCarriedOverSite(TUserSettings& settings);

// The build's root (PresetSiteRoot), "" when it presets none.
QString PresetSiteRootText();

// `text` without surrounding blanks and trailing "/".
QString NormalizedSiteRoot(const QString& text);

// Whether a normalized root can be the site's (IsSiteUrl).
bool IsSiteRoot(const QString& root);

// The site as the user's settings give it.
struct TSiteChoice {
  QString Root;   // the root in use (SiteInUse); "" when there is none
  QString Error;  // why the settings file cannot be read, with its name; "" when it can
};
TSiteChoice ReadSiteChoice();

// Saves a root that IsSiteRoot accepts; "" removes the saved one. Throws
// ESettingsError when the settings file cannot be read (it is left as it
// is), EFCreateError with its path when it cannot be written.
void SaveSiteRoot(const QString& root);

// The two index URLs under a root.
QString NumbersIndexUrl(const QString& root);
QString LotoIndexUrl(const QString& root);

}  // namespace numloto
