#include "settings/user_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

#include "files/fd.h"
#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "settings/site_url.h"
#include "text/format.h"

namespace numloto {
namespace {

const std::string kSiteKey = "site";
const std::string kTicketsKey = "tickets";
// What older versions kept with Qt, beside settings.json.
constexpr const char* kCarriedOverFile = "numloto.conf";

[[noreturn]] void RaiseSettingsError(const std::string& path, const std::string& reason) {
  throw ESettingsError(Format("設定ファイル %s を読めません", path), reason);
}

// The file's bytes, or nothing when there is no file. A FIFO, socket or
// device is refused without waiting for a writer.
std::optional<std::string> ReadIfThere(const std::string& path, bool& readable, int& error) {
  readable = false;
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    error = errno;
    return std::nullopt;
  }
  std::string bytes;
  if (!ReadOpenFile(fd.get(), bytes, error)) return std::nullopt;
  readable = true;
  return bytes;
}

// The settings the file holds; std::nullopt when there is no file.
std::optional<TSettings> ReadSettingsFile(const std::string& path) {
  bool readable = false;
  int error = 0;
  std::optional<std::string> bytes = ReadIfThere(path, readable, error);
  if (!readable) {
    if (error == ENOENT) return std::nullopt;
    RaiseSettingsError(path, error == 0 ? "通常のファイルではありません" : SystemErrorText(error));
  }
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(*bytes);
  } catch (const nlohmann::json::exception& e) {
    // The library's own tag ("[json.exception.parse_error.101] ") says
    // nothing to the user.
    const std::string what = e.what();
    const std::size_t tag = what.find("] ");
    RaiseSettingsError(path, "JSONとして読めません: " + (tag == std::string::npos ? what : what.substr(tag + 2)));
  }
  if (!json.is_object()) RaiseSettingsError(path, "JSONのオブジェクトではありません");
  return TSettings(path, std::move(json));
}

// What stands in for a missing settings.json: the site carried over from
// numloto.conf, if any. Whatever keeps that file from being read leaves
// nothing to carry over.
TSettings CarriedOver(const std::string& path) {
  TSettings settings(path);
  bool readable = false;
  int error = 0;
  const std::optional<std::string> ini = ReadIfThere(ExtractFilePath(path) + kCarriedOverFile, readable, error);
  if (readable) settings.SetSite(CarriedOverSite(*ini));
  return settings;
}

int Flock(int fd, int operation) {
  int rc;
  while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return rc;
}

}  // namespace

std::string SettingsFilePath(std::string_view xdgConfigHome, std::string_view home) {
  const std::string base = !xdgConfigHome.empty() && xdgConfigHome.front() == '/' ? std::string(xdgConfigHome)
                                                                                  : std::string(home) + "/.config";
  return IncludeTrailingDelimiter(base) + "numloto/settings.json";
}

std::string UserSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  return SettingsFilePath(config ? config : "", home ? home : "");
}

TSettings::TSettings(std::string path, nlohmann::json object) : path_(std::move(path)), json_(std::move(object)) {
  if (!json_.is_object()) throw std::invalid_argument("settings: no JSON object");
}

std::string TSettings::Site() const {
  const auto found = json_.find(kSiteKey);
  if (found == json_.end()) return {};
  if (!found->is_string()) RaiseSettingsError(path_, "\"site\": 文字列ではありません");
  const auto& site = found->get_ref<const std::string&>();
  if (site.empty()) return {};
  if (!IsSiteUrl(site)) RaiseSettingsError(path_, "\"site\": URLが正しくありません: " + site);
  return SiteRoot(site);
}

void TSettings::SetSite(std::string_view root) {
  if (root.empty()) {
    json_.erase(kSiteKey);
    return;
  }
  if (!IsSiteUrl(root)) throw std::invalid_argument("settings: no site URL");
  json_[kSiteKey] = SiteRoot(root);
}

const nlohmann::json& TSettings::Tickets() const {
  static const nlohmann::json kNone = nlohmann::json::array();
  const auto found = json_.find(kTicketsKey);
  if (found == json_.end()) return kNone;
  if (!found->is_array()) RaiseSettingsError(path_, "\"tickets\": 配列ではありません");
  return *found;
}

void TSettings::SetTickets(nlohmann::json tickets) {
  if (!tickets.is_array()) throw std::invalid_argument("settings: tickets are no JSON array");
  json_[kTicketsKey] = std::move(tickets);
}

const nlohmann::json& TSettings::Value(const std::string& key) const {
  static const nlohmann::json kNull;
  const auto found = json_.find(key);
  return found == json_.end() ? kNull : *found;
}

void TSettings::SetValue(const std::string& key, nlohmann::json value) {
  if (value.is_null()) {
    json_.erase(key);
  } else {
    json_[key] = std::move(value);
  }
}

std::string TSettings::Text() const { return json_.dump(2) + "\n"; }

TSettings LoadSettings(const std::string& path) {
  if (std::optional<TSettings> settings = ReadSettingsFile(path)) return std::move(*settings);
  TSettings settings = CarriedOver(path);
  if (!settings.Site().empty()) {
    try {
      // Carried over for good, unless another program wrote the file first.
      UpdateSettings(path, [](TSettings&) {});
    } catch (const EError&) {
      // A folder that cannot be written: the site is carried over again
      // at the next start.
    }
  }
  return settings;
}

void UpdateSettings(const std::string& path, const std::function<void(TSettings&)>& change) {
  const std::string folder = ExtractFilePath(path);
  if (const int err = ForceDirectories(folder)) RaiseCreateError(path, err);
  // The folder, not the file, is locked: the file is replaced by every write.
  const TFd lock(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (lock.get() < 0) RaiseCreateError(path);
  // A file system without locks still gets atomic writes.
  Flock(lock.get(), LOCK_EX);
  std::optional<TSettings> settings = ReadSettingsFile(path);
  if (!settings) settings = CarriedOver(path);
  change(*settings);
  SaveFileBytesAtOnce(path, settings->Text());
}

std::string SiteInUse(const TSettings& settings) {
  std::string site = settings.Site();
  return site.empty() ? PresetSiteRoot() : site;
}

std::string CarriedOverSite(std::string_view iniText) {
  std::string site;
  bool general = true;  // lines before any section belong to [General]
  while (!iniText.empty()) {
    const std::size_t end = iniText.find('\n');
    std::string_view line = iniText.substr(0, end);
    iniText.remove_prefix(end == std::string_view::npos ? iniText.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with('[')) {
      general = line == "[General]";
    } else if (general && line.starts_with("site=")) {
      site = line.substr(5);  // of two entries the last, as Qt reads them
    }
  }
  // Qt quotes a value holding "," ";" or "=" and escapes '"' and "\": such
  // a value is not plain and is left to the user to set again.
  if (site.find_first_of("\",;=\\") != std::string::npos || !IsSiteUrl(site)) return {};
  return SiteRoot(site);
}

}  // namespace numloto
