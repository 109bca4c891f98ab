#pragma once
// numloto-cli: the window's runs, and what its statistics tab shows, from a
// terminal, a script or a timer, over the same core and the same folders.
namespace numloto {

// Exit statuses; a command stopped by a signal ends with 128 + its number.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRunError = 1;    // a run ended in an error (the error box's text on stderr)
inline constexpr int kExitUsage = 2;       // an unknown command or option, a bad value
inline constexpr int kExitPageFailed = 3;  // the runs completed, but some page could not be fetched

// Parses the command line, runs the command and returns the exit status.
// Log lines and errors go to stderr; stdout carries only what a command is
// asked to print.
int CliMain(int argc, char** argv);

}  // namespace numloto
