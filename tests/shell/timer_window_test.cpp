// 設定 → "毎晩自動で更新する": the user's timer, switched with systemctl --user
// as the user would. No user manager runs here, so what the window must
// show is systemd's own refusal, and the item what the unit files say.
#include <gtest/gtest.h>

#include <QPoint>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "run/folders.h"
#include "shell/main_window.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/window_support.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;

// systemctl run with `command`; everything it wrote to stderr.
std::string SystemctlSays(const std::string& command) {
  std::string said;
  FILE* pipe = ::popen(("systemctl --user " + command + " numloto-update.timer 2>&1 >/dev/null").c_str(), "r");
  if (!pipe) return said;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) said.append(buffer.data(), n);
  ::pclose(pipe);
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return said;
}

std::string LastLine(const std::string& text) { return text.substr(text.rfind('\n') + 1); }

class AutoUpdate : public ::testing::Test {
 protected:
  AutoUpdate() {
    InitFolders(dir_.Path());
    fs::create_directories(dir_.Path() + "run");
    fs::permissions(dir_.Path() + "run", fs::perms::owner_all);
    fs::create_directories(dir_.Path() + "data/systemd/user");
    fs::copy_file(NUMLOTO_TIMER_UNIT, dir_.Path() + "data/systemd/user/numloto-update.timer");
  }

  // Opens 設定 as a click on the menu bar would, and closes it again.
  static bool ShownChecked(TForm1& form) {
    form.N1->popup(QPoint(0, 0));
    form.N1->hide();
    return form.AutoUpdate1->isChecked();
  }

  test::TTempDir dir_;
  // systemctl's user unit folders and runtime folder are the test's own;
  // the runtime folder holds no manager's socket.
  test::TScopedEnv config_{"XDG_CONFIG_HOME", dir_.Path() + "config"};
  test::TScopedEnv data_{"XDG_DATA_HOME", dir_.Path() + "data"};
  test::TScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.Path() + "run"};
  test::TScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_.Path() + "run/bus"};
};

TEST_F(AutoUpdate, TheItemShowsWhatTheUnitFilesSay) {
  TForm1 form;
  EXPECT_TRUE(form.AutoUpdate1->isCheckable());
  EXPECT_EQ(form.AutoUpdate1->text(), QStringLiteral("毎晩自動で更新する"));
  EXPECT_FALSE(ShownChecked(form));
  ASSERT_EQ(SystemctlSays("enable").find("Created symlink"), 0u) << "the files could not be enabled";
  EXPECT_TRUE(ShownChecked(form));
  SystemctlSays("disable");
  EXPECT_FALSE(ShownChecked(form));
}

// Without a user manager the switch is refused either way with systemd's
// reason in the error box, and nothing changes.
TEST_F(AutoUpdate, WithoutAUserManagerSystemdsReasonIsShownAndNothingChanges) {
  test::TErrorBoxes boxes;
  TForm1 form;
  const std::string refusal = LastLine(SystemctlSays("start"));
  ASSERT_FALSE(refusal.empty());

  ASSERT_FALSE(ShownChecked(form));
  form.AutoUpdate1->trigger();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind("毎晩の自動更新を有効にできません\n" + refusal, 0), 0u) << boxes.texts[0];
  EXPECT_FALSE(form.AutoUpdate1->isChecked());
  EXPECT_FALSE(fs::exists(dir_.Path() + "config/systemd/user/timers.target.wants/numloto-update.timer"));

  SystemctlSays("enable");
  ASSERT_TRUE(ShownChecked(form));
  form.AutoUpdate1->trigger();
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1].rfind("毎晩の自動更新を無効にできません\n" + refusal, 0), 0u) << boxes.texts[1];
  EXPECT_TRUE(form.AutoUpdate1->isChecked());
  EXPECT_TRUE(fs::exists(dir_.Path() + "config/systemd/user/timers.target.wants/numloto-update.timer"));
}

}  // namespace
}  // namespace numloto
