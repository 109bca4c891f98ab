// The window as a desktop meets it on a real X server (Xvfb): the title and
// class that tie the window to its desktop entry, and the program that
// opens a folder. Run by the ctest entry DesktopWindow.OnXvfb; skipped under
// the offscreen platform, which has neither window properties nor an opener.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "run/folders.h"
#include "shell/main_window.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/window_support.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X server";
    InitFolders(dir_.Path() + "app/");
  }
  test::TTempDir dir_;
  test::TErrorBoxes boxes_;
};

// Standard output of a tool, or nothing when it fails.
QString Tool(const QString& program, const QStringList& args) {
  QProcess tool;
  tool.start(program, args);
  if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return {};
  return QString::fromUtf8(tool.readAllStandardOutput());
}

std::string DesktopEntryKey(const std::string& key) {
  std::ifstream entry(NUMLOTO_DESKTOP_ENTRY);
  for (std::string line; std::getline(entry, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// The title bar and the task switcher read "Form1 — numloto", and the
// window's class is the one the desktop entry names, so the desktop shows
// the entry's name and icon for it.
TEST_F(DesktopWindow, TitleAndClassTieTheWindowToItsEntry) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir_.Path() + "config"));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(NUMLOTO_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted());
  const QString title = QStringLiteral("Form1 — numloto");
  QString info;
  for (const auto until = Clock::now() + std::chrono::seconds(30); info.isEmpty() && Clock::now() < until;) {
    info = Tool(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
    if (info.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const QString id = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-f]+)")).match(info).captured(1);
  const QString props =
      id.isEmpty() ? QString() : Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_CLASS")});
  program.terminate();
  program.waitForFinished();
  ASSERT_FALSE(id.isEmpty()) << "no window titled " << title.toStdString();
  const std::string wmClass = DesktopEntryKey("StartupWMClass");
  ASSERT_FALSE(wmClass.empty());
  // WM_CLASS(STRING) = "instance", "class"
  EXPECT_TRUE(props.contains(QStringLiteral("\"%1\"").arg(QString::fromStdString(wmClass))))
      << props.toStdString() << " lacks " << wmClass;
}

// 保存フォルダを開く hands dat/ to the desktop's opener (xdg-open). With
// none on the PATH, it says so in a box instead of doing nothing.
TEST_F(DesktopWindow, OpenFolderSaysWhenNoProgramCanOpenIt) {
  // An opener that writes down what it was handed.
  const std::string opener = dir_.Path() + "bin/xdg-open";
  dir_.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$*\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.args\"\n");
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  fs::create_directories(dir_.Path() + "empty");
  TForm1 form;
  {
    const test::TScopedEnv path("PATH", dir_.Path() + "empty");
    form.N2->trigger();
  }
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{"フォルダ " + DatDir +
                                                   " を開けません: フォルダを開くプログラム (xdg-open) "
                                                   "が見つかりません."});

  {
    const test::TScopedEnv path("PATH", dir_.Path() + "bin");
    form.N2->trigger();
  }
  for (const auto until = Clock::now() + std::chrono::seconds(20);
       !fs::exists(opener + ".args") && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(opener + ".args"));
  EXPECT_EQ(test::ReadFile(opener + ".args"),
            QUrl::fromLocalFile(QString::fromStdString(DatDir)).toString().toStdString());
  EXPECT_EQ(boxes_.texts.size(), 1u);
}

}  // namespace
}  // namespace numloto
