#pragma once
// The user's timer of the evening update (numloto-update.timer), switched
// through systemctl --user as a user would.
#include <QString>

namespace numloto {

// True when systemctl says the timer is enabled. It reads the unit files,
// so the answer holds without a running user manager too.
bool TimerEnabled();

// Turns the timer on (started, then enabled) or off (stopped, then
// disabled). Starting or stopping first needs the user manager, so without
// one nothing changes. Returns "" when done, else systemd's own reason
// (systemctl's last line on stderr, or why systemctl could not run), with
// everything systemctl said in `said`.
QString SwitchTimer(bool on, QString& said);

}  // namespace numloto
