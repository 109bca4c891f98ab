#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>
#include <filesystem>

#include "files/paths.h"
#include "regex/reg_exp.h"
#include "run/folders.h"
#include "shell/gauge.h"
#include "shell/main_window.h"
#include "support/temp_dir.h"
#include "support/window_support.h"
#include "text/errors.h"

namespace numloto {
namespace {

using test::MemoMessages;
using test::TTempDir;

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() { InitFolders(dir_.Path()); }
  TTempDir dir_;
};

TEST_F(WindowTest, ComponentsAsDesigned) {
  TForm1 form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
  // Every component is findable by its name.
  for (const char* name : {"MainMenu1", "File1",      "N1",         "Panel1",    "BitBtn1", "PageMain", "TabSheet1",
                           "TabSheet2", "TabSheet3",  "TabSheet4",  "TabSheet5", "Page1",   "Panel2",   "Panel3",
                           "LblUrlNum", "LblUrlLoto", "MemNumbers", "MemLoto",   "MemPre",  "MemMain",  "Status"})
    EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("N2")), form.N2);
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("Export1")), form.Export1);
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("Exit1")), form.Exit1);

  EXPECT_EQ(form.File1->title(), QStringLiteral("ファイル"));
  EXPECT_EQ(form.File1->actions(), (QList<QAction*>{form.N2, form.Export1, form.Exit1}));
  EXPECT_EQ(form.N2->text(), QStringLiteral("保存フォルダを開く"));
  EXPECT_EQ(form.Export1->text(), QStringLiteral("エクスポート..."));
  EXPECT_EQ(form.Exit1->text(), QStringLiteral("終了"));
  EXPECT_EQ(form.N1->title(), QStringLiteral("設定"));
  EXPECT_TRUE(form.N1->actions().isEmpty());

  EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("実行"));
  EXPECT_EQ(form.BitBtn1->geometry(), QRect(8, 8, 75, 25));
  EXPECT_EQ(form.Panel1->height(), 41);
  ASSERT_EQ(form.PageMain->count(), 4);
  EXPECT_EQ(form.PageMain->widget(0), form.TabSheet3);
  EXPECT_EQ(form.PageMain->tabText(0), QStringLiteral("取得"));
  EXPECT_EQ(form.PageMain->tabText(1), QStringLiteral("解析準備"));
  EXPECT_EQ(form.PageMain->tabText(2), QStringLiteral("解析"));
  EXPECT_EQ(form.PageMain->tabText(3), QStringLiteral("統計"));
  EXPECT_EQ(form.PageMain->currentIndex(), 0);
  ASSERT_EQ(form.Page1->count(), 2);
  EXPECT_EQ(form.Page1->tabText(0), QStringLiteral("NUMBERS"));
  EXPECT_EQ(form.Page1->tabText(1), QStringLiteral("LOTO"));
  EXPECT_EQ(form.Page1->tabPosition(), QTabWidget::South);
  EXPECT_EQ(form.Page1->currentIndex(), 0);
  EXPECT_TRUE(form.LblUrlNum->text().endsWith(QStringLiteral("/numbers/numtop01.html")));
  EXPECT_TRUE(form.LblUrlLoto->text().endsWith(QStringLiteral("/miniloto/lototop01.html")));
  EXPECT_EQ(form.LblUrlNum->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(form.Panel2->height(), 25);

  for (QPlainTextEdit* memo : {form.MemNumbers, form.MemLoto, form.MemPre, form.MemMain}) {
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(memo->isReadOnly());
  }

  EXPECT_EQ(form.Status->height(), 19);
  EXPECT_EQ(form.StatusPanel0->width(), 100);
  EXPECT_EQ(form.Gauge().parentWidget(), form.Status);
  EXPECT_EQ(form.Gauge().geometry(), QRect(2, 2, 97, 16));
  EXPECT_EQ(form.Gauge().MaxValue(), 100);
  EXPECT_EQ(form.Gauge().Progress(), 0);
  EXPECT_TRUE(form.RegExp().Global());
  EXPECT_FALSE(form.RegExp().IgnoreCase());
}

TEST_F(WindowTest, PreparationAndAnalysisBeforeAnyAcquisition) {
  TForm1 form;
  form.PageMain->setCurrentIndex(1);
  form.BitBtn1Click();
  form.BitBtn1Click();  // a second run clears the box first
  EXPECT_EQ(MemoMessages(form.MemPre),
            (std::vector<std::string>{"解析前準備開始", "  対象のファイルがありません: " + DatDir, "解析前準備完了"}));

  form.PageMain->setCurrentIndex(2);
  form.BitBtn1Click();
  EXPECT_EQ(MemoMessages(form.MemMain),
            (std::vector<std::string>{"解析開始", "  対象のファイルがありません: " + WorkDir, "解析完了"}));
  // Reading a missing folder creates nothing.
  EXPECT_FALSE(std::filesystem::exists(DatDir));
  EXPECT_FALSE(std::filesystem::exists(WorkDir));
  EXPECT_FALSE(std::filesystem::exists(ResultDir));
  EXPECT_TRUE(form.MemNumbers->toPlainText().isEmpty());
}

TEST_F(WindowTest, ProgressDrivesGaugeAndStatusText) {
  TForm1 form;
  form.ShowProgress(0, 0, pkStart);
  EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("サイズ不明"));
  form.ShowProgress(0, 1024, pkRead);
  EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("1024バイト/サイズ不明"));
  EXPECT_EQ(form.Gauge().PercentDone(), 0);
  form.ShowProgress(0, 1500, pkDone);
  EXPECT_EQ(form.StatusPanel1->text(), QString());

  form.ShowProgress(2048, 0, pkStart);
  EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("0バイト/2048バイト"));
  form.ShowProgress(2048, 1024, pkRead);
  EXPECT_EQ(form.Gauge().PercentDone(), 50);
  form.ShowProgress(2048, 2048, pkRead);
  form.ShowProgress(2048, 2048, pkDone);
  EXPECT_EQ(form.Gauge().PercentDone(), 100);
  EXPECT_EQ(form.StatusPanel1->text(), QString());

  // A length of 2 GiB or more arrives negative: the gauge refuses it.
  EXPECT_THROW(form.ShowProgress(-2, 0, pkStart), ERangeError);
}

// Line by line outside a run; during one, in batches when the window takes
// its events and at the run's end.
TEST_F(WindowTest, LogLinesScrollIntoView) {
  for (bool inRun : {false, true}) {
    SCOPED_TRACE(inRun ? "in a run" : "outside a run");
    TForm1 form;
    form.show();
    form.PageMain->setCurrentIndex(1);
    if (inRun) form.Pump().Begin(false);
    {
      TMemoLog log(form.MemPre, &form.Pump());
      // Lines a little wider than the box, as a path makes them.
      for (int i = 0; i < 300; ++i) AddLog("line " + std::to_string(i) + std::string(i % 2 ? 60 : 0, 'x'), log);
      AddLog("the last line, shorter", log);
    }
    if (inRun) form.Pump().End();
    QApplication::processEvents();
    const auto messages = MemoMessages(form.MemPre);
    ASSERT_EQ(messages.size(), 301u);
    EXPECT_EQ(messages[299], "line 299" + std::string(60, 'x'));
    EXPECT_EQ(messages[300], "the last line, shorter");
    QScrollBar* bar = form.MemPre->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // A short line after long ones shows from its start, timestamp included.
    EXPECT_GT(form.MemPre->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(form.MemPre->horizontalScrollBar()->value(), 0);
  }
}

TEST_F(WindowTest, ExitClosesTheWindow) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(form.isVisible());
  form.Exit1->trigger();
  EXPECT_FALSE(form.isVisible());
}

TEST(Folders, FixedFromTheExecutableNotTheCurrentFolder) {
  TTempDir elsewhere;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.Path());
  InitFolders();
  std::filesystem::current_path(cwd);
  const std::string exe = ExecutableFolder();
  EXPECT_EQ(DatDir, exe + "dat/");
  EXPECT_EQ(WorkDir, exe + "work/");
  EXPECT_EQ(ResultDir, exe + "result/");
}

}  // namespace
}  // namespace numloto
