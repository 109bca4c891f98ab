// A save the system refuses, as the user meets it: Execute on 解析 with a
// read-only result folder.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "run/folders.h"
#include "scratch_fs.h"
#include "shell/main_window.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"
#include "support/window_support.h"
#include "text/scope_exit.h"

namespace numloto {
namespace {

using test::PageText;
using test::TTempDir;

TEST(SaveWindow, AReadOnlyResultFolderShowsItsOwnReason) {
  TTempDir dir;
  InitFolders(dir.Path());
  dir.Write("work/loto60001.html", PageText({"第1回", "2000年10月5日(木)", "02", "08", "10", "13", "27", "30", "39"}));
  std::filesystem::create_directories(ResultDir);
  // The window's process has threads, so the mount is made where everyone
  // sees it (under our own temporary folder) and taken away at the end.
  if (const std::string why = test::MountTmpfs(ResultDir, "size=64k", true); !why.empty()) GTEST_SKIP() << why;
  const TScopeExit unmount([] { umount2(ResultDir.c_str(), MNT_DETACH); });

  test::TErrorBoxes boxes;
  TForm1 form;
  form.show();
  form.PageMain->setCurrentIndex(2);
  form.BitBtn1Click();

  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "ファイル " + ResultDir + "loto60001.txt を作成できません.");
  EXPECT_EQ(boxes.details[0], "Read-only file system");
}

}  // namespace
}  // namespace numloto
