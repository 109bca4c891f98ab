// What the window keeps in the user's settings file: the site's root, which
// the command line reads too, and its own size, place, tabs and splitters.
// The test binary points XDG_CONFIG_HOME at a folder of its own and starts
// each test with the file empty.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "run/folders.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/site_dialog.h"
#include "shell/stats_view.h"
#include "support/temp_dir.h"
#include "support/window_support.h"

namespace numloto {
namespace {

using test::TTempDir;

TEST(SiteRoot, AnHttpOrHttpsUrlWithAHostAndNothingAfterItsPath) {
  for (const char* root : {"http://results.example.jp", "https://www.example.jp/lottery", "http://127.0.0.1:8765",
                           "http://[::1]:8080", "HTTPS://WWW.EXAMPLE.JP"})
    EXPECT_TRUE(IsSiteRoot(QString::fromLatin1(root))) << root;
  for (const char* root : {"", "results.example.jp", "ftp://results.example.jp", "file:///srv/site", "http://",
                           "http:///numbers", "http://exa mple.jp", "http://example.jp:99999",
                           "http://user:secret@example.jp", "http://example.jp/?page=1", "http://example.jp/#top"})
    EXPECT_FALSE(IsSiteRoot(QString::fromLatin1(root))) << root;
  EXPECT_EQ(NormalizedSiteRoot(QStringLiteral("  https://www.example.jp/lottery//\t")),
            QStringLiteral("https://www.example.jp/lottery"));
}

class SiteSetting : public ::testing::Test {
 protected:
  SiteSetting() { InitFolders(dir_.Path()); }

  // Opens 設定 → "サイトのURL..." and hands its dialog to `answer` once it shows.
  void AnswerSiteDialog(TForm1& form, const std::function<void(TSiteDialog&)>& answer) {
    bool answered = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TSiteDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      answer(*dialog);
      answered = true;
      // A refused root leaves the dialog open; the test is done with it.
      if (dialog->isVisible()) dialog->reject();
    });
    form.SiteUrl1->trigger();
    EXPECT_TRUE(answered);
  }

  static void Type(TSiteDialog& dialog, const QString& text) {
    dialog.EdtSite->selectAll();
    QTest::keyClicks(dialog.EdtSite, text);
  }
  static void ClickOk(TSiteDialog& dialog) {
    QTest::mouseClick(dialog.Buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  }

  static std::string SettingsFileText() { return test::ReadFile(TUserSettings().fileName().toStdString()); }

  TTempDir dir_;
};

// A bad URL is refused and changes nothing; a good one shows on both
// labels at once, lands in the file the command line reads and is there
// again at the next start. A root edited by hand into nonsense gives way to
// the build's.
TEST_F(SiteSetting, SavedAppliedAndKeptAcrossAStart) {
  const QString numbers = QStringLiteral(NUMLOTO_SITE "/numbers/numtop01.html");
  {
    TForm1 form;
    form.show();
    AnswerSiteDialog(form, [](TSiteDialog& dialog) {
      EXPECT_EQ(dialog.EdtSite->text(), QStringLiteral(NUMLOTO_SITE));
      EXPECT_FALSE(dialog.LblSiteError->isVisible());
      Type(dialog, QStringLiteral("ftp://www.example.test/lottery"));
      ClickOk(dialog);
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_TRUE(dialog.LblSiteError->isVisible());
      EXPECT_EQ(dialog.LblSiteError->text(), QStringLiteral("URLが正しくありません"));
    });
    EXPECT_EQ(form.LblUrlNum->text(), numbers);
    EXPECT_FALSE(TUserSettings().contains(QStringLiteral("site")));

    AnswerSiteDialog(form, [](TSiteDialog& dialog) {
      Type(dialog, QStringLiteral("https://www.example.test/lottery/"));
      ClickOk(dialog);
      EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(form.LblUrlNum->text(), QStringLiteral("https://www.example.test/lottery/numbers/numtop01.html"));
    EXPECT_EQ(form.LblUrlLoto->text(), QStringLiteral("https://www.example.test/lottery/miniloto/lototop01.html"));
    const std::string file = SettingsFileText();
    EXPECT_NE(file.find("[General]\nsite=https://www.example.test/lottery\n"), std::string::npos) << file;
  }
  {
    TForm1 form;
    EXPECT_EQ(form.LblUrlNum->text(), QStringLiteral("https://www.example.test/lottery/numbers/numtop01.html"));
    EXPECT_EQ(form.LblUrlLoto->text(), QStringLiteral("https://www.example.test/lottery/miniloto/lototop01.html"));
    // The dialog starts from the saved root and can go back to the build's.
    AnswerSiteDialog(form, [](TSiteDialog& dialog) {
      EXPECT_EQ(dialog.EdtSite->text(), QStringLiteral("https://www.example.test/lottery"));
      QTest::mouseClick(dialog.Buttons->button(QDialogButtonBox::RestoreDefaults), Qt::LeftButton);
      EXPECT_EQ(dialog.EdtSite->text(), QStringLiteral(NUMLOTO_SITE));
    });
  }
  TUserSettings().setValue(QStringLiteral("site"), QStringLiteral("www.example.test"));
  TForm1 form;
  EXPECT_EQ(form.LblUrlNum->text(), numbers);
}

// A root that cannot be saved is still used, and the user is told that it
// was not saved.
TEST_F(SiteSetting, AFileThatCannotBeWrittenIsReported) {
  const std::filesystem::path folder = std::filesystem::path(TUserSettings().fileName().toStdString()).parent_path();
  std::filesystem::remove_all(folder);
  test::TErrorBoxes boxes;
  {
    // A file where the settings' folder belongs.
    std::ofstream(folder.string()) << "in the way";
    TForm1 form;
    AnswerSiteDialog(form, [](TSiteDialog& dialog) {
      Type(dialog, QStringLiteral("http://127.0.0.1:8765"));
      ClickOk(dialog);
    });
    EXPECT_EQ(form.LblUrlNum->text(), QStringLiteral("http://127.0.0.1:8765/numbers/numtop01.html"));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "ファイル " + TUserSettings().fileName().toStdString() + " を作成できません.");
  }
  std::filesystem::remove(folder);
}

class WindowState : public ::testing::Test {
 protected:
  WindowState() { InitFolders(dir_.Path()); }

  static void Show(TForm1& form) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  TTempDir dir_;
};

TEST_F(WindowState, SizePlaceAndTabsComeBack) {
  QRect geometry;
  {
    TForm1 form;
    Show(form);
    form.setGeometry(form.geometry().adjusted(-40, -30, 20, 10));
    form.Page1->setCurrentIndex(1);
    form.TabSheet6->PageStats->setCurrentIndex(dkMiniLoto);
    QApplication::processEvents();
    geometry = form.geometry();
  }
  TForm1 form;
  Show(form);
  EXPECT_EQ(form.geometry(), geometry);
  EXPECT_EQ(form.PageMain->currentIndex(), 0);
  EXPECT_EQ(form.Page1->currentIndex(), 1);
  EXPECT_EQ(form.TabSheet6->PageStats->currentIndex(), static_cast<int>(dkMiniLoto));
}

TEST_F(WindowState, TheStatisticsTabAndItsSplittersComeBack) {
  std::vector<QList<int>> sizes;
  {
    TForm1 form;
    Show(form);
    form.PageMain->setCurrentIndex(3);
    QApplication::processEvents();
    for (TDrawKind kind : AllDrawKinds) {
      QSplitter* splitter = form.TabSheet6->Splitter(kind);
      ASSERT_NE(splitter, nullptr);
      const int width = splitter->width() - splitter->handleWidth();
      splitter->setSizes({width / 2 + 20 * kind, width / 2 - 20 * kind});
      sizes.push_back(splitter->sizes());
    }
  }
  TForm1 form;
  Show(form);
  EXPECT_EQ(form.PageMain->currentIndex(), 3);
  for (TDrawKind kind : AllDrawKinds) EXPECT_EQ(form.TabSheet6->Splitter(kind)->sizes(), sizes[kind]) << kind;
}

// Wherever the window was left (past an edge, on a screen no longer there,
// larger than the screen), it comes back on the screen: its title bar, and
// all of it but perhaps its border, which the platform adds once it shows.
TEST_F(WindowState, NeverComesBackOffTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const QRect& left :
       {QRect(area.right() + 500, area.bottom() + 400, 500, 400), QRect(area.left() - 450, area.top() - 350, 500, 400),
        QRect(area.left() + 100, area.top() + 100, area.width() * 2, area.height() * 2)}) {
    SCOPED_TRACE(
        QStringLiteral("%1,%2 %3x%4").arg(left.x()).arg(left.y()).arg(left.width()).arg(left.height()).toStdString());
    {
      TForm1 form;
      Show(form);
      form.setGeometry(left);
      QApplication::processEvents();
    }
    TForm1 form;
    Show(form);
    const QRect frame = form.frameGeometry();
    EXPECT_TRUE(area.contains(frame.topLeft()));
    EXPECT_GE(area.intersected(frame).width(), form.width());
    EXPECT_GE(area.intersected(frame).height(), form.height());
  }
}

}  // namespace
}  // namespace numloto
