/*
 * Starts a private dbus-daemon and serves a fake notification service, optionally with a fake user
 * manager, on it for the CLI tests. TPrivateBus writes a config into the given folder, launches
 * the daemon with its stdout on a pipe, reads the address it prints and stops the child when
 * destroyed. TNotificationService runs sd-bus on its own thread: the constructor waits on ready_
 * until Serve has connected, registered its vtables and taken its names, or has failed. The
 * handlers record Notify and StartTransientUnit calls under mutex_, and Calls and Scopes copy them
 * out under the same lock. The destructor sets stop_ and joins, and the loop sees the flag within
 * one 20 ms wait.
 */
#include "notify_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "support/child_process.h"

namespace numloto::test {
namespace {

// The well-known name and object path the service registers, and the ones its signals are emitted
// from.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Sets up a session-type bus listening on a unix socket in `folder`, whose policy lets any
// connection send anywhere, eavesdrop and own any name.
std::string Config(const std::string& folder) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:dir=" +
         folder +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

}  // namespace

TPrivateBus::TPrivateBus(const std::string& folder) {
  const std::string config = folder + "/bus.conf";
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before the daemon reads it.
  std::ofstream(config) << Config(folder);
  int out[2];
  // Both ends are close-on-exec, so no program started by exec inherits them. The write end
  // reaches the daemon only as spec.Stdout.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Its complaints (a root without the right to raise its file limit) in a
  // file beside its socket.
  const int log = ::open((folder + "/bus.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  TChildSpec spec;
  // --nofork keeps the daemon itself as the started child, so pid_ is the process StopChild stops.
  // --print-address=1 writes the address to fd 1, which is the pipe.
  spec.Argv = {NUMLOTO_DBUS_DAEMON, "--config-file=" + config, "--nofork", "--print-address=1"};
  spec.Stdout = out[1];
  spec.Stderr = log;
  // If the start fails, all three descriptors are closed before rethrowing.
  try {
    pid_ = StartChild(spec);
  } catch (...) {
    ::close(out[0]);
    ::close(out[1]);
    ::close(log);
    throw;
  }
  ::close(out[1]);
  ::close(log);
  // The address is its first line, written once the socket listens.
  pollfd p{out[0], POLLIN, 0};
  // The address is read one byte at a time up to the newline, and each byte may take up to 10 s.
  // Because the parent's write end is already closed, the daemon exiting gives EOF and ends the
  // loop.
  char c = 0;
  while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
  ::close(out[0]);
  // An empty address means a timeout or that the daemon ended before printing anything.
  if (address_.empty()) throw std::runtime_error("dbus-daemon gave no address");
}

TPrivateBus::~TPrivateBus() { StopChild(pid_); }

// GetCapabilities builds a null-terminated array of pointers into capabilities_ and sends it back
// as a string array. A negative errno from any step is returned to sd-bus.
int TNotificationService::OnGetCapabilities(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
  const auto* self = static_cast<TNotificationService*>(data);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  std::vector<const char*> list;
  for (const std::string& c : self->capabilities_) list.push_back(c.c_str());
  list.push_back(nullptr);
  r = sd_bus_message_append_strv(reply, const_cast<char**>(list.data()));
  // A null bus sends the reply on the bus the message came from.
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// The arguments are read in the order of the signature "susssasa{sv}i". The replaces id is read
// only to move past it.
int TNotificationService::OnNotify(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
  auto* self = static_cast<TNotificationService*>(data);
  TNotifyCall call;
  const char* app = nullptr;
  const char* icon = nullptr;
  const char* summary = nullptr;
  const char* body = nullptr;
  std::uint32_t replaces = 0;
  int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
  if (r < 0) return r;
  call.App = app;
  call.Icon = icon;
  call.Summary = summary;
  call.Body = body;
  char** actions = nullptr;
  if ((r = sd_bus_message_read_strv(m, &actions)) < 0) return r;
  // read_strv hands over the strings and the array, so each string is freed after copying and the
  // array after the loop.
  for (char** a = actions; a && *a; ++a) {
    call.Actions.emplace_back(*a);
    std::free(*a);
  }
  std::free(static_cast<void*>(actions));
  // Each hint's variant type is peeked first. Byte hints are kept for urgency and string hints for
  // category and desktop-entry, and hints of any other type are skipped whole.
  if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
  // enter_container returns 0 at the end of the array and a negative value on error. Both end the
  // loop, and the next check returns the error.
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    const char* contents = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0 || (r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0)
      return r;
    const std::string name = key;
    if (std::string_view(contents) == "y") {
      std::uint8_t byte = 0;
      if ((r = sd_bus_message_read(m, "v", "y", &byte)) < 0) return r;
      if (name == "urgency") call.Urgency = byte;
    } else if (std::string_view(contents) == "s") {
      const char* text = nullptr;
      if ((r = sd_bus_message_read(m, "v", "s", &text)) < 0) return r;
      if (name == "category") call.Category = text;
      if (name == "desktop-entry") call.DesktopEntry = text;
    } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
      return r;
    }
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
  if ((r = sd_bus_message_read(m, "i", &call.Expire)) < 0) return r;

  // The id is the call's 1-based position, so the first Notify gets 1 and an id is never 0.
  std::uint32_t id = 0;
  {
    const std::lock_guard lock(self->mutex_);
    self->calls_.push_back(call);
    id = static_cast<std::uint32_t>(self->calls_.size());
  }
  // The reply goes out before the signals, so the client already holds the id the signals refer
  // to.
  if ((r = sd_bus_reply_method_return(m, "u", id)) < 0) return r;
  sd_bus* bus = sd_bus_message_get_bus(m);
  if (self->after_ == TAfterNotify::Click) {
    // Click sends the token first and then the default action. Otherwise the notification is
    // closed with reason 2.
    sd_bus_emit_signal(bus, kPath, kName, "ActivationToken", "us", id, self->token_.c_str());
    sd_bus_emit_signal(bus, kPath, kName, "ActionInvoked", "us", id, "default");
  } else {
    sd_bus_emit_signal(bus, kPath, kName, "NotificationClosed", "uu", id, 2u);
  }
  return 1;
}

int TNotificationService::OnCloseNotification(sd_bus_message* m, void* /*data*/, sd_bus_error* /*error*/) {
  return sd_bus_reply_method_return(m, "");
}

int TNotificationService::OnGetServerInformation(sd_bus_message* m, void* /*data*/, sd_bus_error* /*error*/) {
  return sd_bus_reply_method_return(m, "ssss", "test", "numloto tests", "1", "1.2");
}

// Only the PIDs property (a variant holding "au") is kept from the properties. Every other
// property and the auxiliary units are skipped, and the reply is a fixed job path.
int TNotificationService::OnStartTransientUnit(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
  auto* self = static_cast<TNotificationService*>(data);
  TScopeCall call;
  const char* name = nullptr;
  const char* mode = nullptr;
  int r = sd_bus_message_read(m, "ss", &name, &mode);
  if (r < 0) return r;
  call.Name = name;
  call.Mode = mode;
  if ((r = sd_bus_message_enter_container(m, 'a', "(sv)")) < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'r', "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    if (std::string_view(key) == "PIDs") {
      // The variant and then the array inside it are entered, so two exits follow.
      if ((r = sd_bus_message_enter_container(m, 'v', "au")) < 0 ||
          (r = sd_bus_message_enter_container(m, 'a', "u")) < 0)
        return r;
      std::uint32_t pid = 0;
      while ((r = sd_bus_message_read(m, "u", &pid)) > 0) call.Pids.push_back(pid);
      if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
      return r;
    }
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  // Skipping "a(sa(sv))" consumes the rest of the message.
  if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0 || (r = sd_bus_message_skip(m, "a(sa(sv))")) < 0) return r;
  {
    const std::lock_guard lock(self->mutex_);
    self->scopes_.push_back(call);
  }
  return sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/1");
}

TNotificationService::TNotificationService(const std::string& address, std::vector<std::string> capabilities,
                                           TAfterNotify after, std::string token, bool manager)
    : capabilities_(std::move(capabilities)), after_(after), token_(std::move(token)), manager_(manager) {
  // The address is copied into the lambda because the constructor's reference argument is not kept
  // after it returns.
  thread_ = std::thread([this, address] { Serve(address); });
  while (ready_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (ready_ < 0) {
    // The thread has already returned. Joining it is needed because destroying a joinable
    // std::thread calls terminate.
    thread_.join();
    throw std::runtime_error("notification service: " + error_);
  }
}

TNotificationService::~TNotificationService() {
  // The serving loop notices stop_ at the latest when its 20 ms wait ends.
  stop_ = true;
  thread_.join();
}

std::vector<TNotifyCall> TNotificationService::Calls() const {
  const std::lock_guard lock(mutex_);
  // The copy lets callers read without holding the lock while handlers append.
  return calls_;
}

std::vector<TScopeCall> TNotificationService::Scopes() const {
  const std::lock_guard lock(mutex_);
  return scopes_;
}

void TNotificationService::Serve(const std::string& address) {
  // The vtables are static because sd-bus keeps pointers to them for as long as the slots exist.
  static const sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("GetCapabilities", "", "as", OnGetCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", OnNotify, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("CloseNotification", "u", "", OnCloseNotification, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetServerInformation", "", "ssss", OnGetServerInformation, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
      SD_BUS_SIGNAL("ActionInvoked", "us", 0),
      SD_BUS_SIGNAL("ActivationToken", "us", 0),
      SD_BUS_VTABLE_END};
  static const sd_bus_vtable kManager[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("StartTransientUnit", "ssa(sv)a(sa(sv))", "o", OnStartTransientUnit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};
  sd_bus* bus = nullptr;
  sd_bus_slot* slot = nullptr;
  sd_bus_slot* managerSlot = nullptr;
  // Each step runs only if every earlier one succeeded, so the first negative r goes straight to
  // cleanup.
  int r = sd_bus_new(&bus);
  if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
  // As a bus client the connection says Hello to the daemon before it may request names.
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  if (r >= 0) r = sd_bus_add_object_vtable(bus, &slot, kPath, kName, kVtable, this);
  // Flags 0 ask for neither queueing nor replacement of an existing owner.
  if (r >= 0) r = sd_bus_request_name(bus, kName, 0);
  if (r >= 0 && manager_) {
    r = sd_bus_add_object_vtable(bus, &managerSlot, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                 kManager, this);
    if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.systemd1", 0);
  }
  if (r < 0) {
    // error_ is written before the atomic store of -1, so the constructor sees it once it reads
    // -1.
    error_ = std::strerror(-r);
    // The unref calls accept null, so this cleanup works whichever step failed.
    sd_bus_slot_unref(managerSlot);
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
    ready_ = -1;
    return;
  }
  ready_ = 1;
  // A positive result means work was done, so the loop processes again at once. Zero waits up to
  // 20'000 µs so stop_ is rechecked, and a negative result stops serving.
  while (!stop_) {
    r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    if (r == 0) sd_bus_wait(bus, 20'000);
  }
  sd_bus_slot_unref(managerSlot);
  sd_bus_slot_unref(slot);
  sd_bus_flush_close_unref(bus);
}

}  // namespace numloto::test
