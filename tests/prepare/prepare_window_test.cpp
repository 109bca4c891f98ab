// Execute on the "解析準備" tab of the real window.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "run/folders.h"
#include "shell/gauge.h"
#include "shell/main_window.h"
#include "support/temp_dir.h"
#include "support/window_support.h"
#include "text/errors.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TTempDir;

using test::MemoMessages;
using test::TErrorBoxes;

TEST(PrepareWindow, ExecuteCleansEveryDownloadedPage) {
  TTempDir dir;
  // InitFolders sets DatDir and WorkDir under the temporary folder, and later checks read both.
  InitFolders(dir.Path());
  dir.Write("dat/loto6.html",
            "<table>\n<tr><td>\xED\x40</td><td>1</td></tr>\n<!-- x -->\n<tr><td>2</td></tr>\n</table>\n");
  dir.Write("dat/num.html", "<p>3</p>");
  TErrorBoxes errors;
  TForm1 form;
  // The earlier text must be cleared: the count of 10 below leaves no room for it.
  form.MemPre->setPlainText(QStringLiteral("an earlier run"));
  form.PageMain->setCurrentIndex(1);
  form.BitBtn1Click();

  EXPECT_TRUE(errors.texts.empty());
  // The 0xED 0x40 pair passes through byte for byte.
  EXPECT_EQ(ReadFile(WorkDir + "loto6.html"), "\xED\x40  1\r\n2\r\n");
  EXPECT_EQ(ReadFile(WorkDir + "num.html"), "3\r\n");
  const auto messages = MemoMessages(form.MemPre);
  // One start line, four lines for each of the two pages, and one end line make 10.
  ASSERT_EQ(messages.size(), 10u);
  EXPECT_EQ(messages.front(), "解析前準備開始");
  EXPECT_EQ(messages[2], "  HTMLタグ除去");
  EXPECT_EQ(messages[3], "  空白・空行除去");
  EXPECT_EQ(messages.back(), "解析前準備完了");
  EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("解析前準備完了"));
  EXPECT_FALSE(form.Gauge().Failed());
}

TEST(PrepareWindow, UnreadablePageShowsTheMessageAndEndsTheRun) {
  TTempDir dir;
  InitFolders(dir.Path());
  fs::create_directories(DatDir);
  fs::create_symlink(dir.Path() + "gone", DatDir + "broken.html");
  TErrorBoxes errors;
  TForm1 form;
  form.PageMain->setCurrentIndex(1);
  form.BitBtn1Click();

  ASSERT_EQ(errors.texts.size(), 1u);
  // The box text ends with a period that the exception text lacks.
  EXPECT_EQ(errors.texts[0], "ファイル " + DatDir + "broken.html は開けません.");
  EXPECT_EQ(errors.details[0], SystemErrorText(ENOENT));  // the link leads nowhere
  const auto messages = MemoMessages(form.MemPre);
  // Start line, target line and error line: no completion line follows a failure.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "解析前準備開始");
  EXPECT_EQ(messages[1], "  対象: " + DatDir + "broken.html");
  // The reason stays in view once the box is gone, in the log and the status panel.
  const std::string line = "エラー: ファイル " + DatDir + "broken.html は開けません (" + errors.details[0] + ")";
  EXPECT_EQ(messages[2], line);
  EXPECT_EQ(form.StatusPanel1->text().toStdString(), line);
  EXPECT_TRUE(form.Gauge().Failed());
}

}  // namespace
}  // namespace numloto
