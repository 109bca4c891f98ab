#pragma once
// What the command tells the desktop (--notify): one notification of the
// freedesktop notification service on the user's session bus per run,
// naming the new draws or the reason the run failed, and the window it
// opens when the notification is clicked.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/new_draws.h"

namespace numloto {

class TConsole;

// The program's desktop entry id: the notification names its sender by it,
// and a click starts the program through it.
inline constexpr std::string_view kDesktopEntryId = "org.numloto.numloto";

// How long a sent notification is watched for a click before the command
// ends (sooner when the notification is closed).
inline constexpr int kClickWaitSeconds = 300;

struct TNotice {
  std::string Summary;
  std::string Body;      // plain text, lines joined by "\n"
  bool Failure = false;  // urgency critical, category transfer.error; else normal, transfer.complete
};

// One game's line: its name and newest new draw as the list of draws writes
// it, "LOTO6 第213回 2006/03/02 01 05 12 23 34 41 (07)" or "NUMBERS3 第1393回
// 2003/11/02 9 4 8", then " ほかN件" when N more of its draws were new.
// `news` ascends by number, not empty.
std::string NewDrawLine(TDrawKind kind, const std::vector<TDraw>& news);

// New draws: summary "新しい抽せん結果", one line per game with new draws, in
// the games' order, then `wins` (the user's tickets' wins among them, one
// line each). None when nothing is new.
std::optional<TNotice> NewDrawsNotice(const TNewDraws& news, const std::vector<std::string>& wins);

// A failed run: `reason` as the log gave it, then the lines of the draws
// the run brought anyway and `wins` among them.
TNotice FailureNotice(std::string_view reason, const TNewDraws& news, const std::vector<std::string>& wins);

// Sends `notice` to org.freedesktop.Notifications on the session bus, with
// the hint desktop-entry and a default action. When the service takes
// actions, waits up to kClickWaitSeconds (less when the notification is
// closed, the service leaves the bus or a stop signal comes) and, on a
// click, starts the program through its desktop entry (the window beside
// this command when no entry is installed), in a scope of the user's
// service manager when one runs, so that it outlives the command's unit.
// Returns "" once the service took the notification, else why not, as a
// line for stderr.
std::string SendNotice(const TNotice& notice);

// The command line of the desktop entry `id` ("applications/<id>.desktop"
// under $XDG_DATA_HOME, then each of $XDG_DATA_DIRS, the first found): its
// Exec key unquoted, field codes dropped. None when no entry is found or
// it has no command.
std::optional<std::vector<std::string>> DesktopEntryCommand(std::string_view id);

// What one run of acquire, analyze or update tells the desktop.
class TRunNotifier {
 public:
  // `failureFile`: when not empty, a failure's reason is written there (for
  // notify-failure) instead of being notified, and the file is removed
  // after a run that did not fail.
  explicit TRunNotifier(std::string failureFile);

  // After the runs, which ended with exit status `status` and, when it is
  // a failure (1, 2 for no site, or 3), the reason `failure`, having brought
  // `news`, among which the user's tickets won `wins` (one line each): sends at most one notification (the failure,
  // critical; else the new draws; a run stopped by a signal, nothing). What could not be sent or kept is one line on
  // `console`; the exit status is never changed.
  void Finish(int status, const std::string& failure, const TNewDraws& news, const std::vector<std::string>& wins,
              TConsole& console);

 private:
  std::string failureFile_;
};

// notify-failure FILE: the failure notification of a run that kept its
// reason in `file` (a generic reason when there is none), then `file` is
// removed. Returns the exit status: 0 sent, 1 not (the reason on `console`).
int NotifyKeptFailure(const std::string& file, TConsole& console);

}  // namespace numloto
