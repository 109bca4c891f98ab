// The settings file and the site-URL check. The input's first byte says
// which files are there; then, split at NUL bytes: settings.json, the older
// numloto.conf, a key, a JSON value and a site URL to write.
//
// Properties: a bad file is ESettingsError and nothing else, and a write
// then refused leaves it as it was; a site read is one IsSiteUrl accepts
// (so is its root, and the site carried over); a value and a site written
// read back the same (an array as the tickets too), and every other key as
// it was.
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "files/file_io.h"
#include "fuzz_support.h"
#include "scratch_folder.h"
#include "settings/site_url.h"
#include "settings/user_settings.h"

namespace {

using namespace numloto;
using nlohmann::json;

// A site the settings hand out: none, or one the check accepts.
void CheckSite(const TSettings& settings) {
  std::string site;
  try {
    site = settings.Site();
  } catch (const ESettingsError&) {
    return;
  }
  FUZZ_CHECK(site.empty() || (IsSiteUrl(site) && site == SiteRoot(site)));
}

std::optional<std::string> FileBytes(const std::string& path) {
  try {
    return LoadFileBytes(path);
  } catch (const EFOpenError&) {
    return std::nullopt;
  }
}

// A JSON text the window or the command could store, or nothing.
std::optional<json> Value(std::string_view text) {
  try {
    json value = json::parse(text);
    if (value.is_null()) return std::nullopt;
    return value;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// A key as the programs name theirs: UTF-8, and none that has an accessor
// of its own.
bool IsFreeKey(const std::string& key) {
  if (key == "site" || key == "tickets") return false;
  try {
    (void)json(key).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::TScratchFolder scratch;
  fuzz::TFuzzInput in(data, size);
  const unsigned char files = in.Byte();
  const std::string_view jsonText = in.Part();
  const std::string_view iniText = in.Part();
  const std::string key(in.Part());
  const std::optional<json> value = Value(in.Part());
  const std::string_view url = in.Rest();

  if (IsSiteUrl(url)) FUZZ_CHECK(IsSiteUrl(SiteRoot(url)));
  // The key as XDG_CONFIG_HOME: only an absolute path is taken.
  const std::string where = SettingsFilePath(key, "/home/u");
  FUZZ_CHECK(where == (key.starts_with('/') ? (key.ends_with('/') ? key : key + "/") : "/home/u/.config/") +
                          "numloto/settings.json");
  const std::string carried = CarriedOverSite(iniText);
  FUZZ_CHECK(carried.empty() || (IsSiteUrl(carried) && carried == SiteRoot(carried)));

  const std::string path = scratch.Path() + "settings.json";
  if ((files & 1) != 0) {
    scratch.Write("settings.json", jsonText);
  } else {
    scratch.Remove("settings.json");
  }
  if ((files & 2) != 0) {
    scratch.Write("numloto.conf", iniText);
  } else {
    scratch.Remove("numloto.conf");
  }

  std::optional<TSettings> before;
  try {
    before = LoadSettings(path);
  } catch (const ESettingsError&) {
  }
  if (before) {
    CheckSite(*before);
    try {
      FUZZ_CHECK(before->Tickets().is_array());
    } catch (const ESettingsError&) {
    }
  }

  // The write: a value under the key (an array as the tickets too), and
  // the site.
  const bool setValue = value && IsFreeKey(key);
  const bool setTickets = value && value->is_array();
  const bool setSite = IsSiteUrl(url);
  const std::optional<std::string> old = FileBytes(path);
  try {
    UpdateSettings(path, [&](TSettings& settings) {
      if (setValue) settings.SetValue(key, *value);
      if (setTickets) settings.SetTickets(*value);
      try {
        settings.SetSite(url);
        FUZZ_CHECK(setSite || url.empty());
      } catch (const std::invalid_argument&) {
        FUZZ_CHECK(!setSite);
      }
    });
  } catch (const ESettingsError&) {
    // Only a file that could not be read is refused, and it stays.
    FUZZ_CHECK(!before && FileBytes(path) == old);
    return 0;
  }
  FUZZ_CHECK(before.has_value());

  const TSettings after = LoadSettings(path);
  CheckSite(after);
  if (setValue) FUZZ_CHECK(after.Value(key) == *value);
  if (setTickets) FUZZ_CHECK(after.Tickets() == *value);
  try {
    const std::string inUse = SiteInUse(after);
    FUZZ_CHECK(inUse.empty() || IsSiteUrl(inUse));
  } catch (const ESettingsError&) {
  }
  if (setSite) FUZZ_CHECK(after.Site() == SiteRoot(url));
  if (url.empty()) FUZZ_CHECK(after.Value("site").is_null());
  // Every other key as it was.
  json was = json::parse(before->Text());
  json now = json::parse(after.Text());
  for (json* object : {&was, &now}) {
    object->erase("site");
    if (setValue) object->erase(key);
    if (setTickets) object->erase("tickets");
  }
  FUZZ_CHECK(was == now);
  return 0;
}
