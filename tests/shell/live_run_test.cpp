// The window during a run: it paints what the run logs and reports, takes no
// input but the cancel, and a close waits for the run to end. Runs fetch
// from a loopback server that sends slowly or stalls. These run under the
// offscreen platform and again on an X server (Xvfb), where paint reaches a
// real screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleHints>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "run/folders.h"
#include "shell/error_handler.h"
#include "shell/gauge.h"
#include "shell/main_window.h"
#include "shell/run_pump.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/window_support.h"
#include "text/scope_exit.h"

namespace numloto {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::MemoMessages;
using test::Server;

// Records what a widget showed each time it painted.
class TPaintLog : public QObject {
 public:
  TPaintLog(QWidget* widget, std::function<QString()> shown) : shown_(std::move(shown)) {
    widget->installEventFilter(this);
  }
  std::vector<QString> painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted.push_back(shown_());
    return false;
  }

 private:
  std::function<QString()> shown_;
};

class LiveRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Server().Reset();
    InitFolders(tmp.Path());
    form.LblUrlNum->setText(QString::fromStdString(indexUrl));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  // Execute (by `start`), with `during` called whenever the window takes
  // its events during the run; returns when the run does.
  void Run(const std::function<void()>& during, const std::function<void()>& start = {}) {
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (form.Pump().Running()) {
        ++turns;
        during();
      }
    });
    timer.start();
    if (start) {
      start();
    } else {
      form.BitBtn1Click();
    }
    timer.stop();
  }

  // The mouse on Execute, as the desktop hands it to the window; `offset`
  // from the button's centre.
  void Mouse(QTest::MouseAction action, QPoint offset = {}) {
    const QPoint centre = form.BitBtn1->mapTo(&form, form.BitBtn1->rect().center());
    QTest::mouseEvent(action, form.windowHandle(), Qt::LeftButton, {}, centre + offset);
  }

  bool MemoHas(const std::string& message) const {
    for (const auto& m : MemoMessages(form.MemNumbers))
      if (m == message) return true;
    return false;
  }

  std::vector<std::string> DatFiles() const {
    std::vector<std::string> names;
    if (std::filesystem::exists(DatDir))
      for (const auto& e : std::filesystem::directory_iterator(DatDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TTempDir tmp;
  test::TErrorBoxes boxes;
  const std::string base = Server().Url("/numbers/");
  const std::string indexUrl = base + "numtop01.html";
  TForm1 form;
  int turns = 0;
};

// 3000 bytes of index page; served slowly, it takes about a second.
std::string SlowIndex() {
  std::string page = "<a href=\"num0001.html\">1</a>\r\n";
  while (page.size() < 3000) page += "<!-- padding padding padding padding padding padding -->\r\n";
  return page.substr(0, 3000);
}

TEST_F(LiveRun, PaintsAsItGoesAndTakesNoInput) {
  Server().Set("/numbers/numtop01.html", {.bodies = {SlowIndex()}, .piece = 300, .pause = 100ms});
  Server().Set("/numbers/num0001.html", {.bodies = {"page"}});
  TPaintLog status(form.StatusPanel1, [this] { return form.StatusPanel1->text(); });
  TPaintLog memo(form.MemNumbers->viewport(), [this] { return form.MemNumbers->toPlainText(); });
  std::vector<QString> buttonTexts;
  bool menuOpened = false;

  Run([&] {
    buttonTexts.push_back(form.BitBtn1->text());
    // What a user might do meanwhile; all of it must come to nothing.
    QTabBar* mainTabs = form.PageMain->tabBar();
    QTest::mouseClick(mainTabs, Qt::LeftButton, {}, mainTabs->tabRect(2).center());
    QTabBar* subTabs = form.Page1->tabBar();
    QTest::mouseClick(subTabs, Qt::LeftButton, {}, subTabs->tabRect(1).center());
    QTest::keyClicks(form.MemNumbers, "typed");
    QTest::keyClick(form.MemNumbers, Qt::Key_Delete, Qt::ControlModifier);
    QTest::mouseClick(form.MainMenu1, Qt::LeftButton, {},
                      form.MainMenu1->actionGeometry(form.File1->menuAction()).center());
    menuOpened = menuOpened || form.File1->isVisible();
  });

  ASSERT_GE(turns, 3) << "the run never let the window take its events";
  // The status text was painted with a byte count on its way up, and the
  // log box with the start line before the page was in.
  const QRegularExpression counting(QStringLiteral("^([0-9]+)バイト/3000バイト$"));
  int midway = 0;
  for (const QString& text : status.painted) {
    const auto m = counting.match(text);
    if (m.hasMatch() && m.captured(1).toInt() > 0 && m.captured(1).toInt() < 3000) ++midway;
  }
  EXPECT_GE(midway, 2);
  int startOnly = 0;
  const QString startLine = QString::fromStdString(" >取得開始: " + indexUrl);
  for (const QString& text : memo.painted)
    if (text.contains(startLine) && !text.contains(QStringLiteral("取得完了"))) ++startOnly;
  EXPECT_GE(startOnly, 1);

  for (const QString& text : buttonTexts) EXPECT_EQ(text, QStringLiteral("中止"));
  EXPECT_FALSE(menuOpened);
  EXPECT_EQ(form.PageMain->currentIndex(), 0);
  EXPECT_EQ(form.Page1->currentIndex(), 0);
  const auto messages = MemoMessages(form.MemNumbers);
  ASSERT_EQ(messages.size(), 11u);  // every line, none typed into
  EXPECT_EQ(messages.front(), "取得開始: " + indexUrl);
  EXPECT_EQ(messages.back(), "データページ取得完了");
  EXPECT_EQ(DatFiles(), (std::vector<std::string>{"num0001.html", "numtop01.html"}));
  EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("実行"));
  EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("取得完了: 1 ファイル"));
  EXPECT_TRUE(boxes.texts.empty());
}

// The server sends 500 of 4000 bytes, then nothing for a minute. Escape
// arrives as a key press from outside the run, like the desktop's.
TEST_F(LiveRun, EscapeCancelsAStalledFetchWithinASecond) {
  Server().Set("/numbers/numtop01.html",
               {.bodies = {SlowIndex()}, .announced = 4000, .cutAfter = 500, .hold = std::chrono::minutes(1)});
  const auto start = Clock::now();
  Clock::time_point pressed;
  // Made here: a key event finds or creates the keyboard device, which
  // belongs to the window's thread.
  auto escape = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  std::thread user([&] {
    std::this_thread::sleep_for(500ms);
    pressed = Clock::now();
    QCoreApplication::postEvent(form.MemNumbers, escape.release());
  });
  Run([] {});
  const auto end = Clock::now();
  user.join();

  EXPECT_LT(end - pressed, 1s);
  EXPECT_LT(end - start, 5s);
  EXPECT_EQ(MemoMessages(form.MemNumbers), (std::vector<std::string>{"取得開始: " + indexUrl, "取得失敗: 中止"}));
  EXPECT_TRUE(DatFiles().empty());
  EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("実行"));
  EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("取得中止"));
  EXPECT_TRUE(form.Gauge().Failed());
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(LiveRun, ExecuteReadingCancelStopsTheDataPageInProgress) {
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"a.html\">\r\n<a href=\"b.html\">\r\n"}});
  Server().Set("/numbers/a.html",
               {.bodies = {"0123456789"}, .announced = 1000, .cutAfter = 10, .hold = std::chrono::minutes(1)});
  Server().Set("/numbers/b.html", {.bodies = {"b"}});
  bool clicked = false;
  // A click sooner would be taken for the second half of a double-click.
  const auto late = Clock::now() + std::chrono::milliseconds(QApplication::doubleClickInterval());
  Run([&] {
    if (!clicked && Clock::now() > late && MemoHas("( 1/ 2)取得開始: " + base + "a.html")) {
      EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("中止"));
      QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
      clicked = true;
    }
  });
  ASSERT_TRUE(clicked);
  const auto messages = MemoMessages(form.MemNumbers);
  ASSERT_EQ(messages.size(), 10u);
  EXPECT_EQ(messages[0], "取得開始: " + indexUrl);  // one run only
  EXPECT_EQ(messages[8], "( 1/ 2)取得開始: " + base + "a.html");
  EXPECT_EQ(messages[9], "       取得失敗: 中止");
  EXPECT_EQ(DatFiles(), std::vector<std::string>{"numtop01.html"});
  EXPECT_EQ(Server().RequestedPaths(), (std::vector<std::string>{"/numbers/numtop01.html", "/numbers/a.html"}));
  EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("実行"));
  EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("取得中止"));
}

// A double-click on Execute: the first click starts the acquisition, the
// second lands on 中止 and must not stop it. A click after the platform's
// double-click interval does.
TEST_F(LiveRun, TheSecondClickOfADoubleClickDoesNotCancel) {
  Server().Set("/numbers/numtop01.html",
               {.bodies = {SlowIndex()}, .announced = 4000, .cutAfter = 500, .hold = std::chrono::minutes(1)});
  QStyleHints* hints = QGuiApplication::styleHints();
  const int oldInterval = hints->mouseDoubleClickInterval();
  hints->setMouseDoubleClickInterval(1000);
  const TScopeExit restore([&] { hints->setMouseDoubleClickInterval(oldInterval); });
  int clicks = 0;
  QObject::connect(form.BitBtn1, &QPushButton::clicked, [&clicks] { ++clicks; });
  Clock::time_point start;
  std::vector<Clock::duration> clickedAt;
  Run(
      [&] {
        const auto since = Clock::now() - start;
        if (clickedAt.empty() || (clickedAt.size() == 1 && since > 1200ms)) {
          clickedAt.push_back(since);
          Mouse(QTest::MouseClick);
        }
      },
      [&] {
        start = Clock::now();
        Mouse(QTest::MouseClick);
      });
  const auto ran = Clock::now() - start;

  ASSERT_EQ(clickedAt.size(), 2u);
  ASSERT_LT(clickedAt[0], 1000ms) << "the second click came too late to be part of a double-click";
  EXPECT_EQ(clicks, 3);
  EXPECT_GT(ran, clickedAt[1]);
  EXPECT_LT(ran, 5s);
  EXPECT_EQ(MemoMessages(form.MemNumbers), (std::vector<std::string>{"取得開始: " + indexUrl, "取得失敗: 中止"}));
  EXPECT_EQ(Server().RequestedPaths(), std::vector<std::string>{"/numbers/numtop01.html"});
}

// The button pressed while it reads 中止 and let go once the run is over
// (it reads 実行 again) clicks nothing: no second acquisition starts, even
// when the pointer moves over the button before it lets go.
TEST_F(LiveRun, APressDuringTheRunIsNoClickAfterIt) {
  Server().Set("/numbers/numtop01.html", {.bodies = {SlowIndex()}, .piece = 1000, .pause = 60ms});
  Server().Set("/numbers/num0001.html", {.bodies = {"page"}});
  bool pressed = false;
  Run([&] {
    if (!pressed) {
      Mouse(QTest::MousePress);
      pressed = form.BitBtn1->isDown();
    }
  });
  ASSERT_TRUE(pressed);
  EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("実行"));
  Mouse(QTest::MouseMove, {3, 2});
  Mouse(QTest::MouseRelease, {3, 2});

  EXPECT_FALSE(form.BitBtn1->isDown());
  EXPECT_EQ(Server().RequestedPaths(), (std::vector<std::string>{"/numbers/numtop01.html", "/numbers/num0001.html"}));
  const auto messages = MemoMessages(form.MemNumbers);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "取得開始: " + indexUrl), 1);
  EXPECT_EQ(messages.back(), "データページ取得完了");
}

// Closing under a run would destroy what it works on: the window closes
// once the run has returned, the run undisturbed.
TEST_F(LiveRun, ACloseWaitsForTheRunToEnd) {
  Server().Set("/numbers/numtop01.html", {.bodies = {SlowIndex()}, .piece = 1000, .pause = 60ms});
  Server().Set("/numbers/num0001.html", {.bodies = {"page"}});
  std::vector<bool> visible;
  Run([&] {
    if (visible.empty()) {
      EXPECT_FALSE(form.close());
      form.Exit1->trigger();
    }
    visible.push_back(form.isVisible());
  });
  ASSERT_FALSE(visible.empty());
  for (bool v : visible) EXPECT_TRUE(v);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(MemoMessages(form.MemNumbers).back(), "データページ取得完了");
}

// An error ends the run before its box shows: the box can be answered, and
// the log box already holds every line the run wrote. Once the box is
// answered, the error itself follows as the run's last line.
TEST_F(LiveRun, AnErrorBoxComesAfterTheRunWithTheLogComplete) {
  Server().Set("/numbers/numtop01.html",
               {.bodies = {SlowIndex() + "<a href=\"\">x</a>\r\n"}, .piece = 1000, .pause = 60ms});
  Server().Set("/numbers/num0001.html", {.bodies = {"page"}});
  Server().Set("/numbers/", {.bodies = {"listing"}});
  bool running = true;
  std::vector<std::string> shown;
  QString button;
  QString reason;
  const TErrorPresenter old = SetErrorPresenter([&](const QString&, const QString&, const QString& detail) {
    reason = detail;
    running = form.Pump().Running();
    shown = MemoMessages(form.MemNumbers);
    button = form.BitBtn1->text();
  });
  Run([] {});
  SetErrorPresenter(old);
  EXPECT_FALSE(running);
  EXPECT_EQ(button, QStringLiteral("実行"));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "       取得完了: 7 バイト");
  ASSERT_FALSE(reason.isEmpty());
  shown.push_back("エラー: ファイル " + DatDir + " を作成できません (" + reason.toStdString() + ")");
  EXPECT_EQ(MemoMessages(form.MemNumbers), shown);
  EXPECT_EQ(form.StatusPanel1->text().toStdString(), shown.back());
}

// The pump's filter alone: what gets through during a run, and that all
// input does again after it.
TEST(RunPump, LetsThroughOnlyTheCancelOfACancelableRun) {
  QWidget host;
  auto* button = new QPushButton(QStringLiteral("中止"), &host);
  auto* edit = new QLineEdit(&host);
  edit->move(0, 40);
  host.show();
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  TRunPump pump(button);

  for (bool cancelable : {false, true}) {
    SCOPED_TRACE(cancelable ? "cancelable" : "not cancelable");
    clicks = 0;
    edit->clear();
    pump.Begin(cancelable);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClicks(edit, "ab");
    QTest::mouseDClick(edit, Qt::LeftButton);
    EXPECT_FALSE(pump.CancelRequested());
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(pump.CancelRequested(), cancelable);
    EXPECT_EQ(clicks, cancelable ? 1 : 0);
    EXPECT_EQ(edit->text(), QString());
    pump.End();
    EXPECT_FALSE(pump.CancelRequested());

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(clicks, cancelable ? 2 : 1);
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
  }
}

}  // namespace
}  // namespace numloto
