// The window's menus from the keyboard and its about box.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include "run/folders.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "support/temp_dir.h"
#include "support/window_support.h"

namespace numloto {
namespace {

using test::TTempDir;

class MenuWindowTest : public ::testing::Test {
 protected:
  MenuWindowTest() { InitFolders(dir_.Path() + "app/"); }
  TTempDir dir_;
  test::TErrorBoxes boxes_;
};

// Alt and the underlined letter open each menu; Ctrl+Q ends the program.
TEST_F(MenuWindowTest, MnemonicsOpenTheMenusAndCtrlQQuits) {
  TForm1 form;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  struct TCase {
    Qt::Key key;
    QMenu* menu;
  };
  for (const TCase& c : {TCase{Qt::Key_F, form.File1}, TCase{Qt::Key_S, form.N1}, TCase{Qt::Key_H, form.Help1}}) {
    SCOPED_TRACE(c.menu->objectName().toStdString());
    QMenu* menu = c.menu;
    QTest::keyClick(form.windowHandle(), c.key, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    menu->hide();
    EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
  }
  ASSERT_TRUE(form.isVisible());
  QTest::keyClick(form.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(MenuWindowTest, AboutNamesVersionLicenceDataFoldersAndSite) {
  const QString site = QStringLiteral("https://results.example.org/draws");
  SaveSiteRoot(site);
  TForm1 form;
  form.show();
  QString title;
  QString text;
  test::WhenShown<QMessageBox>([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    box->accept();
  });
  form.About1->trigger();
  EXPECT_EQ(title, QStringLiteral("バージョン情報"));
  for (const QString& part :
       {QStringLiteral("numloto " NUMLOTO_VERSION), QStringLiteral("MIT License"), QString::fromStdString(DatDir),
        QString::fromStdString(WorkDir), QString::fromStdString(ResultDir), site})
    EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
}

}  // namespace
}  // namespace numloto
