// ファイル → "エクスポート..." through the real window: the dialog, the file
// dialog that chooses the place, the export and what the window shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>

#include "run/folders.h"
#include "shell/export_dialog.h"
#include "shell/main_window.h"
#include "support/cp932_pages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/window_support.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::Snapshot;
using test::TTempDir;
using test::WhenShown;

// Types `place` into the export dialog's file dialog and presses its Save or
// Choose button. The dialog asks for the desktop's own; with none here (the
// offscreen platform has none), it is Qt's own.
void ChoosePlace(TExportDialog* dialog, const std::string& place) {
  WhenShown<QFileDialog>([place](QFileDialog* files) {
    // The handler checks that the export dialog did not turn off the desktop's dialog. It then
    // finds the name field and button box by the object names Qt's widget-based file dialog gives
    // them.
    EXPECT_FALSE(files->testOption(QFileDialog::DontUseNativeDialog));
    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // When either is missing, the test fails and rejects the file dialog, so that the Browse click
    // returns instead of waiting on a dialog nobody closes.
    if (!name || !buttons) {
      ADD_FAILURE() << "not the dialog of Qt's own widgets";
      files->reject();
      return;
    }
    name->setText(QString::fromStdString(place));
    // A save-mode dialog (the SQLite file) is accepted with Save; any other mode uses the Open
    // button.
    const bool save = files->acceptMode() == QFileDialog::AcceptSave;
    buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open)->click();
  });
  // The handler is set up before the click, because the click opens the file dialog and returns
  // only when it is closed.
  dialog->BtnBrowse->click();
}

class ExportWindowTest : public ::testing::Test {
 protected:
  ExportWindowTest() {
    // The folders are pointed into the temp dir before the window exists, so the window reads the
    // pages written next.
    InitFolders(dir_.Path() + "app/");
    // Two LOTO6 draws and one NUM3 draw make the three draws ("3 件") that the export tests expect
    // in the status line.
    dir_.Write("app/result/loto60001.txt",
               test::PageText({"LOTO6,第1回,2000/10/5,2000/10/05,2,10,22,30,31,43,(17)",
                               "LOTO6,第2回,2000/10/12,2000/10/12,01,09,16,20,21,43,(05)"}));
    dir_.Write("app/result/num0001.txt", test::PageText({"NUM3,第1201回,2003.02.03,2003/02/03,051"}));
    form_ = std::make_unique<TForm1>();
    form_->show();
  }

  // Members are built in declaration order, so dir_ exists before home_ and config_ use its path,
  // and it is destroyed after they restore the environment.
  TTempDir dir_;
  // The file dialog starts in the user's documents: never the real user's.
  test::TScopedEnv home_{"HOME", dir_.Path()};
  test::TScopedEnv config_{"XDG_CONFIG_HOME", dir_.Path() + ".config"};
  std::unique_ptr<TForm1> form_;
  // Records the text and detail of each error box the window raises; the tests check both after
  // the export.
  test::TErrorBoxes boxes_;
};

TEST_F(ExportWindowTest, MenuItemExportsWhereTheUserChoseAndSaysWhatItDid) {
  struct TCase {
    bool sqlite;
    const char* place;
    std::vector<const char*> written;  // under place
  };
  for (const TCase& c :
       {TCase{true, "exports/draws.sqlite", {""}},
        TCase{false, "exports/csv", {"/numbers3.csv", "/numbers4.csv", "/miniloto.csv", "/loto6.csv"}}}) {
    SCOPED_TRACE(c.place);
    const std::string place = dir_.Path() + c.place;
    fs::create_directories(fs::path(place).parent_path());
    // For CSV the place is a folder, and it has to exist before it can be chosen. For SQLite only
    // its parent has to exist.
    if (!c.sqlite) fs::create_directories(place);
    WhenShown<TExportDialog>([&](TExportDialog* dialog) {
      (c.sqlite ? dialog->RbSqlite : dialog->RbCsv)->click();
      // Only CSV has a choice of encoding; index 1 selects CP932, as Encoding() confirms below,
      // while SQLite stays UTF-8.
      EXPECT_EQ(dialog->CbEncoding->isEnabled(), !c.sqlite);
      if (!c.sqlite) dialog->CbEncoding->setCurrentIndex(1);
      ChoosePlace(dialog, place);
      EXPECT_EQ(dialog->EdPlace->text().toStdString(), place);
      EXPECT_EQ(dialog->Encoding(), c.sqlite ? ceUtf8 : ceCp932);
      QPushButton* ok = dialog->Buttons->button(QDialogButtonBox::Ok);
      EXPECT_TRUE(ok->isEnabled());
      // With the place chosen, Return exports.
      if (dialog->focusWidget() == ok) {
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
      } else {
        ADD_FAILURE() << "the focus is on " << dialog->focusWidget()->objectName().toStdString();
        dialog->reject();
      }
    });
    form_->Export1->trigger();

    // The message is only built when the check fails, and then texts is non-empty, so front() is
    // valid.
    EXPECT_TRUE(boxes_.texts.empty()) << boxes_.texts.front();
    // The status line shows a CSV folder with a trailing slash and an SQLite file as chosen.
    const std::string shown = c.sqlite ? place : place + "/";
    EXPECT_EQ(form_->StatusPanel1->text().toStdString(), "エクスポート完了: 3 件 → " + shown);
    for (const char* file : c.written) EXPECT_TRUE(fs::is_regular_file(place + file)) << file;
  }
  // A SQLite database starts with the 16-byte header "SQLite format 3" plus its NUL. The length
  // argument keeps that NUL in the expected string.
  EXPECT_EQ(ReadFile(dir_.Path() + "exports/draws.sqlite").substr(0, 16), std::string("SQLite format 3\0", 16));
  // NUM3 digits "051" become 0,5,1, the date is written with dashes, and lines end in CRLF.
  EXPECT_EQ(ReadFile(dir_.Path() + "exports/csv/numbers3.csv"), "number,date,n1,n2,n3\r\n1201,2003-02-03,0,5,1\r\n");
}

TEST_F(ExportWindowTest, FailedExportShowsTheErrorAndKeepsTheEarlierFiles) {
  const std::string place = dir_.Path() + "csv";
  dir_.Write("csv/loto6.csv", "earlier");
  // A folder named numbers4.csv, with a file inside, makes that CSV impossible to create.
  dir_.Write("csv/numbers4.csv/kept.txt", "a folder in the way");
  // The snapshot must match afterwards. So no CSV is written, not even numbers3.csv, and loto6.csv
  // keeps "earlier".
  const auto before = Snapshot(place);
  // A known status text shows that the error line replaces it.
  form_->SetStatusText("before");

  WhenShown<TExportDialog>([&](TExportDialog* dialog) {
    dialog->RbCsv->click();
    ChoosePlace(dialog, place);
    dialog->Buttons->button(QDialogButtonBox::Ok)->click();
  });
  form_->Export1->trigger();

  // The box ends its sentence with a period. The status line instead puts the detail in
  // parentheses.
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{"ファイル " + place + "/numbers4.csv を作成できません."});
  ASSERT_FALSE(boxes_.details[0].empty());
  EXPECT_EQ(form_->StatusPanel1->text().toStdString(),
            "エラー: ファイル " + place + "/numbers4.csv を作成できません (" + boxes_.details[0] + ")");
  EXPECT_EQ(Snapshot(place), before);
}

}  // namespace
}  // namespace numloto
