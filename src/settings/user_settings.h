#pragma once
// The user's settings, shared by the window and the command: one JSON
// object in $XDG_CONFIG_HOME/numloto/settings.json (~/.config/numloto/ when
// that variable is unset or not an absolute path), for example
//
//   {
//     "site": "https://www.example.jp",
//     "tickets": []
//   }
//
// "site" is the results site's root (IsSiteUrl, no trailing "/"), absent
// while the user has set none; "tickets" is an array this library keeps
// but does not interpret. Every other key is kept as it stands through
// each write, so a newer version's entries survive an older one.
//
// A write replaces the file atomically (SaveFileBytesAtOnce), and every
// read-modify-write holds an exclusive lock (flock) on the settings folder,
// so the window and the command writing at the same time lose nothing of
// each other's. Reads take no lock: they see the old file or the new one.
//
// Carried over once: while settings.json does not exist, the site older
// versions kept in numloto.conf beside it (Qt's INI file, the line
// "site=<root>" of its [General] section) stands in for it, when written
// plainly (not quoted or escaped) and accepted by IsSiteUrl. The first
// write, or the first read that finds such a site, creates settings.json
// with it; numloto.conf is never read again.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "text/errors.h"

namespace numloto {

// "設定ファイル %s を読めません": the settings file is there but cannot be
// used; the detail says why (the system's reason, or what is wrong in it).
class ESettingsError : public EError {
 public:
  using EError::EError;
};

// `xdgConfigHome` + "/numloto/settings.json" when it is an absolute path,
// else `home` + "/.config/numloto/settings.json".
std::string SettingsFilePath(std::string_view xdgConfigHome, std::string_view home);
// The same for this process's XDG_CONFIG_HOME and HOME, read at each call.
std::string UserSettingsPath();

class TSettings {
 public:
  // The settings `object` holds (by default none, as before a first
  // start), of the file at `path`. Throws std::invalid_argument when
  // `object` is no JSON object.
  explicit TSettings(std::string path = {}, nlohmann::json object = nlohmann::json::object());

  // The file these settings belong to (named in errors).
  const std::string& Path() const { return path_; }

  // The saved root, "" when none. Throws ESettingsError when the file holds
  // something else under "site" (no text, or a text IsSiteUrl refuses).
  std::string Site() const;
  // Saves SiteRoot(root); "" removes the site. Throws std::invalid_argument
  // for a root IsSiteUrl refuses.
  void SetSite(std::string_view root);

  // The stored "tickets" array, an empty one when there is none. Throws
  // ESettingsError when "tickets" holds no array.
  const nlohmann::json& Tickets() const;
  // Replaces the array. Throws std::invalid_argument for anything else.
  void SetTickets(nlohmann::json tickets);

  // Any other key, as stored: null when absent. Setting null removes it.
  const nlohmann::json& Value(const std::string& key) const;
  void SetValue(const std::string& key, nlohmann::json value);

  // The file's text: the object, indented, and a line break.
  std::string Text() const;

 private:
  std::string path_;
  nlohmann::json json_ = nlohmann::json::object();
};

// The settings in the file at `path` (see the carry-over above when there
// is none). Throws ESettingsError naming the file when it cannot be read:
// no permission, a folder, a FIFO, socket or device (refused without
// waiting on it), not a JSON object.
TSettings LoadSettings(const std::string& path);

// Reads the file as LoadSettings does, hands the settings to `change` and
// writes them back, all under the lock; nothing is written when `change`
// throws. Throws ESettingsError when the file cannot be read (it is then
// left as it is, never replaced), EFCreateError naming it when it cannot
// be written.
void UpdateSettings(const std::string& path, const std::function<void(TSettings&)>& change);

// The root an acquisition uses when it is given none: the saved one, else
// the build's (PresetSiteRoot); "" when there is neither. Throws as Site().
std::string SiteInUse(const TSettings& settings);

// The site in the text of an older version's numloto.conf, as carried over
// (see above); "" when there is none such.
std::string CarriedOverSite(std::string_view iniText);

}  // namespace numloto
