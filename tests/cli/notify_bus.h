#pragma once
// A session bus of the test's own (a real dbus-daemon) and a notification
// service on it that records every Notify call and answers as a desktop
// would: closing the notification, or clicking it.
#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace numloto::test {

// dbus-daemon with a configuration of its own: anyone may own any name and
// nothing is started on demand, so a name no one owns stays unowned.
class TPrivateBus {
 public:
  // Starts the daemon with its socket in `folder`. Throws std::runtime_error
  // when it does not come up.
  explicit TPrivateBus(const std::string& folder);
  ~TPrivateBus();
  TPrivateBus(const TPrivateBus&) = delete;
  TPrivateBus& operator=(const TPrivateBus&) = delete;

  // The address clients connect to ("unix:path=...,guid=...").
  const std::string& Address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

struct TNotifyCall {
  std::string App;
  std::string Icon;
  std::string Summary;
  std::string Body;
  std::vector<std::string> Actions;
  int Urgency = -1;  // the hint's byte; -1 when there is none
  std::string Category;
  std::string DesktopEntry;
  std::int32_t Expire = 0;
};

// A StartTransientUnit call: a program moved into a scope of its own.
struct TScopeCall {
  std::string Name;
  std::string Mode;
  std::vector<std::uint32_t> Pids;
};

// What the service does once it has answered a Notify call.
enum class TAfterNotify : std::uint8_t {
  Close,  // NotificationClosed (dismissed by the user)
  Click,  // ActivationToken, then ActionInvoked "default"
};

// org.freedesktop.Notifications on the bus at `address`, served on a
// thread of its own until destroyed. With `manager`, the connection also
// takes the user manager's name and records the scopes asked of it, as no
// user manager can run here.
class TNotificationService {
 public:
  // `capabilities` is what GetCapabilities answers. Throws
  // std::runtime_error when the name cannot be taken.
  TNotificationService(const std::string& address, std::vector<std::string> capabilities, TAfterNotify after,
                       std::string token = "test-token", bool manager = false);
  ~TNotificationService();
  TNotificationService(const TNotificationService&) = delete;
  TNotificationService& operator=(const TNotificationService&) = delete;

  std::vector<TNotifyCall> Calls() const;
  std::vector<TScopeCall> Scopes() const;

 private:
  void Serve(const std::string& address);
  static int OnGetCapabilities(sd_bus_message* m, void* data, sd_bus_error* error);
  static int OnNotify(sd_bus_message* m, void* data, sd_bus_error* error);
  static int OnCloseNotification(sd_bus_message* m, void* data, sd_bus_error* error);
  static int OnGetServerInformation(sd_bus_message* m, void* data, sd_bus_error* error);
  static int OnStartTransientUnit(sd_bus_message* m, void* data, sd_bus_error* error);

  std::vector<std::string> capabilities_;
  TAfterNotify after_;
  std::string token_;
  bool manager_;
  mutable std::mutex mutex_;
  std::vector<TNotifyCall> calls_;
  std::vector<TScopeCall> scopes_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ready_{0};  // 1 serving, -1 failed
  std::string error_;
  std::thread thread_;
};

}  // namespace numloto::test
