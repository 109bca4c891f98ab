// Not a test: takes the pictures of docs/ from the real window, driven
// through the demo's road against a site served on this machine (see
// scripts/screenshots, which serves the sample site and runs this).
//
// Usage: window_screenshots SITE_ROOT OUTPUT_FOLDER
// Writes window.png (the window at start), run-live.png (a NUMBERS
// acquisition caught while a page arrives; the site must send the NUMBERS
// data pages slowly), run-numbers.png, run-loto.png, run-prepare.png,
// run-analyze.png, stats-<kind>.png for each kind of the 統計 tab,
// draws.png (the list of draws, LOTO6) and check.png (two tickets on
// 当せん確認, the first one's wins listed).
#include <QApplication>
#include <QString>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "history/ticket_store.h"
#include "history/tickets.h"
#include "run/folders.h"
#include "settings/user_settings.h"
#include "shell/application.h"
#include "shell/check_view.h"
#include "shell/draws_view.h"
#include "shell/error_handler.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/stats_view.h"

namespace {

using namespace numloto;

[[noreturn]] void Fail(const QString& why) {
  std::fprintf(stderr, "window_screenshots: %s\n", why.toUtf8().constData());
  std::exit(1);
}

void Save(QWidget& window, const QString& folder, const QString& name) {
  QApplication::processEvents();
  const QString path = folder + QLatin1Char('/') + name;
  if (!window.grab().save(path)) Fail(QStringLiteral("cannot write ") + path);
  std::printf("%s\n", path.toUtf8().constData());
}

// Execute, with `during` called whenever the window takes its events.
void Execute(TForm1& form, const std::function<void()>& during = {}) {
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (during && form.Pump().Running()) during();
  });
  timer.start();
  form.BitBtn1Click();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_screenshots SITE_ROOT OUTPUT_FOLDER\n");
    return 2;
  }
  const QString site = NormalizedSiteRoot(QString::fromLocal8Bit(argv[1]));
  const QString out = QString::fromLocal8Bit(argv[2]);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Folders and settings of its own: the pictures show a first start with
  // the site set.
  char folder[] = "/tmp/numloto-screenshots-XXXXXX";
  if (!mkdtemp(folder)) Fail(QStringLiteral("no temporary folder"));
  InitFolders(std::string(folder) + "/");
  setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
  // The site set, as the demo's build presets it.
  try {
    SaveSiteRoot(site);
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()));
  }

  QApplication app(argc, argv);
  SetUpApplication();
  SetErrorPresenter([](const QString&, const QString& text, const QString& detail) { Fail(text + " " + detail); });
  {
    TForm1 form;
    form.show();
    Save(form, out, QStringLiteral("window.png"));

    form.LblUrlNum->setText(NumbersIndexUrl(site));
    form.LblUrlLoto->setText(LotoIndexUrl(site));
    bool caught = false;
    Execute(form, [&] {
      // The third data page on its way in.
      if (!caught && form.MemNumbers->toPlainText().contains(QStringLiteral(">( 3/ 6)取得開始")) &&
          form.StatusPanel1->text().contains(QStringLiteral("バイト/")) &&
          !form.StatusPanel1->text().startsWith(QLatin1Char('0'))) {
        Save(form, out, QStringLiteral("run-live.png"));
        caught = true;
      }
    });
    if (!caught) Fail(QStringLiteral("the NUMBERS pages came too fast to catch one arriving"));
    Save(form, out, QStringLiteral("run-numbers.png"));
    // The rest of the road, a picture after each run.
    for (auto [tabs, index, name] :
         {std::tuple{form.Page1, 1, "run-loto.png"}, std::tuple{form.PageMain, 1, "run-prepare.png"},
          std::tuple{form.PageMain, 2, "run-analyze.png"}}) {
      tabs->setCurrentIndex(index);
      Execute(form);
      Save(form, out, QLatin1String(name));
    }

    form.PageMain->setCurrentIndex(3);
    Execute(form);
    form.resize(920, 640);
    for (auto [kind, name] : {std::pair{dkNumbers3, "numbers3"}, std::pair{dkNumbers4, "numbers4"},
                              std::pair{dkMiniLoto, "miniloto"}, std::pair{dkLoto6, "loto6"}}) {
      form.TabSheet6->PageStats->setCurrentIndex(kind);
      Save(form, out, QStringLiteral("stats-%1.png").arg(QLatin1String(name)));
    }

    form.PageMain->setCurrentWidget(form.TabSheet7);
    form.TabSheet7->PageDraws->setCurrentIndex(dkLoto6);
    Execute(form);
    Save(form, out, QStringLiteral("draws.png"));

    // Two tickets a player might hold: the sample site's newest LOTO6 draw,
    // and a NUMBERS3 box.
    try {
      UpdateTickets(UserSettingsPath(), [](TTicketList& list) {
        for (const char* text : {"LOTO6:4,11,23,29,37,43", "NUMBERS3:389:ボックス"}) {
          TTicket ticket;
          if (const std::string problem = ReadTicketText(text, ticket); !problem.empty())
            Fail(QString::fromStdString(problem));
          list.Add(ticket);
        }
      });
    } catch (const std::exception& e) {
      Fail(QString::fromUtf8(e.what()));
    }
    form.PageMain->setCurrentWidget(form.TabSheet8);
    Execute(form);
    form.TabSheet8->GridChecks->selectRow(0);
    Save(form, out, QStringLiteral("check.png"));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
