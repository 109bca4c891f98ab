// The window program's own command line, run as a shell runs it.
#include <gtest/gtest.h>

#include "cli_process.h"

namespace numloto {
namespace {

using test::RunCli;
using test::TCliOptions;
using test::TCliResult;

// No display at all: help and version must not need one.
TCliOptions NoDisplay() {
  TCliOptions options;
  options.executable = NUMLOTO_PROGRAM;
  options.env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="};
  return options;
}

TEST(Program, HelpAndVersionPrintAndExitWithoutADisplay) {
  for (const char* help : {"--help", "-h"}) {
    const TCliResult r = RunCli({help}, NoDisplay());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Usage: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("numloto-cli"), std::string::npos) << r.out;
  }
  const TCliResult version = RunCli({"--version"}, NoDisplay());
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "numloto " NUMLOTO_VERSION "\n");
}

TEST(Program, AnUnknownArgumentIsAUsageError) {
  TCliOptions options = NoDisplay();
  options.env = {"QT_QPA_PLATFORM=offscreen"};
  for (const auto& [arg, named] : {std::pair{"--bogus", "bogus"}, std::pair{"stray", "stray"}}) {
    const TCliResult r = RunCli({arg}, options);
    EXPECT_EQ(r.status, 2) << arg << ": " << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace numloto
