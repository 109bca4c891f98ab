#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "settings/user_settings.h"
#include "shell/settings.h"
#include "support/temp_dir.h"

namespace {

// Each test starts with no settings, as on a first start.
class TFreshSettings : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    numloto::TUserSettings settings;
    settings.clear();
    settings.sync();
    std::error_code ignored;
    std::filesystem::remove_all(numloto::UserSettingsPath(), ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs this binary without the test's environment.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The window's settings and the user's settings file go to a folder of
  // this run's own, never to the user's (Qt fixes the folder at its first
  // use).
  const numloto::test::TTempDir config;
  setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TFreshSettings);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("numloto"));
  return RUN_ALL_TESTS();
}
