#pragma once
// The results site the window saved under 設定 → "サイトのURL...", read
// without Qt: the window keeps it with QSettings (organization and
// application "numloto", the native format), which on this platform is an
// INI file, the key "site" in its root group.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace numloto {

// A value as QSettings gives it back. Text is UTF-8.
struct TIniValue {
  std::string Text;
  // False when QSettings would not give the value as one string: a list
  // (commas outside quotes) or a typed value ("@Variant(...)", "@Invalid()"...).
  bool IsString = true;
};

// The value of `key` in the root group of INI text ("[General]", or the
// lines before any section), read as QSettings reads its files: a UTF-8
// byte order mark skipped; ";" comments; sections named without regard to
// case; keys with their "%XX", "%UXXXX" and "\" escapes; values with their
// quotes, backslash escapes ("\t", "\x3042", "\101", a line continued),
// blanks around them dropped unless quoted, "@@" for a leading "@" and
// "@String(...)"; of two entries of a key the last. Nothing when the key is
// not there.
std::optional<TIniValue> IniRootValue(std::string_view text, std::string_view key);

// The files QSettings searches for the window's settings, in its order:
// the user's application and organization files in `configHome`, then the
// system's in `systemFolder` (both without a trailing "/").
std::vector<std::string> SettingsFiles(const std::string& configHome, const std::string& systemFolder);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, otherwise `home` + "/.config".
std::string ConfigHome(std::string_view xdgConfigHome, std::string_view home);

struct TSavedSite {
  std::string File;                // where the value was found
  std::optional<TIniValue> Value;  // nothing when no file holds one
};

// The first of `files` that holds "site" in its root group; files that are
// missing or cannot be read count as empty, as QSettings counts them.
TSavedSite ReadSavedSite(const std::vector<std::string>& files);

// The site root a command uses (without a trailing "/"): `option` (the
// --site URL, already checked) when given, else the saved site when it is
// an http or https URL with a host, else `fallback`. A saved value that is
// no such URL is passed over with `warning` set to say so; an empty one
// counts as unset.
std::string ResolveSite(const std::optional<std::string>& option, const TSavedSite& saved, const std::string& fallback,
                        std::string& warning);

}  // namespace numloto
