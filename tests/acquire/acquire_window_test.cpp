/*
 * Drives the main window's acquisition through BitBtn1Click against the local test server and
 * checks what each run leaves behind: files under DatDir, lines in the sub-tab's memo, the status
 * panel, the gauge and the number of connections. Page1 chooses the numbers (0) or miniloto (1)
 * index, whose URL comes from LblUrlNum or LblUrlLoto. Error boxes are collected in the fixture
 * rather than shown, so a test can count them.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "run/folders.h"
#include "shell/gauge.h"
#include "shell/main_window.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/window_support.h"

namespace numloto {
namespace {

using test::ReadFile;
using test::Server;

// Each test starts with a reset server and with its folders, DatDir among them, under a fresh
// temporary directory.
class AcquireWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Server().Reset();
    InitFolders(tmp.Path());
  }

  // Splits the memo at LF and counts the lines that contain `text` anywhere, so a count of 0 means
  // no line mentions it.
  static int CountContaining(QPlainTextEdit* memo, const std::string& text) {
    return static_cast<int>(memo->toPlainText().split(QLatin1Char('\n')).filter(QString::fromStdString(text)).size());
  }

  test::TTempDir tmp;
  test::TErrorBoxes boxes;
  // A reference into boxes.texts; it is declared after boxes so that it binds to a member that is
  // already constructed.
  std::vector<std::string>& errors = boxes.texts;
};

TEST_F(AcquireWindow, ExecuteOnEachSubTabFetchesIntoDat) {
  // Its 3000 bytes are what the "取得完了: 3000 バイト" lines and the gauge's maximum are checked
  // against.
  const std::string numbersPage = test::BinaryBody(3000);
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"num0001.html\">1</a>\r\n"}});
  Server().Set("/numbers/num0001.html", {.bodies = {numbersPage}});
  Server().Set("/miniloto/lototop01.html", {.bodies = {"<a href=\"mini0001.html\">1</a>\r\n"}});
  // Sent chunked, so no length is announced, which is why the bar stays at 0 %.
  Server().Set("/miniloto/mini0001.html", {.bodies = {"mini"}, .chunked = true});
  const std::string numbersIndex = Server().Url("/numbers/numtop01.html");
  const std::string lotoIndex = Server().Url("/miniloto/lototop01.html");

  TForm1 form;
  form.LblUrlNum->setText(QString::fromStdString(numbersIndex));
  form.LblUrlLoto->setText(QString::fromStdString(lotoIndex));
  form.PageMain->setCurrentIndex(0);

  form.Page1->setCurrentIndex(1);
  form.BitBtn1Click();
  EXPECT_EQ(ReadFile(DatDir + "mini0001.html"), "mini");
  // A page without a length leaves the bar at 0 %.
  EXPECT_EQ(form.Gauge().PercentDone(), 0);

  form.Page1->setCurrentIndex(0);
  // Two runs on the numbers sub-tab, hence the counts of 2 in MemNumbers below.
  form.BitBtn1Click();
  form.BitBtn1Click();

  // The streamed message is evaluated only when the check fails, so front() is called only when
  // errors is not empty.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(ReadFile(DatDir + "numtop01.html"), "<a href=\"num0001.html\">1</a>\r\n");
  EXPECT_EQ(ReadFile(DatDir + "num0001.html"), numbersPage);
  EXPECT_EQ(ReadFile(DatDir + "lototop01.html"), "<a href=\"mini0001.html\">1</a>\r\n");

  // Each run appends its lines to its own sub-tab's box.
  EXPECT_EQ(CountContaining(form.MemNumbers, " >取得開始: " + numbersIndex), 2);
  EXPECT_EQ(CountContaining(form.MemNumbers, " >       取得完了: 3000 バイト"), 2);
  EXPECT_EQ(CountContaining(form.MemNumbers, " >データページ取得完了"), 2);
  EXPECT_EQ(CountContaining(form.MemNumbers, "lototop01"), 0);
  EXPECT_EQ(CountContaining(form.MemLoto, " >取得開始: " + lotoIndex), 1);
  EXPECT_EQ(CountContaining(form.MemLoto, " >       保存完了: " + DatDir + "mini0001.html"), 1);
  EXPECT_EQ(form.MemLoto->toPlainText().split(QLatin1Char('\n')).size(), 11);

  // The last event was the end of a page of known length.
  EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("取得完了: 1 ファイル"));
  EXPECT_FALSE(form.Gauge().Failed());
  // The last run's last page was num0001.html with 3000 bytes: its length is the maximum and it
  // ended fully read.
  EXPECT_EQ(form.Gauge().MaxValue(), 3000);
  EXPECT_EQ(form.Gauge().PercentDone(), 100);
}

// The window's acquisitions share one connection; once a minute passes
// without a run, the window closes it, and the next run opens another.
TEST_F(AcquireWindow, AcquisitionsShareOneConnectionUntilTheWindowIdles) {
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"num0001.html\">1</a>\r\n"}});
  Server().Set("/numbers/num0001.html", {.bodies = {"num"}});
  Server().Set("/miniloto/lototop01.html", {.bodies = {"<a href=\"mini0001.html\">1</a>\r\n"}});
  Server().Set("/miniloto/mini0001.html", {.bodies = {"mini"}});
  TForm1 form;
  form.LblUrlNum->setText(QString::fromStdString(Server().Url("/numbers/numtop01.html")));
  form.LblUrlLoto->setText(QString::fromStdString(Server().Url("/miniloto/lototop01.html")));
  form.PageMain->setCurrentIndex(0);
  for (const int sub : {0, 1}) {
    form.Page1->setCurrentIndex(sub);
    form.BitBtn1Click();
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Two index pages and two data pages, all on one kept connection.
  EXPECT_EQ(Server().Requests().size(), 4u);
  EXPECT_EQ(Server().Connections(), 1u);

  // The idle timer is found by its object name; its interval is 60 * 1000 ms, one minute.
  auto* idle = form.findChild<QTimer*>(QStringLiteral("SessionIdle"));
  ASSERT_NE(idle, nullptr);
  EXPECT_TRUE(idle->isActive());
  EXPECT_EQ(idle->interval(), 60 * 1000);
  // The minute, made short.
  idle->start(1);
  QTest::qWait(50);
  EXPECT_FALSE(idle->isActive());
  // Page1 is still on miniloto: its index and page add 2 requests, and a second connection because
  // the first was closed.
  form.BitBtn1Click();
  EXPECT_EQ(Server().Requests().size(), 6u);
  EXPECT_EQ(Server().Connections(), 2u);
}

TEST_F(AcquireWindow, AnUnsaveablePageIsReportedAndEndsTheRun) {
  // The empty link resolves to the folder URL itself, which has no file name under DatDir, so its
  // save fails and page 2 is never started.
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"\">x</a>\r\n<a href=\"b.html\">\r\n"}});
  Server().Set("/numbers/", {.bodies = {"listing"}});
  TForm1 form;
  form.LblUrlNum->setText(QString::fromStdString(Server().Url("/numbers/numtop01.html")));
  form.BitBtn1Click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "ファイル " + DatDir + " を作成できません.");
  EXPECT_EQ(CountContaining(form.MemNumbers, "( 2/ 2)"), 0);
  // The panel repeats the box's message together with the detail the box showed.
  EXPECT_EQ(form.StatusPanel1->text().toStdString(),
            "エラー: ファイル " + DatDir + " を作成できません (" + boxes.details[0] + ")");
  EXPECT_TRUE(form.Gauge().Failed());
}

// The status panel says how each run ended and keeps it once the run is
// over; the gauge shows a failed run in the failed colour until the next.
TEST_F(AcquireWindow, TheStatusPanelAndTheGaugeSayHowTheRunEnded) {
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"gone.html\">\r\n<a href=\"ok.html\">\r\n"}});
  Server().Set("/numbers/ok.html", {.bodies = {test::BinaryBody(3000)}});
  Server().Set("/numbers/whole.html", {.bodies = {"<a href=\"ok.html\">\r\n"}});
  TForm1 form;
  // Shown so that grab() paints the gauge as it appears on screen.
  form.show();
  auto* gauge = form.findChild<TGauge*>(QStringLiteral("FGauge"));
  ASSERT_NE(gauge, nullptr);
  struct TCase {
    const char* index;
    const char* status;
    bool failed;
  };
  // The cases run in turn on one form: each checks that the panel and the gauge replace what the
  // previous run left.
  for (const TCase& c :
       {TCase{"numtop01.html", "取得失敗: 1 / 2 ファイル", true}, TCase{"whole.html", "取得完了: 1 ファイル", false},
        TCase{"missing.html", "取得失敗: インデックスページ (HTTP 404)", true}}) {
    SCOPED_TRACE(c.index);
    form.LblUrlNum->setText(QString::fromStdString(Server().Url(std::string("/numbers/") + c.index)));
    form.BitBtn1Click();
    EXPECT_EQ(form.StatusPanel1->text().toStdString(), c.status);
    EXPECT_EQ(form.Gauge().Failed(), c.failed);
    const QImage shown = gauge->grab().toImage();
    // The left edge at mid-height is filled after every case: kFailedColor after a failed run,
    // black otherwise.
    EXPECT_EQ(shown.pixelColor(0, shown.height() / 2), c.failed ? TGauge::kFailedColor : QColor(Qt::black));
  }
  EXPECT_EQ(CountContaining(form.MemNumbers, " >取得失敗: 1 / 2 ファイル"), 1);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// An announced length past the 32-bit count no longer reaches the gauge as
// a negative maximum: the page is a failed fetch and the run goes on.
TEST_F(AcquireWindow, APageTooLargeToCountIsLoggedAndTheRunGoesOn) {
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"huge.html\">\r\n<a href=\"next.html\">\r\n"}});
  // 3000000000 is above the largest 32-bit signed value (2147483647); the body is cut after one
  // byte.
  Server().Set("/numbers/huge.html", {.bodies = {"x"}, .announced = 3000000000u, .cutAfter = 1});
  Server().Set("/numbers/next.html", {.bodies = {"next"}});
  TForm1 form;
  form.LblUrlNum->setText(QString::fromStdString(Server().Url("/numbers/numtop01.html")));
  form.BitBtn1Click();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(CountContaining(form.MemNumbers, " >       取得失敗: ページが大きすぎます"), 1);
  EXPECT_EQ(CountContaining(form.MemNumbers, " >データページ取得完了"), 1);
  EXPECT_FALSE(std::filesystem::exists(DatDir + "huge.html"));
  EXPECT_EQ(ReadFile(DatDir + "next.html"), "next");
  // The gauge's maximum is the 4 bytes of next.html, not the oversized announcement.
  EXPECT_EQ(form.Gauge().MaxValue(), 4);
}

}  // namespace
}  // namespace numloto
