// What the window keeps: the site's root in the user's settings file, which
// the command reads too, and its own size, place, tabs and splitters with
// QSettings. The test binary points XDG_CONFIG_HOME at a folder of its own
// and starts each test with neither file.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
#include <nlohmann/json.hpp>

#include "run/folders.h"
#include "settings/user_settings.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/site_dialog.h"
#include "shell/stats_view.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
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

const QString kNoSite = QStringLiteral("サイトのURLが未設定です (設定 → サイトのURL...)");
const QString kUnreadable = QStringLiteral("設定ファイルを読めません (設定 → サイトのURL...)");

class SiteSetting : public ::testing::Test {
 protected:
  SiteSetting() { InitFolders(dir_.Path()); }

  // Runs `open` (a menu choice, Execute) and hands the site dialog to
  // `answer` once it shows.
  static void AnswerSiteDialog(const std::function<void()>& open, const std::function<void(TSiteDialog&)>& answer) {
    bool answered = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TSiteDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      answer(*dialog);
      answered = true;
      // A refused root leaves the dialog open; the test is done with it.
      if (dialog->isVisible()) dialog->reject();
    });
    open();
    EXPECT_TRUE(answered);
  }
  static void AnswerSiteDialog(TForm1& form, const std::function<void(TSiteDialog&)>& answer) {
    AnswerSiteDialog([&form] { form.SiteUrl1->trigger(); }, answer);
  }

  static void Type(TSiteDialog& dialog, const QString& text) {
    dialog.EdtSite->selectAll();
    QTest::keyClicks(dialog.EdtSite, text);
  }
  static void ClickOk(TSiteDialog& dialog) {
    QTest::mouseClick(dialog.Buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  }

  static QString NumbersLabel(const QString& root) { return root.isEmpty() ? kNoSite : NumbersIndexUrl(root); }

  const std::string settings_ = UserSettingsPath();
  TTempDir dir_;
};

// A bad URL is refused and changes nothing; a good one shows on both
// labels at once, lands in the file the command reads and is there again
// at the next start; the reset goes back to the build's (none) and removes
// the user's own from the file.
TEST_F(SiteSetting, SavedAppliedKeptAcrossAStartAndReset) {
  const QString preset = PresetSiteRootText();
  {
    TForm1 form;
    form.show();
    EXPECT_EQ(form.LblUrlNum->text(), NumbersLabel(preset));
    AnswerSiteDialog(form, [&](TSiteDialog& dialog) {
      EXPECT_EQ(dialog.EdtSite->text(), preset);
      EXPECT_FALSE(dialog.LblSettingsError->isVisible());
      EXPECT_FALSE(dialog.LblSiteError->isVisible());
      Type(dialog, QStringLiteral("ftp://www.example.test/lottery"));
      ClickOk(dialog);
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_TRUE(dialog.LblSiteError->isVisible());
      EXPECT_EQ(dialog.LblSiteError->text(), QStringLiteral("URLが正しくありません"));
    });
    EXPECT_EQ(form.LblUrlNum->text(), NumbersLabel(preset));
    EXPECT_FALSE(std::filesystem::exists(settings_));

    AnswerSiteDialog(form, [](TSiteDialog& dialog) {
      Type(dialog, QStringLiteral("https://www.example.test/lottery/"));
      ClickOk(dialog);
      EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(form.LblUrlNum->text(), QStringLiteral("https://www.example.test/lottery/numbers/numtop01.html"));
    EXPECT_EQ(form.LblUrlLoto->text(), QStringLiteral("https://www.example.test/lottery/miniloto/lototop01.html"));
    EXPECT_EQ(nlohmann::json::parse(test::ReadFile(settings_)),
              nlohmann::json({{"site", "https://www.example.test/lottery"}}));
  }
  {
    TForm1 form;
    EXPECT_EQ(form.LblUrlNum->text(), QStringLiteral("https://www.example.test/lottery/numbers/numtop01.html"));
    EXPECT_EQ(form.LblUrlLoto->text(), QStringLiteral("https://www.example.test/lottery/miniloto/lototop01.html"));
    AnswerSiteDialog(form, [&](TSiteDialog& dialog) {
      EXPECT_EQ(dialog.EdtSite->text(), QStringLiteral("https://www.example.test/lottery"));
      QTest::mouseClick(dialog.Buttons->button(QDialogButtonBox::RestoreDefaults), Qt::LeftButton);
      EXPECT_EQ(dialog.EdtSite->text(), preset);
      ClickOk(dialog);
    });
    EXPECT_EQ(form.LblUrlNum->text(), NumbersLabel(preset));
    EXPECT_EQ(form.LblUrlLoto->text(), preset.isEmpty() ? kNoSite : LotoIndexUrl(preset));
    EXPECT_EQ(nlohmann::json::parse(test::ReadFile(settings_)), nlohmann::json::object());
  }
  TForm1 form;
  EXPECT_EQ(form.LblUrlNum->text(), NumbersLabel(preset));
}

// With no site, Execute on 取得 asks for one instead of fetching; once one
// is given, Execute fetches from it.
TEST_F(SiteSetting, ExecuteWithoutASiteAsksForOne) {
  if (!PresetSiteRootText().isEmpty()) GTEST_SKIP() << "this build presets a site";
  test::Server().Reset();
  test::Server().Set("/given/numbers/numtop01.html", {.bodies = {"no links\r\n"}});
  test::Server().Set("/given/miniloto/lototop01.html", {.bodies = {"no links\r\n"}});
  const QString root = QString::fromStdString(test::Server().Url("/given"));
  test::TErrorBoxes boxes;
  TForm1 form;
  form.show();
  for (int sub : {0, 1}) {
    form.Page1->setCurrentIndex(sub);
    AnswerSiteDialog([&form] { form.BitBtn1Click(); },
                     [](TSiteDialog& dialog) { EXPECT_EQ(dialog.EdtSite->text(), QString()); });
  }
  EXPECT_EQ(form.MemNumbers->toPlainText(), QString());
  EXPECT_EQ(form.MemLoto->toPlainText(), QString());

  AnswerSiteDialog([&form] { form.BitBtn1Click(); },
                   [&root](TSiteDialog& dialog) {
                     Type(dialog, root);
                     ClickOk(dialog);
                   });
  EXPECT_EQ(form.MemLoto->toPlainText(), QString()) << "fetched before Execute";
  EXPECT_EQ(form.LblUrlLoto->text(), LotoIndexUrl(root));
  form.BitBtn1Click();
  EXPECT_TRUE(form.MemLoto->toPlainText().contains(QStringLiteral("取得開始: ") + LotoIndexUrl(root)))
      << form.MemLoto->toPlainText().toStdString();
  EXPECT_TRUE(boxes.texts.empty());
}

// A settings file that cannot be read is named with the reason in the
// status bar and in the site dialog, and never gives way to the build's
// site; it is not replaced by a save either.
TEST_F(SiteSetting, ASettingsFileThatCannotBeReadIsShownAndKept) {
  const std::string folder = std::filesystem::path(settings_).parent_path().string();
  struct TCase {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  const TCase cases[] = {
      {"damaged", [&] { std::ofstream(settings_) << R"({"site": "http://a.example")"; }, "JSONとして読めません: "},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(settings_.c_str(), 0600), 0); }, "通常のファイルではありません"},
      {"no URL", [&] { std::ofstream(settings_) << R"({"site": "results.example"})"; },
       "\"site\": URLが正しくありません: results.example"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    c.make();
    const QString error = QString::fromStdString("設定ファイル " + settings_ + " を読めません: " + c.reason);
    test::TErrorBoxes boxes;
    TForm1 form;
    form.show();
    EXPECT_EQ(form.LblUrlNum->text(), kUnreadable);
    EXPECT_EQ(form.LblUrlLoto->text(), kUnreadable);
    EXPECT_TRUE(form.StatusPanel1->text().startsWith(error)) << form.StatusPanel1->text().toStdString();
    AnswerSiteDialog([&form] { form.BitBtn1Click(); },
                     [&](TSiteDialog& dialog) {
                       EXPECT_TRUE(dialog.LblSettingsError->isVisible());
                       EXPECT_EQ(dialog.LblSettingsError->text(), form.StatusPanel1->text());
                       EXPECT_EQ(dialog.EdtSite->text(), QString());
                       Type(dialog, QStringLiteral("http://chosen.example"));
                       ClickOk(dialog);
                     });
    EXPECT_EQ(form.MemNumbers->toPlainText(), QString());
    // Chosen by the user, it is used; saved only where nothing is lost.
    EXPECT_EQ(form.LblUrlNum->text(), QStringLiteral("http://chosen.example/numbers/numtop01.html"));
    if (c.reason.starts_with("\"site\"")) {
      EXPECT_TRUE(boxes.texts.empty());
      EXPECT_EQ(form.StatusPanel1->text(), QString());
      EXPECT_EQ(LoadSettings(settings_).Site(), "http://chosen.example");
    } else {
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_EQ(boxes.texts[0], "設定ファイル " + settings_ + " を読めません.");
      EXPECT_EQ(boxes.details[0].rfind(c.reason, 0), 0u) << boxes.details[0];
      EXPECT_TRUE(std::filesystem::is_fifo(settings_) || test::ReadFile(settings_) == R"({"site": "http://a.example")");
    }
  }
  std::filesystem::remove_all(folder);
}

// A root that cannot be saved is still used, and the user is told that it
// was not saved.
TEST_F(SiteSetting, AFileThatCannotBeWrittenIsReported) {
  const std::filesystem::path folder = std::filesystem::path(settings_).parent_path();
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
    EXPECT_EQ(boxes.texts[0], "ファイル " + settings_ + " を作成できません.");
  }
  std::filesystem::remove(folder);
}

// The site an older version saved with QSettings is carried over into the
// settings file at the first start, and leaves the window's own file.
TEST_F(SiteSetting, TheSiteOfAnOlderVersionIsCarriedOver) {
  TUserSettings().setValue(QStringLiteral("site"), QStringLiteral("http://older.example/lottery/"));
  {
    TForm1 form;
    EXPECT_EQ(form.LblUrlNum->text(), QStringLiteral("http://older.example/lottery/numbers/numtop01.html"));
  }
  EXPECT_EQ(LoadSettings(settings_).Site(), "http://older.example/lottery");
  EXPECT_FALSE(TUserSettings().contains(QStringLiteral("site")));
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
