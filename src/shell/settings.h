#pragma once
// The user's settings: the INI file $XDG_CONFIG_HOME/numloto/numloto.conf
// (~/.config/numloto/numloto.conf when the variable is unset), kept by
// QSettings. The command-line program reads it too: the key "site" of the
// [General] section holds the results site's root, without a trailing "/".
// The window keeps what it remembers of itself under "window/".
#include <QSettings>
#include <QString>

namespace numloto {

class TUserSettings : public QSettings {
 public:
  TUserSettings();
};

// The build's root (NUMLOTO_SITE), without a trailing "/".
QString DefaultSiteRootText();

// `text` without surrounding blanks and trailing "/".
QString NormalizedSiteRoot(const QString& text);

// Whether a normalized root can be the site's (IsSiteUrl of acquire/site.h).
bool IsSiteRoot(const QString& root);

// The saved root when it is one (see IsSiteRoot), else DefaultSiteRootText().
QString SiteRoot();

// Saves a root that IsSiteRoot accepts. Throws EFCreateError with the
// settings file's path when the file cannot be written.
void SaveSiteRoot(const QString& root);

// The two index URLs under a root.
QString NumbersIndexUrl(const QString& root);
QString LotoIndexUrl(const QString& root);

}  // namespace numloto
