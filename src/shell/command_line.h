#pragma once
// The window program's command line: --help and --version answered without
// a display, anything else but Qt's own options refused.

#include <optional>

namespace numloto {

// Answers --help (-h) and --version (-v) on stdout, before any window
// exists (a machine without a display can ask them). Returns the exit
// status when the program is to end now; nothing when it is to open its
// window. Qt's own options (-platform, -style, ...) are left for the
// application object to take.
std::optional<int> AnswerInfoOptions(int argc, char** argv);

// Checks what is left of the command line once the application object took
// Qt's own options: anything else is a usage error, reported on stderr, and
// the exit status 2 is returned.
std::optional<int> RefuseUnknownArguments();

}  // namespace numloto
