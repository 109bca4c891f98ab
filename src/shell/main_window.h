#pragma once
// The one window: three run tabs behind one Execute button, four log boxes,
// a status bar with the progress gauge. It owns every object the runs share
// and hands them to the runs, which know nothing of Qt.
//
// Requires a QApplication and InitFolders() before construction. The window
// takes the site's root from the user's settings (settings.h; while there is
// none, or they cannot be read, the index labels say so and Execute on 取得
// asks for it), and remembers its size and place, its tabs and the
// statistics' splitters from one start to the next.
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/activity_log.h"
#include "run/progress.h"
#include "shell/run_pump.h"
#include "shell/run_status.h"

class QTimer;

namespace numloto {

class TFetchSession;
class TGauge;
class TLineList;
class TPageBuffer;
class TDrawsView;
class TRegExp;
class TCheckView;
class TStatsView;
struct TSiteChoice;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, each also carrying its name as its Qt object name.
  QMenuBar* MainMenu1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* UpdateAll1 = nullptr;  // "すべて更新": the four runs in a row
  QAction* N2 = nullptr;
  QAction* Export1 = nullptr;  // "エクスポート...": the draw history as SQLite or CSV
  QAction* Exit1 = nullptr;
  QMenu* N1 = nullptr;
  QAction* SiteUrl1 = nullptr;     // "サイトのURL..."
  QAction* Tickets1 = nullptr;     // "購入番号...": the player's tickets
  QAction* AutoUpdate1 = nullptr;  // "毎晩自動で更新する": the user's timer, checked when it is enabled
  QMenu* Help1 = nullptr;          // "ヘルプ"
  QAction* About1 = nullptr;       // "バージョン情報"
  QWidget* Panel1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QTabWidget* PageMain = nullptr;
  QWidget* TabSheet3 = nullptr;
  QWidget* TabSheet4 = nullptr;
  QWidget* TabSheet5 = nullptr;
  TStatsView* TabSheet6 = nullptr;  // "統計": reads result/, writes nothing
  TDrawsView* TabSheet7 = nullptr;  // "抽せん結果": the list of draws, read from result/
  TCheckView* TabSheet8 = nullptr;  // "当せん確認": the tickets against result/
  QTabWidget* Page1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;
  QLabel* LblUrlNum = nullptr;
  QLabel* LblUrlLoto = nullptr;
  QPlainTextEdit* MemNumbers = nullptr;
  QPlainTextEdit* MemLoto = nullptr;
  QPlainTextEdit* MemPre = nullptr;
  QPlainTextEdit* MemMain = nullptr;
  QStatusBar* Status = nullptr;
  QWidget* StatusPanel0 = nullptr;  // 100 px, under the gauge
  QLabel* StatusPanel1 = nullptr;   // the status text

  void SetStatusText(const std::string& utf8Text);
  // The status text and the gauge at a run's end: how it ended, in the
  // failed colour when it failed (see TRunEnd). The next run clears it.
  void ShowRunEnd(const TRunEnd& end);
  // During a run the status text reaches its panel when the pump next runs
  // and when the run ends; the gauge follows at once.
  void ShowProgress(std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind);
  // Hands `folder` to the desktop's opener (xdg-open); when there is none,
  // says so in the error box.
  void OpenFolder(const std::string& folder);

  const TGauge& Gauge() const { return *FGauge; }
  const TRegExp& RegExp() const { return *FRegExp; }
  // Keeps the window painting during a run (see TRunPump).
  TRunPump& Pump() { return *FPump; }

 public slots:
  // Starts the run of the tab showing and returns when it ends. While an
  // acquisition runs, a click (the button then reads "中止") cancels it;
  // during any other run it does nothing. An error ends its run with its
  // box, then the line "エラー: ..." (TShownError::Line) in the run's log
  // and the status panel.
  void BitBtn1Click();
  // The NUMBERS and LOTO acquisitions, the preparation and the analysis in
  // turn, each on its tab as Execute runs it; stops after a run that ends
  // in an error or is cancelled.
  void UpdateAll1Click();
  void N2Click();
  // Asks for a format and a place and exports result/ there; the outcome
  // shows in the status bar, an error in the error box and the status bar.
  void Export1Click();
  void Exit1Click();
  // Asks for the site's root; one accepted is shown on both index labels at
  // once and saved (an empty one, or the build's, removes the user's own).
  void SiteUrl1Click();
  // Turns the evening timer on or off; what systemd refused is shown in the
  // error box with its reason, and the item shows the timer's state again.
  void AutoUpdate1Click(bool on);
  // Lists the stored tickets to add, change and remove; what the dialog
  // holds when closed with OK is stored, and a 当せん確認 tab already
  // filled is checked again.
  void Tickets1Click();
  void About1Click();

 protected:
  // A close asked for during a run (the window's close box, Exit1) closes
  // the window once the run has returned.
  void closeEvent(QCloseEvent* event) override;

 private:
  class TRunScope;

  void BuildComponents();
  void FormCreate();
  void FormDestroy();
  void RunAcquisition(QLabel* label, QPlainTextEdit* memo);
  void RunPreparation();
  void RunAnalysis();
  void RunChecks();

  // What Execute runs on each tab: the tab (and sub-tab) showing, the log
  // box its lines go to (none on 統計), and the run.
  struct TRunEntry {
    QWidget* Tab;
    QWidget* SubTab;
    QPlainTextEdit* Log;
    std::function<void()> Run;
  };
  std::vector<TRunEntry> Runs();
  std::optional<TRunEntry> ShowingRun();
  // Runs one entry as Execute does: true unless it ended in an error or
  // was cancelled, or a close waits for it.
  bool RunOne(const TRunEntry& run);
  void ShowHeldProgress();
  void ShowSite(const TSiteChoice& site);
  void RestoreWindowState();
  void SaveWindowState();

  TGauge* FGauge = nullptr;
  std::unique_ptr<TPageBuffer> FBuffer;
  std::unique_ptr<TLineList> FLines;
  std::unique_ptr<TLineList> FRows;
  std::unique_ptr<TRegExp> FRegExp;
  std::unique_ptr<TLineList> FUrls;

  // The acquisitions' fetch session, with its connection, kept from run to
  // run; closed when a minute passes without a run, and with the window.
  std::unique_ptr<TFetchSession> FSession;
  QTimer* FSessionIdle = nullptr;

  std::unique_ptr<TRunPump> FPump;
  bool FCloseAfterRun = false;
  // How the run in hand ended, set by the run when it returns.
  TRunEnd FRunEnd;
  // The last progress event of a run, not yet shown as status text.
  bool FProgressHeld = false;
  std::int32_t FHeldTotal = 0;
  std::int32_t FHeldDone = 0;
  TFetchProgressKind FHeldKind = pkStart;
};

}  // namespace numloto
