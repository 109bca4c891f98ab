#include "history/ticket_store.h"

#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "text/errors.h"

namespace numloto {
namespace {

// Interim: the settings file read and written here until the settings
// library owns it.
nlohmann::json ReadObject(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return nlohmann::json::object();
  nlohmann::json object = nlohmann::json::parse(LoadFileBytes(path), nullptr, false);
  if (!object.is_object()) throw EFOpenError("設定ファイル " + path + " を読めません");
  return object;
}

}  // namespace

std::string UserSettingsFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string base = xdg && *xdg == '/' ? std::string(xdg) : std::string(home ? home : "") + "/.config";
  return base + "/numloto/settings.json";
}

TTicketList LoadTickets(const std::string& path) {
  const nlohmann::json object = ReadObject(path);
  const auto at = object.find("tickets");
  return TTicketList::FromJson(at == object.end() ? nlohmann::json() : *at);
}

void UpdateTickets(const std::string& path, const std::function<void(TTicketList&)>& change) {
  nlohmann::json object = ReadObject(path);
  const auto at = object.find("tickets");
  TTicketList list = TTicketList::FromJson(at == object.end() ? nlohmann::json() : *at);
  change(list);
  object["tickets"] = list.ToJson();
  ForceDirectories(ExtractFilePath(path));
  SaveFileBytes(path, object.dump(2) + "\n");
}

}  // namespace numloto
