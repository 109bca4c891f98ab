#pragma once
// SIGINT and SIGTERM ask the command to stop: the run in progress stops at
// its next safe point (a fetch at once, a preparation or an analysis
// between pages) and the command ends with 128 + the signal's number. A
// second such signal ends the command at once, as the signal itself would.
namespace numloto {

void CatchStopSignals();

// The signal that asked to stop, 0 when none did.
int StopSignal();

}  // namespace numloto
