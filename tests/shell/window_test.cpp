#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QKeySequence>
#include <QProcess>
#include <QRawFont>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextLayout>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "files/paths.h"
#include "regex/reg_exp.h"
#include "run/folders.h"
#include "shell/check_view.h"
#include "shell/gauge.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/stats_view.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"
#include "support/window_support.h"
#include "text/errors.h"
#include "text/scope_exit.h"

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
  // The program's icon, drawn in each size a desktop asks for.
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const QImage icon = form.windowIcon().pixmap(size, size).toImage();
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_NE(icon.pixelColor(size / 2, size / 2).alpha(), 0) << size;
  }
  // Every component is findable by its name.
  for (const char* name : {"MainMenu1", "File1",      "N1",         "Panel1",    "BitBtn1", "PageMain", "TabSheet1",
                           "TabSheet2", "TabSheet3",  "TabSheet4",  "TabSheet5", "Page1",   "Panel2",   "Panel3",
                           "LblUrlNum", "LblUrlLoto", "MemNumbers", "MemLoto",   "MemPre",  "MemMain",  "Status"})
    EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("UpdateAll1")), form.UpdateAll1);
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("N2")), form.N2);
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("Export1")), form.Export1);
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("Exit1")), form.Exit1);

  EXPECT_EQ(form.File1->title(), QStringLiteral("ファイル(&F)"));
  EXPECT_EQ(form.File1->actions(), (QList<QAction*>{form.UpdateAll1, form.N2, form.Export1, form.Exit1}));
  EXPECT_EQ(form.UpdateAll1->text(), QStringLiteral("すべて更新"));
  EXPECT_EQ(form.UpdateAll1->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(form.N2->text(), QStringLiteral("保存フォルダを開く"));
  EXPECT_EQ(form.Export1->text(), QStringLiteral("エクスポート..."));
  EXPECT_EQ(form.Exit1->text(), QStringLiteral("終了"));
  EXPECT_EQ(form.N1->title(), QStringLiteral("設定(&S)"));
  EXPECT_EQ(form.N1->actions(), (QList<QAction*>{form.SiteUrl1, form.Tickets1, form.AutoUpdate1}));
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("SiteUrl1")), form.SiteUrl1);
  EXPECT_EQ(form.SiteUrl1->text(), QStringLiteral("サイトのURL..."));
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("Tickets1")), form.Tickets1);
  EXPECT_EQ(form.Tickets1->text(), QStringLiteral("購入番号..."));
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("AutoUpdate1")), form.AutoUpdate1);
  EXPECT_EQ(form.Help1->title(), QStringLiteral("ヘルプ(&H)"));
  EXPECT_EQ(form.Help1->actions(), QList<QAction*>{form.About1});
  EXPECT_EQ(form.About1->text(), QStringLiteral("バージョン情報"));
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("About1")), form.About1);
  EXPECT_EQ(form.MainMenu1->actions().constLast(), form.Help1->menuAction());

  EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("実行"));
  EXPECT_EQ(form.BitBtn1->geometry(), QRect(8, 8, 75, 25));
  EXPECT_EQ(form.Panel1->height(), 41);
  ASSERT_EQ(form.PageMain->count(), 6);
  EXPECT_EQ(form.PageMain->widget(0), form.TabSheet3);
  EXPECT_EQ(form.PageMain->tabText(0), QStringLiteral("取得"));
  EXPECT_EQ(form.PageMain->tabText(1), QStringLiteral("解析準備"));
  EXPECT_EQ(form.PageMain->tabText(2), QStringLiteral("解析"));
  EXPECT_EQ(form.PageMain->tabText(3), QStringLiteral("統計"));
  EXPECT_EQ(form.PageMain->tabText(4), QStringLiteral("抽せん結果"));
  EXPECT_EQ(form.PageMain->widget(5), form.TabSheet8);
  EXPECT_EQ(form.PageMain->tabText(5), QStringLiteral("当せん確認"));
  EXPECT_EQ(form.PageMain->currentIndex(), 0);
  ASSERT_EQ(form.Page1->count(), 2);
  EXPECT_EQ(form.Page1->tabText(0), QStringLiteral("NUMBERS"));
  EXPECT_EQ(form.Page1->tabText(1), QStringLiteral("LOTO"));
  EXPECT_EQ(form.Page1->tabPosition(), QTabWidget::South);
  EXPECT_EQ(form.Page1->currentIndex(), 0);
  // With nothing saved: under the build's root, or the note that there is
  // none (see settings_window_test.cpp).
  const QString preset = PresetSiteRootText();
  EXPECT_EQ(form.LblUrlLoto->text(), preset.isEmpty()
                                         ? QStringLiteral("サイトのURLが未設定です (設定 → サイトのURL...)")
                                         : preset + QStringLiteral("/miniloto/lototop01.html"));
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
            (std::vector<std::string>{"解析開始", "  対象のファイルがありません: " + WorkDir, "解析完了",
                                      "新しい抽せん: なし"}));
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

// The log boxes take the desktop's monospace font at its size, not the
// window's 13 px, and still draw Japanese from a font that has it.
TEST_F(WindowTest, LogBoxesTakeTheDesktopsMonospaceFont) {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  TForm1 form;
  for (QPlainTextEdit* memo : {form.MemNumbers, form.MemLoto, form.MemPre, form.MemMain}) {
    SCOPED_TRACE(memo->objectName().toStdString());
    const QFont font = memo->font();
    ASSERT_FALSE(font.families().isEmpty());
    EXPECT_EQ(font.families().constFirst(), QFontInfo(fixed).family());
    EXPECT_EQ(font.pointSizeF(), fixed.pointSizeF());
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    QTextLayout layout(QStringLiteral("2004/11/13 09:05:03 >取得完了: 3000 バイト"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
      for (quint32 glyph : run.glyphIndexes()) {
        EXPECT_NE(glyph, 0u) << run.rawFont().familyName().toStdString();  // 0: the missing glyph's box
        ++glyphs;
      }
    EXPECT_GE(glyphs, 30);
  }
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

// Keys reach the focused control as the desktop hands them to the window.
void Key(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QTest::keyClick(form.windowHandle(), key, modifiers);
}

// Tab and Shift+Tab move on from the log boxes, as from any control, instead
// of typing a tab; from the statistics tables, instead of moving between
// cells.
TEST_F(WindowTest, TabLeavesTheLogBoxesAndTheTables) {
  dir_.Write("result/num0001.txt",
             test::PageText({"NUM3,第10回,2003.02.03,2003/02/03,123", "NUM4,第10回,2003.02.03,2003/02/03,1234"}));
  TForm1 form;
  form.TabSheet6->Execute(ResultDir);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  struct TCase {
    int tab, subTab;
    QWidget* control;
  };
  const TStatsView& stats = *form.TabSheet6;
  for (const TCase& c :
       {TCase{0, 0, form.MemNumbers}, TCase{0, 1, form.MemLoto}, TCase{1, 0, form.MemPre}, TCase{2, 0, form.MemMain},
        TCase{3, dkNumbers3, stats.GridStatsNum3}, TCase{3, dkNumbers4, stats.GridStatsNum4}}) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    form.PageMain->setCurrentIndex(c.tab);
    (c.tab == 0 ? form.Page1 : stats.PageStats)->setCurrentIndex(c.subTab);
    for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
      c.control->setFocus();
      if (auto* grid = qobject_cast<QTableView*>(c.control)) grid->setCurrentIndex(grid->model()->index(0, 0));
      ASSERT_TRUE(c.control->hasFocus());
      Key(form, Qt::Key_Tab, modifiers);
      EXPECT_FALSE(c.control->hasFocus()) << (modifiers ? "Shift+Tab" : "Tab");
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(c.control)) {
      EXPECT_EQ(memo->toPlainText(), QString());
    }
  }
}

// Return and Enter (the keypad's) on the focused Execute run it, as Space
// does.
TEST_F(WindowTest, ReturnEnterAndSpaceOnExecuteRunIt) {
  TForm1 form;
  form.PageMain->setCurrentIndex(1);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    form.MemPre->clear();
    form.BitBtn1->setFocus();
    Key(form, key);
    const auto messages = MemoMessages(form.MemPre);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "解析前準備開始");
    EXPECT_EQ(messages.back(), "解析前準備完了");
  }
}

// The gauge is black on the status bar's colour; under a dark palette, where
// that would be black on near-black, its bar and its figures still stand out
// from its background.
TEST_F(WindowTest, TheGaugeReadsUnderADarkPalette) {
  QPalette dark;
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
    dark.setColor(role, QColor(0x30, 0x30, 0x30));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    dark.setColor(role, QColor(0xE0, 0xE0, 0xE0));
  const QPalette light = QApplication::palette();
  const TScopeExit restore([&light] { QApplication::setPalette(light); });
  for (bool isDark : {false, true}) {
    SCOPED_TRACE(isDark ? "dark" : "light");
    QApplication::setPalette(isDark ? dark : light);
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* gauge = form.findChild<TGauge*>(QStringLiteral("FGauge"));
    ASSERT_NE(gauge, nullptr);
    const QImage empty = gauge->grab().toImage();
    const QColor back = empty.pixelColor(3, empty.height() / 2);
    if (!isDark) {
      EXPECT_EQ(back, form.Status->palette().color(QPalette::Window));
    }
    // "0%" in the middle.
    int figure = 0;
    for (int x = 1; x < empty.width() - 1; ++x)
      for (int y = 1; y < empty.height() - 1; ++y)
        figure += std::abs(empty.pixelColor(x, y).lightness() - back.lightness()) > 100;
    EXPECT_GT(figure, 10);
    // Half full: the bar against the background.
    form.ShowProgress(100, 50, pkRead);
    const QImage half = gauge->grab().toImage();
    const QColor bar = half.pixelColor(3, half.height() / 2);
    EXPECT_GT(std::abs(bar.lightness() - half.pixelColor(half.width() - 4, half.height() / 2).lightness()), 100);
  }
}

// The gauge paints a change at once, without a turn of events, but a burst
// of changes (a page's kilobytes) no more often than a screen shows them;
// the last change is painted by the next turn of events.
TEST_F(WindowTest, TheGaugePaintsAtOnceButNotFasterThanTheScreen) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* gauge = form.findChild<TGauge*>(QStringLiteral("FGauge"));
  ASSERT_NE(gauge, nullptr);
  struct TPaints : QObject {
    std::vector<int> shown;  // the percentage each painting showed
    TGauge* gauge = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) shown.push_back(gauge->PercentDone());
      return false;
    }
  } paints;
  paints.gauge = gauge;
  gauge->installEventFilter(&paints);
  QTest::qWait(50);  // a frame and more since the window's first painting
  paints.shown.clear();

  gauge->SetMaxValue(1000);
  EXPECT_EQ(paints.shown, (std::vector<int>{0})) << "the first change is painted at once";
  QElapsedTimer burst;
  burst.start();
  for (int done = 10; done <= 1000; done += 10) gauge->SetProgress(done);
  const qint64 took = burst.elapsed();
  EXPECT_LE(static_cast<qint64>(paints.shown.size()), 2 + took / 16) << took << " ms";
  QApplication::processEvents();
  ASSERT_FALSE(paints.shown.empty());
  EXPECT_EQ(paints.shown.back(), 100);
}

// Qt's own texts (standard buttons, "Show Details...") follow the user's
// language as the program starts: a process of its own, with LANG set.
TEST(QtTranslations, FollowTheUsersLanguage) {
  for (auto [lang, cancel, details] :
       {std::tuple{"ja_JP.UTF-8", "キャンセル", "詳細を表示..."}, std::tuple{"C.UTF-8", "Cancel", "Show Details..."}}) {
    SCOPED_TRACE(lang);
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), QLatin1String(lang));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(NUMLOTO_TRANSLATIONS_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), cancel);
    EXPECT_EQ(lines[1].toStdString(), details);
  }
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
