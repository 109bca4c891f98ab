/*
 * Reports a run's result as a desktop notification over the user's D-Bus session. When the server
 * supports actions, it waits for a click that starts the window. SendNotice reads the server's
 * capabilities and registers signal matches on a TWatch before it calls Notify. Watch then pumps
 * the bus until the notice is closed or clicked, time runs out or a stop signal comes. A click
 * spawns the window command in a session of its own and asks the service manager for a scope.
 * TRunNotifier::Finish picks the notice from the exit status, or keeps the failure in a file that
 * NotifyKeptFailure later sends and deletes.
 */
#include "cli/notify.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

#include "cli/cli.h"
#include "cli/console.h"
#include "cli/stop_signal.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "history/draw_list.h"
#include "text/errors.h"

namespace numloto {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kNewDrawsSummary = "新しい抽せん結果";
constexpr const char* kFailureSummary = "抽せん結果を更新できませんでした";
// notify-failure without a kept reason: the run died before it could say.
constexpr const char* kReasonInJournal = "理由はジャーナルにあります: journalctl --user -u numloto-update";

// These deleters let the unique_ptr types flush and release the bus, and release messages, on
// every return path.
struct TBusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct TMessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using TBus = std::unique_ptr<sd_bus, TBusUnref>;
using TMessage = std::unique_ptr<sd_bus_message, TMessageUnref>;

// Owns an sd_bus_error and frees it on destruction. Text prefers the error's own message and falls
// back to the text of the negated return code `r`.
class TBusError {
 public:
  TBusError() = default;
  ~TBusError() { sd_bus_error_free(&error_); }
  TBusError(const TBusError&) = delete;
  TBusError& operator=(const TBusError&) = delete;
  sd_bus_error* Get() { return &error_; }
  std::string Text(int r) const {
    return sd_bus_error_is_set(&error_) && error_.message ? error_.message : SystemErrorText(-r);
  }

 private:
  sd_bus_error error_{};  // SD_BUS_ERROR_NULL: all members null
};

// Escapes &, < and > for servers that parse body markup, so draw text is shown as written rather
// than taken as tags.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// What the service said about the notification while the command watched.
struct TWatch {
  // This is the id from the Notify reply; signals about any other id are ignored.
  std::uint32_t Id = 0;
  std::string Owner;  // the service's unique name: signals from others are ignored
  // Done ends the wait. Clicked is set only for the "default" action.
  bool Done = false;
  bool Clicked = false;
  std::string Token;  // the activation token that came with the click
};

bool FromService(sd_bus_message* m, const TWatch& watch) {
  const char* sender = sd_bus_message_get_sender(m);
  return sender && watch.Owner == sender;
}

// Any action of this notification ends the wait. Only the "default" key, the action SendNotice
// labels 開く, counts as a click.
int OnActionInvoked(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
  auto& watch = *static_cast<TWatch*>(data);
  std::uint32_t id = 0;
  const char* key = nullptr;
  if (!FromService(m, watch) || sd_bus_message_read(m, "us", &id, &key) < 0 || id != watch.Id) return 0;
  if (std::string_view(key) == "default") watch.Clicked = true;
  watch.Done = true;
  return 0;
}

// Keeps the click's token for Start. It does not end the wait.
int OnActivationToken(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
  auto& watch = *static_cast<TWatch*>(data);
  std::uint32_t id = 0;
  const char* token = nullptr;
  if (FromService(m, watch) && sd_bus_message_read(m, "us", &id, &token) >= 0 && id == watch.Id) watch.Token = token;
  return 0;
}

// Closing for any reason ends the wait.
int OnClosed(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
  auto& watch = *static_cast<TWatch*>(data);
  std::uint32_t id = 0;
  std::uint32_t reason = 0;
  if (FromService(m, watch) && sd_bus_message_read(m, "uu", &id, &reason) >= 0 && id == watch.Id) watch.Done = true;
  return 0;
}

// The server's unique name losing its owner means it left the bus, so no click can come and the
// wait ends.
int OnOwnerChanged(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
  auto& watch = *static_cast<TWatch*>(data);
  const char* name = nullptr;
  const char* from = nullptr;
  const char* to = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &from, &to) >= 0 && watch.Owner == from && std::string_view(to).empty())
    watch.Done = true;
  return 0;
}

// Waits until the notification is done with, the deadline passes, a stop
// signal comes or the bus goes away.
void Watch(sd_bus* bus, const TWatch& watch) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kClickWaitSeconds);
  while (!watch.Done && StopSignal() == 0) {
    // Each sd_bus_process call handles at most one message, and a positive result means more may
    // be queued, so the loop goes round again without waiting.
    const int r = sd_bus_process(bus, nullptr);
    // A bus error ends the watch as if the time had run out.
    if (r < 0) return;
    if (r > 0) continue;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    // In slices, so that a stop signal (the handler restarts the wait) is seen soon.
    const auto slice = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(200));
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(slice).count();
    // -EINTR from the stop signal handler only goes round the loop, where StopSignal is checked.
    if (const int w = sd_bus_wait(bus, static_cast<std::uint64_t>(micros)); w < 0 && w != -EINTR) return;
  }
}

// Unset and empty both give nullopt, so an empty variable falls back the same way an unset one
// does.
std::optional<std::string> EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

// The Exec value's escapes of a string value (\s \n \t \r \\) undone.
std::string Unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    // A lone backslash at the end is kept. An unknown escape keeps the character after the
    // backslash, so "\\" gives "\".
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        out += value[i];
    }
  }
  return out;
}

// An Exec command line split into its arguments: blanks between them,
// double quotes around one with "\" before ", `, $ and \ inside; field
// codes dropped (an argument that is one alone, too), "%%" kept as "%".
std::vector<std::string> ExecArguments(std::string_view exec) {
  std::vector<std::string> raw;
  std::string current;
  bool quoted = false;
  bool any = false;
  // For example, `numloto "%u" -x %%y` is first split into numloto, %u, -x and %%y. The filter
  // below then makes numloto, -x and %y.
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1]) != nullptr) {
        current += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == ' ' || c == '\t') {
      // `any` marks that an argument has begun, so `""` yields an empty argument while runs of
      // blanks yield none.
      if (any) raw.push_back(std::exchange(current, {}));
      any = false;
    } else if (c == '"') {
      quoted = any = true;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) raw.push_back(current);

  std::vector<std::string> args;
  for (const std::string& arg : raw) {
    // An argument that is one field code alone, such as %f, is dropped entirely.
    if (arg.size() == 2 && arg[0] == '%' && arg[1] != '%') continue;
    std::string kept;
    for (std::size_t i = 0; i < arg.size(); ++i) {
      // A '%' followed by another character drops both characters. A '%' at the very end is kept.
      if (arg[i] != '%' || i + 1 == arg.size()) {
        kept += arg[i];
      } else if (arg[++i] == '%') {
        kept += '%';
      }
    }
    args.push_back(kept);
  }
  return args;
}

// The command a click starts: the desktop entry's, else the window's
// program beside this command.
std::vector<std::string> WindowCommand() {
  if (auto command = DesktopEntryCommand(kDesktopEntryId)) return *command;
  return {ExecutableFolder() + "numloto"};
}

// Starts `argv` in a session of its own, with the activation token when
// there is one. Returns its process id, or -1.
pid_t Start(const std::vector<std::string>& argv, const std::string& token) {
  // The inherited activation variables are left out, so the window gets only this click's token,
  // or none at all.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("XDG_ACTIVATION_TOKEN=") || entry.starts_with("DESKTOP_STARTUP_ID=")) continue;
    env.emplace_back(entry);
  }
  if (!token.empty()) {
    env.push_back("XDG_ACTIVATION_TOKEN=" + token);
    env.push_back("DESKTOP_STARTUP_ID=" + token);
  }
  std::vector<char*> args;
  // posix_spawnp takes `char* const[]`, hence the const_cast.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The child reads from /dev/null, and POSIX_SPAWN_SETSID below gives it a new session without
  // this command's controlling terminal.
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  // posix_spawnp searches PATH when args[0] has no slash. A failed spawn gives -1, so the caller
  // asks for no scope.
  if (posix_spawnp(&pid, args[0], &files, &attr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// Moves `pid` into a scope of the user's service manager, as desktops do
// with the programs they start: the command's own unit (the timer's
// service) then ends without taking the window with it. Without a manager
// on the bus the program stays where it is.
void MoveToOwnScope(sd_bus* bus, pid_t pid) {
  TMessage m;
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                     "org.freedesktop.systemd1.Manager", "StartTransientUnit") < 0)
    return;
  m.reset(raw);
  // For pid 4321 the name ends in "-4321.scope".
  const std::string name = "app-" + std::string(kDesktopEntryId) + "-" + std::to_string(pid) + ".scope";
  const auto process = static_cast<std::uint32_t>(pid);
  // The properties hold this one pid and CollectMode inactive-or-failed, so the scope is collected
  // even after a failure. The trailing array, of auxiliary units, is empty.
  if (sd_bus_message_append(m.get(), "ss", name.c_str(), "fail") < 0 ||
      sd_bus_message_append(m.get(), "a(sv)", 2, "PIDs", "au", 1, process, "CollectMode", "s", "inactive-or-failed") <
          0 ||
      sd_bus_message_append(m.get(), "a(sa(sv))", 0) < 0)
    return;
  TBusError error;
  sd_bus_message* reply = nullptr;
  // The call waits up to 5 s. Its failure is ignored, which leaves the process in the command's
  // own unit.
  if (sd_bus_call(bus, m.get(), 5'000'000, error.Get(), &reply) >= 0) sd_bus_message_unref(reply);
}

// Reads the service's capabilities; false with `why` when it cannot be
// reached.
bool Capabilities(sd_bus* bus, std::vector<std::string>& capabilities, std::string& why) {
  TBusError error;
  sd_bus_message* raw = nullptr;
  // The empty signature means GetCapabilities takes no arguments.
  const int r = sd_bus_call_method(bus, kService, kPath, kInterface, "GetCapabilities", error.Get(), &raw, "");
  if (r < 0) {
    why = error.Text(r);
    return false;
  }
  const TMessage reply(raw);
  char** list = nullptr;
  // read_strv allocates the list and each string, so both are freed after copying. A reply that
  // cannot be read leaves no capabilities, but the server still counts as reached.
  if (sd_bus_message_read_strv(reply.get(), &list) >= 0 && list) {
    for (char** c = list; *c; ++c) {
      capabilities.emplace_back(*c);
      std::free(*c);
    }
    std::free(static_cast<void*>(list));
  }
  return true;
}

std::string ReadFailureFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

// `news` must not be empty; back() is its newest draw. With three new draws, the line is the
// kind's name, the newest draw's text and " ほか2件".
std::string NewDrawLine(TDrawKind kind, const std::vector<TDraw>& news) {
  std::string line = std::string(DrawShape(kind).Name) + " " + DrawLineText(kind, news.back());
  if (news.size() > 1) line += " ほか" + std::to_string(news.size() - 1) + "件";
  return line;
}

std::optional<TNotice> NewDrawsNotice(const TNewDraws& news, const std::vector<std::string>& wins) {
  // Wins alone make no notice; some kind must have a new draw.
  if (!news.Any()) return std::nullopt;
  TNotice notice{kNewDrawsSummary, {}, false};
  std::vector<std::string> lines;
  for (const TDrawKind kind : AllDrawKinds)
    if (!news[kind].empty()) lines.push_back(NewDrawLine(kind, news[kind]));
  lines.insert(lines.end(), wins.begin(), wins.end());
  // Lines are joined by "\n", with none at the end.
  for (const std::string& line : lines) notice.Body += (notice.Body.empty() ? "" : "\n") + line;
  return notice;
}

TNotice FailureNotice(std::string_view reason, const TNewDraws& news, const std::vector<std::string>& wins) {
  // The reason comes first, then any new draws and wins, so a partly done run still reports what
  // it brought.
  TNotice notice{kFailureSummary, std::string(reason), true};
  if (auto draws = NewDrawsNotice(news, wins)) notice.Body += "\n" + draws->Body;
  return notice;
}

std::optional<std::vector<std::string>> DesktopEntryCommand(std::string_view id) {
  std::vector<std::string> folders;
  // Folders are searched in order: XDG_DATA_HOME, else HOME/.local/share, then each entry of
  // XDG_DATA_DIRS or its default.
  if (auto home = EnvValue("XDG_DATA_HOME")) {
    folders.push_back(*home);
  } else if (auto user = EnvValue("HOME")) {
    folders.push_back(*user + "/.local/share");
  }
  const std::string dirs = EnvValue("XDG_DATA_DIRS").value_or("/usr/local/share/:/usr/share/");
  // Empty entries are skipped: "a::b" gives "a" and "b". The loop ends when `at` passes the
  // string's end.
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    if (end > at) folders.push_back(dirs.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& folder : folders) {
    std::ifstream in(IncludeTrailingDelimiter(folder) + "applications/" + std::string(id) + ".desktop");
    if (!in) continue;
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Only keys inside the [Desktop Entry] group count; other groups are ignored.
      if (line.starts_with('[')) {
        inEntry = line == "[Desktop Entry]";
      } else if (inEntry && line.starts_with("Exec")) {
        // "Exec", blanks, "=", blanks, the value.
        std::size_t at = line.find_first_not_of(' ', 4);
        // A key such as "Exec[xx]" or "ExecFoo" has no '=' after its blanks and is skipped.
        if (at == std::string::npos || line[at] != '=') continue;
        at = std::min(line.find_first_not_of(' ', at + 1), line.size());
        // The string value's escapes are undone first, then the result is split on quotes and
        // blanks.
        std::vector<std::string> args = ExecArguments(Unescaped(std::string_view(line).substr(at)));
        if (args.empty()) return std::nullopt;
        return args;
      }
    }
    // A file found without a usable Exec gives nullopt, and later folders are not tried.
    return std::nullopt;  // the first entry found is the one that counts
  }
  return std::nullopt;
}

std::string SendNotice(const TNotice& notice) {
  sd_bus* raw = nullptr;
  if (const int r = sd_bus_open_user(&raw); r < 0)
    return "通知を送れません: セッションバスに接続できません: " + SystemErrorText(-r);
  const TBus bus(raw);

  std::vector<std::string> capabilities;
  std::string why;
  if (!Capabilities(bus.get(), capabilities, why)) return "通知を送れません: " + why;
  const auto can = [&](std::string_view what) {
    return std::find(capabilities.begin(), capabilities.end(), what) != capabilities.end();
  };
  const bool actions = can("actions");
  // Text is escaped only for a server that parses markup; elsewhere "&amp;" would be shown as
  // written.
  const std::string body = can("body-markup") ? Escaped(notice.Body) : notice.Body;

  // The watch is set before the notification goes, so that no signal about
  // it is missed.
  TWatch watch;
  // Without actions no click can come, so nothing is matched and nothing is waited for.
  if (actions) {
    const std::pair<const char*, sd_bus_message_handler_t> signals[] = {
        {"ActionInvoked", OnActionInvoked}, {"ActivationToken", OnActivationToken}, {"NotificationClosed", OnClosed}};
    for (const auto& [member, handler] : signals)
      sd_bus_match_signal(bus.get(), nullptr, nullptr, kPath, kInterface, member, handler, &watch);
    sd_bus_match_signal(bus.get(), nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "NameOwnerChanged", OnOwnerChanged, &watch);
  }

  sd_bus_message* m = nullptr;
  if (const int r = sd_bus_message_new_method_call(bus.get(), &m, kService, kPath, kInterface, "Notify"); r < 0)
    return "通知を送れません: " + SystemErrorText(-r);
  const TMessage call(m);
  const std::string icon(kDesktopEntryId);
  // Urgency 2 (critical) marks a failure and 1 (normal) a result.
  const std::uint8_t urgency = notice.Failure ? 2 : 1;
  const char* category = notice.Failure ? "transfer.error" : "transfer.complete";
  // The arguments are the app name, replaces_id 0 for a new notification, the icon, the summary
  // and the body.
  int r = sd_bus_message_append(call.get(), "susss", "numloto", 0u, icon.c_str(), notice.Summary.c_str(), body.c_str());
  if (r >= 0)
    r = actions ? sd_bus_message_append(call.get(), "as", 2, "default", "開く")
                : sd_bus_message_append(call.get(), "as", 0);
  if (r >= 0)
    r = sd_bus_message_append(call.get(), "a{sv}", 3, "urgency", "y", urgency, "category", "s", category,
                              "desktop-entry", "s", icon.c_str());
  // An expiry of -1 leaves the display time to the server.
  if (r >= 0) r = sd_bus_message_append(call.get(), "i", -1);
  if (r < 0) return "通知を送れません: " + SystemErrorText(-r);

  TBusError error;
  sd_bus_message* answer = nullptr;
  // A timeout of 0 uses the bus's default.
  if (r = sd_bus_call(bus.get(), call.get(), 0, error.Get(), &answer); r < 0)
    return "通知を送れません: " + error.Text(r);
  const TMessage reply(answer);
  // The empty string means the notice was sent. Without actions, or with a reply that cannot be
  // read, there is no wait.
  if (sd_bus_message_read(reply.get(), "u", &watch.Id) < 0 || !actions) return {};
  // Signals that arrived early stay queued and are dispatched only in Watch, after Id and Owner
  // are set.
  if (const char* owner = sd_bus_message_get_sender(reply.get())) watch.Owner = owner;

  Watch(bus.get(), watch);
  if (watch.Clicked) {
    // A failed start gives -1, so no scope is asked for.
    if (const pid_t pid = Start(WindowCommand(), watch.Token); pid > 0) MoveToOwnScope(bus.get(), pid);
  }
  return {};
}

TRunNotifier::TRunNotifier(std::string failureFile) : failureFile_(std::move(failureFile)) {}

void TRunNotifier::Finish(int status, const std::string& failure, const TNewDraws& news,
                          const std::vector<std::string>& wins, TConsole& console) {
  // A usage error here is the site that is not set.
  const bool failed = status == kExitRunError || status == kExitUsage || status == kExitPageFailed;

  std::optional<TNotice> notice;
  if (status > 128) {
    // Stopped by a signal: neither done nor failed.
  } else if (failed && failureFile_.empty()) {
    notice = FailureNotice(failure, news, wins);
  } else {
    notice = NewDrawsNotice(news, wins);
  }

  if (!failureFile_.empty()) {
    try {
      if (failed) {
        // A done run removes any kept reason; a file that is already gone is no error.
        SaveFileBytes(failureFile_, failure + "\n");
      } else if (::unlink(failureFile_.c_str()) != 0 && errno != ENOENT) {
        console.Error(failureFile_ + ": " + SystemErrorText(errno));
      }
    } catch (const EError& e) {
      // A save error is reported and not rethrown, so the notice below still goes.
      console.Error(ErrorBoxText(e.what()) + (e.Detail().empty() ? "" : "\n" + e.Detail()));
    }
  }
  if (notice) {
    // A notice that cannot be sent is only reported; the run's status is unchanged.
    if (const std::string why = SendNotice(*notice); !why.empty()) console.Error(why);
  }
}

int NotifyKeptFailure(const std::string& file, TConsole& console) {
  std::string reason = ReadFailureFile(file);
  // A missing or empty file gives a pointer to the journal instead.
  if (reason.empty()) reason = kReasonInJournal;
  const std::string why = SendNotice(FailureNotice(reason, {}, {}));
  ::unlink(file.c_str());
  if (why.empty()) return kExitDone;
  console.Error(why);
  // The failure to send, not the kept failure, decides this status.
  return kExitRunError;
}

}  // namespace numloto
