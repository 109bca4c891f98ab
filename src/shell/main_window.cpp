/*
 * Builds the one main window and drives its runs. BuildComponents lays out the menus, the Execute
 * button, the nested tabs with their log boxes and the status bar, and FormCreate adds the gauge
 * and the buffers the runs share. Execute and すべて更新 both go through RunOne: it takes an entry from
 * the table Runs builds, wraps the run in a TRunScope so the pump blocks input and flushes held
 * output, and then shows how the run ended. Progress reaches the gauge at once but the status text
 * only when the pump flushes. The window's geometry, chosen tabs and splitters are saved in the
 * destructor and restored at the end of the constructor.
 */
#include "shell/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "acquire/acquisition.h"
#include "acquire/page_fetch.h"
#include "analyze/page_kinds.h"
#include "history/new_draws.h"
#include "history/ticket_store.h"
#include "prepare/page_cleaning.h"
#include "regex/reg_exp.h"
#include "run/activity_log.h"
#include "run/folders.h"
#include "settings/site_url.h"
#include "settings/user_settings.h"
#include "shell/about_box.h"
#include "shell/application.h"
#include "shell/check_view.h"
#include "shell/draws_view.h"
#include "shell/error_handler.h"
#include "shell/export_dialog.h"
#include "shell/gauge.h"
#include "shell/settings.h"
#include "shell/site_dialog.h"
#include "shell/stats_view.h"
#include "shell/ticket_dialog.h"
#include "shell/timer_switch.h"
#include "text/line_list.h"
#include "text/scope_exit.h"

namespace numloto {
namespace {

// Sets the object name from a Latin-1 name and hands the same pointer back, so making, naming and
// storing a widget fit in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A log box with no wrapping and both scroll bars always on; made without a parent, it gets one
// from MakeSheet.
QPlainTextEdit* MakeMemo(QWidget* parent, const char* name) {
  auto* memo = Named(new QPlainTextEdit(parent), name);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setReadOnly(false);
  memo->setFont(LogFont());
  // Tab moves on to the next control, as in the text boxes of the platform
  // the window was designed for.
  memo->setTabChangesFocus(true);
  return memo;
}

// A white, lowered panel of height 25 with a 5 px border holding a blue label.
QFrame* MakeUrlPanel(QWidget* parent, const char* panelName, QLabel*& label, const char* labelName) {
  auto* panel = Named(new QFrame(parent), panelName);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setFixedHeight(25);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, Qt::white);
  panel->setPalette(pal);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(5, 0, 5, 0);
  // The label is handed back through the reference, so the caller keeps it in its own field
  // (LblUrlNum or LblUrlLoto).
  label = Named(new QLabel(panel), labelName);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette lp = label->palette();
  lp.setColor(QPalette::WindowText, Qt::blue);
  label->setPalette(lp);
  layout->addWidget(label);
  return panel;
}

// Stacks an optional panel over the log box with no margins or spacing; the sheets of 解析準備 and 解析
// pass no panel.
QWidget* MakeSheet(QWidget* parent, const char* name, QFrame* top, QPlainTextEdit* memo) {
  auto* sheet = Named(new QWidget(parent), name);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (top) layout->addWidget(top);
  memo->setParent(sheet);
  layout->addWidget(memo);
  return sheet;
}

// Moves, and if need be shrinks, a window that is not wholly on a screen
// onto the one under its centre (the primary one when none is). Before the
// window is first shown its frame is not known: it may then stick out by
// the width of its border, never by its title bar.
void KeepOnScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // A window already wholly inside the area is left where it is.
  if (area.contains(window.frameGeometry())) return;
  // What the frame adds to the client size: a 800×600 window in a 810×630 frame gives 10×30, so on
  // a 1000×700 area the client is held to at most 990×670.
  const QSize frame = window.frameGeometry().size() - window.size();
  window.resize(window.size().boundedTo(area.size() - frame));
  const QRect now = window.frameGeometry();
  // Each edge is clamped between the area's first edge and the last one that still fits: for an
  // area from 0 of width 1000 and a frame 810 wide, the left edge ends between 0 and 190.
  window.move(std::clamp(now.left(), area.left(), area.left() + area.width() - now.width()),
              std::clamp(now.top(), area.top(), area.top() + area.height() - now.height()));
}

// What the index labels say when there is no site to fetch from; Execute
// on 取得 then asks for one.
const QString kNoSiteLabel = QString::fromUtf8(kNoSiteText);
// Shown instead of kNoSiteLabel when the settings could not be read; ShowSite chooses between the
// two by the site choice's Error.
const QString kUnreadableSettingsLabel = QStringLiteral("設定ファイルを読めません (設定 → サイトのURL...)");

// True when the label holds an index URL rather than one of the two placeholder texts; RunOne asks
// for a site when it does not.
bool ShowsIndexUrl(const QLabel& label) {
  return label.text() != kNoSiteLabel && label.text() != kUnreadableSettingsLabel;
}

// What the window remembers of itself (settings.h).
const QString kGeometryKey = QStringLiteral("window/geometry");
// %1 takes the draw kind's value, one key for each statistics splitter.
const QString kSplitterKey = QStringLiteral("window/statisticsSplitter%1");

// Each tab widget whose page is remembered, with its key; saving and restoring walk this one list,
// so keys and widgets stay paired.
std::array<std::pair<QTabWidget*, QString>, 4> RememberedTabs(const TForm1& form) {
  return {{{form.PageMain, QStringLiteral("window/tab")},
           {form.Page1, QStringLiteral("window/acquisitionTab")},
           {form.TabSheet6->PageStats, QStringLiteral("window/statisticsTab")},
           {form.TabSheet7->PageDraws, QStringLiteral("window/drawsTab")}}};
}

}  // namespace

// A run from construction to destruction: input blocked but for the cancel
// of an acquisition, held output flushed at the end, before any error box.
class TForm1::TRunScope {
 public:
  // Only a cancelable run turns Execute into 中止, since only then does the pump's filter let mouse
  // input reach the button.
  TRunScope(TForm1& form, bool cancelable) : form_(form) {
    form_.FPump->Begin(cancelable);
    if (cancelable) form_.BitBtn1->setText(QStringLiteral("中止"));
  }
  // Ending the pump and restoring the caption in the destructor makes both happen when the run
  // throws too.
  ~TRunScope() {
    form_.FPump->End();
    form_.BitBtn1->setText(QStringLiteral("実行"));
  }
  // Not copyable, so each Begin is matched by exactly one End.
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

 private:
  TForm1& form_;
};

// The pump needs BitBtn1, so it is made after BuildComponents, and FormCreate needs the status bar
// it builds.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  BuildComponents();
  FPump = std::make_unique<TRunPump>(BitBtn1);
  // Each flush of the pump also shows the progress text held since the last one.
  FPump->OnFlush = [this] { ShowHeldProgress(); };
  RunGuarded([this] { FormCreate(); });
  // Last, because it sets the current index of tabs and the state of splitters that must already
  // exist.
  RestoreWindowState();
}

// State is saved while the tabs and splitters still exist; the shared run objects go after.
TForm1::~TForm1() {
  SaveWindowState();
  FormDestroy();
}

void TForm1::BuildComponents() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setWindowIcon(ProgramIcon());
  QFont font;
  // Families in order of preference, the Japanese monospace ones first, ending on the generic
  // monospace family.
  font.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"),
                    QStringLiteral("monospace")});
  font.setPixelSize(13);
  font.setStyleHint(QFont::TypeWriter);
  setFont(font);

  MainMenu1 = Named(new QMenuBar(this), "MainMenu1");
  setMenuBar(MainMenu1);
  File1 = Named(MainMenu1->addMenu(QStringLiteral("ファイル(&F)")), "File1");
  UpdateAll1 = Named(File1->addAction(QStringLiteral("すべて更新")), "UpdateAll1");
  UpdateAll1->setShortcut(QKeySequence(Qt::Key_F5));
  N2 = Named(File1->addAction(QStringLiteral("保存フォルダを開く")), "N2");
  Export1 = Named(File1->addAction(QStringLiteral("エクスポート...")), "Export1");
  Exit1 = Named(File1->addAction(QStringLiteral("終了")), "Exit1");
  Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  N1 = Named(MainMenu1->addMenu(QStringLiteral("設定(&S)")), "N1");
  SiteUrl1 = Named(N1->addAction(QStringLiteral("サイトのURL...")), "SiteUrl1");
  Tickets1 = Named(N1->addAction(QStringLiteral("購入番号...")), "Tickets1");
  AutoUpdate1 = Named(N1->addAction(QStringLiteral("毎晩自動で更新する")), "AutoUpdate1");
  AutoUpdate1->setCheckable(true);
  Help1 = Named(MainMenu1->addMenu(QStringLiteral("ヘルプ(&H)")), "Help1");
  About1 = Named(Help1->addAction(QStringLiteral("バージョン情報")), "About1");
  connect(About1, &QAction::triggered, this, &TForm1::About1Click);
  connect(SiteUrl1, &QAction::triggered, this, &TForm1::SiteUrl1Click);
  connect(UpdateAll1, &QAction::triggered, this, &TForm1::UpdateAll1Click);
  connect(AutoUpdate1, &QAction::triggered, this, &TForm1::AutoUpdate1Click);
  // The check mark is read from the timer each time the menu opens, so it shows the timer's state
  // then rather than the last click.
  connect(N1, &QMenu::aboutToShow, this, [this] { AutoUpdate1->setChecked(TimerEnabled()); });
  connect(Tickets1, &QAction::triggered, this, &TForm1::Tickets1Click);
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);
  connect(Export1, &QAction::triggered, this, &TForm1::Export1Click);
  connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);

  auto* client = new QWidget(this);
  auto* clientLayout = new QVBoxLayout(client);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  clientLayout->setSpacing(0);

  Panel1 = Named(new QWidget(client), "Panel1");
  Panel1->setFixedHeight(41);
  BitBtn1 = Named(new QPushButton(QStringLiteral("実行"), Panel1), "BitBtn1");
  // Inside the 41 px panel a 25 px button at y 8 leaves 8 px below it as above.
  BitBtn1->setGeometry(8, 8, 75, 25);
  // Return and Enter on the focused button press it, as Space does.
  BitBtn1->setAutoDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  clientLayout->addWidget(Panel1);

  PageMain = Named(new QTabWidget(client), "PageMain");
  clientLayout->addWidget(PageMain, 1);

  TabSheet3 = Named(new QWidget(PageMain), "TabSheet3");
  auto* sheet3Layout = new QVBoxLayout(TabSheet3);
  sheet3Layout->setContentsMargins(0, 0, 0, 0);
  Page1 = Named(new QTabWidget(TabSheet3), "Page1");
  Page1->setTabPosition(QTabWidget::South);
  sheet3Layout->addWidget(Page1);

  // Made without a parent; MakeSheet places them on their sheets.
  MemNumbers = MakeMemo(nullptr, "MemNumbers");
  MemLoto = MakeMemo(nullptr, "MemLoto");
  Panel2 = MakeUrlPanel(nullptr, "Panel2", LblUrlNum, "LblUrlNum");
  Panel3 = MakeUrlPanel(nullptr, "Panel3", LblUrlLoto, "LblUrlLoto");
  TabSheet1 = MakeSheet(Page1, "TabSheet1", Panel2, MemNumbers);
  TabSheet2 = MakeSheet(Page1, "TabSheet2", Panel3, MemLoto);
  Page1->addTab(TabSheet1, QStringLiteral("NUMBERS"));
  Page1->addTab(TabSheet2, QStringLiteral("LOTO"));

  MemPre = MakeMemo(nullptr, "MemPre");
  MemMain = MakeMemo(nullptr, "MemMain");
  TabSheet4 = MakeSheet(PageMain, "TabSheet4", nullptr, MemPre);
  TabSheet5 = MakeSheet(PageMain, "TabSheet5", nullptr, MemMain);
  PageMain->addTab(TabSheet3, QStringLiteral("取得"));
  PageMain->addTab(TabSheet4, QStringLiteral("解析準備"));
  PageMain->addTab(TabSheet5, QStringLiteral("解析"));
  TabSheet6 = Named(new TStatsView(PageMain), "TabSheet6");
  PageMain->addTab(TabSheet6, QStringLiteral("統計"));
  TabSheet7 = Named(new TDrawsView(PageMain), "TabSheet7");
  PageMain->addTab(TabSheet7, QStringLiteral("抽せん結果"));
  try {
    TabSheet7->SetTickets(LoadTickets(UserSettingsPath()));
  } catch (const std::exception&) {
    // The list then shows no tiers; 当せん確認 and the tickets' dialog say why.
  }
  TabSheet8 = Named(new TCheckView(PageMain), "TabSheet8");
  PageMain->addTab(TabSheet8, QStringLiteral("当せん確認"));
  // Filled the first time it shows; Execute reads afresh.
  connect(PageMain, &QTabWidget::currentChanged, this, [this] {
    // Only when 当せん確認 shows, has not been filled and no run holds the pump, since RunChecks is not
    // wrapped in a TRunScope.
    if (PageMain->currentWidget() == TabSheet8 && !TabSheet8->Executed() && !FPump->Running()) RunChecks();
  });
  // The tables let Tab move on to the next control, as the log boxes do.
  for (QTableView* grid :
       {TabSheet6->GridStatsNum3, TabSheet6->GridStatsNum4, TabSheet6->GridStatsMiniLoto, TabSheet6->GridStatsLoto6})
    grid->setTabKeyNavigation(false);
  // Start on 取得 and NUMBERS; RestoreWindowState may choose other tabs afterwards.
  PageMain->setCurrentIndex(0);
  Page1->setCurrentIndex(0);
  setCentralWidget(client);

  Status = Named(new QStatusBar(this), "Status");
  Status->setFixedHeight(19);
  // A placeholder 100 px wide; FormCreate lays the gauge over it.
  StatusPanel0 = new QWidget(Status);
  StatusPanel0->setFixedWidth(100);
  StatusPanel1 = new QLabel(Status);
  StatusPanel1->setMaximumWidth(1000);
  Status->addWidget(StatusPanel0);
  Status->addWidget(StatusPanel1, 1);
  setStatusBar(Status);
  // After StatusPanel1 exists, since ShowSite writes a settings error there.
  ShowSite(ReadSiteChoice());

  // The menu bar's height is added so everything under it keeps 304 px, whatever height the style
  // gives the menu.
  resize(462, 304 + MainMenu1->sizeHint().height());
}

void TForm1::FormCreate() {
  FGauge = Named(new TGauge(Status), "FGauge");
  // Inside the placeholder with a small margin: for 100 px and a 19 px bar, 97×16 at (2, 2).
  FGauge->setGeometry(2, 2, StatusPanel0->width() - 3, Status->height() - 3);
  // Black on the status bar's colour; where a dark theme would leave black
  // on near-black, on a light colour of the gauge's own.
  QColor back = Status->palette().color(QPalette::Window);
  if (back.lightness() < 128) back = QColor(0xF0, 0xF0, 0xF0);
  FGauge->SetBackColor(back);
  FGauge->SetForeColor(Qt::black);
  // The gauge is not in the status bar's layout; raise keeps it above the placeholder it covers.
  FGauge->raise();
  FGauge->show();

  FBuffer = std::make_unique<TPageBuffer>();
  FLines = std::make_unique<TLineList>();
  FRows = std::make_unique<TLineList>();
  FRegExp = std::make_unique<TRegExp>();
  FRegExp->SetGlobal(true);
  FUrls = std::make_unique<TLineList>();
}

void TForm1::FormDestroy() {
  FUrls.reset();
  FRegExp.reset();
  FRows.reset();
  FLines.reset();
  FBuffer.reset();
}

void TForm1::SetStatusText(const std::string& utf8Text) { StatusPanel1->setText(QString::fromStdString(utf8Text)); }

// Dropping the held progress keeps a later flush from writing over the end status.
void TForm1::ShowRunEnd(const TRunEnd& end) {
  FProgressHeld = false;
  StatusPanel1->setText(end.Status);
  FGauge->SetFailed(end.Failed);
}

// Gauge values are set at each event; the label text is only held for the next flush.
void TForm1::ShowProgress(std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind) {
  FGauge->SetMaxValue(Total);
  FGauge->SetProgress(Done);
  // A fetch raises an event per kilobyte; a label set that often would
  // cost more than the fetch.
  FHeldTotal = Total;
  FHeldDone = Done;
  FHeldKind = Kind;
  FProgressHeld = true;
  // Outside a run no pump flushes, so the text is shown at once.
  if (!FPump->Running()) ShowHeldProgress();
}

void TForm1::ShowHeldProgress() {
  // exchange reads and clears the flag in one step, so each held event is shown at most once.
  if (!std::exchange(FProgressHeld, false)) return;
  SetStatusText(ProgressStatusText(FHeldTotal, FHeldDone, FHeldKind));
}

// A close during a run is ignored and only noted; RunOne closes the window once the run has
// returned.
void TForm1::closeEvent(QCloseEvent* event) {
  if (FPump->Running()) {
    FCloseAfterRun = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

// Made afresh on each call; UpdateAll1Click relies on the order: NUMBERS, LOTO, preparation,
// analysis.
std::vector<TForm1::TRunEntry> TForm1::Runs() {
  return {
      {TabSheet3, TabSheet1, MemNumbers, [this] { RunAcquisition(LblUrlNum, MemNumbers); }},
      {TabSheet3, TabSheet2, MemLoto, [this] { RunAcquisition(LblUrlLoto, MemLoto); }},
      {TabSheet4, nullptr, MemPre, [this] { RunPreparation(); }},
      {TabSheet5, nullptr, MemMain, [this] { RunAnalysis(); }},
      {TabSheet6, nullptr, nullptr,
       [this] {
         TabSheet6->Execute(ResultDir);
         const QString state = StatsState(TabSheet6->History());
         // StatsState's text, or 集計完了 when it gives none; the gauge shows failed while the history
         // is not complete.
         FRunEnd = {state.isEmpty() ? QStringLiteral("集計完了") : state, !TabSheet6->History().Complete()};
       }},
      {TabSheet7, nullptr, nullptr, [this] { TabSheet7->Execute(ResultDir); }},
      {TabSheet8, nullptr, nullptr, [this] { TabSheet8->Execute(ResultDir, LoadTickets(UserSettingsPath())); }},
  };
}

// A copy of the first entry whose tab is showing and, where it has a sub-tab, whose sub-tab is
// showing too.
std::optional<TForm1::TRunEntry> TForm1::ShowingRun() {
  for (TRunEntry& run : Runs())
    if (PageMain->currentWidget() == run.Tab && (!run.SubTab || Page1->currentWidget() == run.SubTab)) return run;
  return std::nullopt;
}

void TForm1::BitBtn1Click() {
  // Only the pump lets a click through during a run: it is the cancel.
  if (FPump->Running()) {
    FPump->RequestCancelByClick();
    return;
  }
  // With no matching entry the click does nothing.
  if (const std::optional<TRunEntry> run = ShowingRun()) RunOne(*run);
}

bool TForm1::RunOne(const TRunEntry& run) {
  // With no site to fetch from, the user is asked for one instead.
  if (run.Tab == TabSheet3 && !ShowsIndexUrl(run.SubTab == TabSheet1 ? *LblUrlNum : *LblUrlLoto)) {
    SiteUrl1Click();
    return false;
  }
  // The last run's end is cleared from view and from FRunEnd, so a run that sets no end of its own
  // ends with an empty one.
  ShowRunEnd({});
  FRunEnd = {};
  bool cancelled = false;
  // cancelled is read inside the scope, because End resets the pump's cancel flag.
  const std::optional<TShownError> error = RunGuarded([this, &run, &cancelled] {
    // Only an acquisition can be cancelled.
    TRunScope scope(*this, run.Tab == TabSheet3);
    run.Run();
    cancelled = FPump->CancelRequested();
  });
  // The reason stays in view once its box is gone.
  if (error) {
    FRunEnd = {error->Line(), true};
    // The line goes to the run's own log box; 統計 has none, so there it is only in the status
    // panel.
    if (run.Log) {
      TMemoLog log(run.Log);
      AddLog(FRunEnd.Status.toStdString(), log);
    }
  }
  ShowRunEnd(FRunEnd);
  // The pending close is cleared and done here; false stops UpdateAll1Click from starting the next
  // run on a closing window.
  if (std::exchange(FCloseAfterRun, false)) {
    close();
    return false;
  }
  return !error && !cancelled;
}

void TForm1::UpdateAll1Click() {
  // A second すべて更新 during a run is ignored.
  if (FPump->Running()) return;
  for (const TRunEntry& run : Runs()) {
    // Only acquisition, preparation and analysis; the reading tabs are skipped.
    if (run.Tab != TabSheet3 && run.Tab != TabSheet4 && run.Tab != TabSheet5) continue;
    // Each run's tab is shown before it runs, as if Execute had been pressed on it.
    PageMain->setCurrentWidget(run.Tab);
    if (run.SubTab) Page1->setCurrentWidget(run.SubTab);
    // Stops after an error, a cancel or a close.
    if (!RunOne(run)) return;
  }
}

void TForm1::RunAcquisition(QLabel* label, QPlainTextEdit* memo) {
  // The idle timer is made once, on the first acquisition, and reused after.
  if (!FSessionIdle) {
    FSessionIdle = new QTimer(this);
    FSessionIdle->setObjectName(QStringLiteral("SessionIdle"));
    FSessionIdle->setSingleShot(true);
    FSessionIdle->setInterval(std::chrono::minutes(1));
    connect(FSessionIdle, &QTimer::timeout, this, [this] { FSession.reset(); });
  }
  // Stopped for the whole run so the session is not reset while fetching; the scope exit restarts
  // it whether the run returns or throws, so the session goes one minute after the last
  // acquisition.
  FSessionIdle->stop();
  // A new session only when none survives from an earlier run within the minute.
  if (!FSession) FSession = std::make_unique<TFetchSession>();
  const TScopeExit idle([this] { FSessionIdle->start(); });
  TMemoLog log(memo, FPump.get());
  TAcquireContext ctx{
      *FBuffer,
      *FLines,
      *FUrls,
      FGauge->State(),
      [this](std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind) { ShowProgress(Total, Done, Kind); },
      DatDir,
      log,
      [this] { return FPump->Tick(); }};
  // The index page's reason of failure, for the status text.
  std::string indexReason;
  // RunOne has already checked that the label shows an index URL and not a placeholder.
  const std::string indexUrl = label->text().toStdString();
  // Captures locals by reference; ctx and the callback do not outlive this call.
  ctx.OnPageFailed = [&indexReason, &indexUrl](const std::string& url, const std::string& reason) {
    if (url == indexUrl) indexReason = reason;
  };
  ctx.Session = FSession.get();
  ctx.ValidatorsFile = ValidatorsFile;
  // The index page's reason, if any, goes into how the run ended.
  FRunEnd = AcquisitionEnd(AcquirePages(ctx, indexUrl), indexReason);
}

void TForm1::RunPreparation() {
  TMemoLog log(MemPre, FPump.get());
  TPrepareContext ctx{*FLines, log, WorkDir};
  PreparePages(ctx, DatDir);
  FRunEnd = {QStringLiteral("解析前準備完了")};
}

void TForm1::RunAnalysis() {
  TMemoLog log(MemMain, FPump.get());
  TAnalyzeContext ctx{*FLines, *FRows, *FRegExp, log, ResultDir};
  // Read before the analysis so NewDraws can tell which draws it added.
  const TDrawHistory before = ReadDrawHistory(ResultDir);
  try {
    AnalyzePages(ctx, WorkDir);
  } catch (...) {
    // The pages analysed before the error are in result/.
    TabSheet7->ResultChanged(ResultDir);
    TabSheet8->MarkStale();
    throw;
  }
  TDrawHistory after = ReadDrawHistory(ResultDir);
  const TNewDraws news = NewDraws(before, after);
  for (const std::string& line : NewDrawsLines(news)) AddLog(line, log);
  FRunEnd = {QString::fromStdString("解析完了、" + NewDrawsText(news))};
  // The views are updated only when the history changed; after is moved in last, once the news has
  // been taken from it.
  if (after != before) {
    TabSheet7->Take(std::move(after));
    TabSheet8->MarkStale();
  }
}

void TForm1::N2Click() { OpenFolder(DatDir); }

void TForm1::OpenFolder(const std::string& folder) {
  // Qt answers false only when it finds no opener; what the opener then
  // makes of the folder is its own to report.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder))))
    ShowException("フォルダ " + folder + " を開けません: フォルダを開くプログラム (xdg-open) が見つかりません");
}

void TForm1::Export1Click() {
  const std::optional<TShownError> error = RunGuarded([this] {
    if (const std::string done = RunExportDialog(this, ResultDir); !done.empty()) SetStatusText(done);
  });
  // The error's line also stays in the status bar once its box is gone.
  if (error) SetStatusText(error->Line().toStdString());
}

void TForm1::Exit1Click() { close(); }

void TForm1::SiteUrl1Click() {
  const TSiteChoice before = ReadSiteChoice();
  TSiteDialog dialog(before.Root, before.Error, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The build's root is no choice of the user's: it stays the build's.
  const QString root = dialog.Root() == PresetSiteRootText() ? QString() : dialog.Root();
  // Used from now on, even when it cannot be saved.
  ShowSite({root.isEmpty() ? PresetSiteRootText() : root, {}});
  const std::optional<TShownError> error = RunGuarded([&root] { SaveSiteRoot(root); });
  // A settings error still in the status bar is cleared only when the save worked and nothing has
  // replaced that text since.
  if (!error && !before.Error.isEmpty() && StatusPanel1->text() == before.Error) SetStatusText({});
}

void TForm1::AutoUpdate1Click(bool on) {
  QString said;
  const QString reason = SwitchTimer(on, said);
  // The check mark is read back from the timer rather than taken from the click, so a refused
  // switch shows the old state.
  AutoUpdate1->setChecked(TimerEnabled());
  if (reason.isEmpty()) return;
  const QString text =
      (on ? QStringLiteral("毎晩の自動更新を有効にできません") : QStringLiteral("毎晩の自動更新を無効にできません")) +
      QStringLiteral("\n") + reason;
  // said goes with the reason as the second part of the error box.
  ShowException(text.toStdString(), said.toStdString());
}

void TForm1::Tickets1Click() {
  RunGuarded([this] {
    const TTicketList before = LoadTickets(UserSettingsPath());
    TTicketDialog dialog(before, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // ApplyEdits gets the list the dialog opened with, the dialog's list, and the stored list
    // UpdateTickets hands it.
    UpdateTickets(UserSettingsPath(), [&](TTicketList& stored) { ApplyEdits(before, dialog.Tickets(), stored); });
    TabSheet7->SetTickets(LoadTickets(UserSettingsPath()));
  });
  // Outside the guard, so a filled 当せん確認 is checked again even when the dialog was cancelled or
  // failed.
  if (TabSheet8->Executed()) RunChecks();
}

void TForm1::RunChecks() {
  RunGuarded([this] { TabSheet8->Execute(ResultDir, LoadTickets(UserSettingsPath())); });
}

void TForm1::About1Click() { ShowAbout(this, ReadSiteChoice().Root); }

void TForm1::ShowSite(const TSiteChoice& site) {
  const bool none = site.Root.isEmpty();
  // The placeholder is chosen by whether the settings could be read.
  const QString& text = !site.Error.isEmpty() ? kUnreadableSettingsLabel : kNoSiteLabel;
  LblUrlNum->setText(none ? text : NumbersIndexUrl(site.Root));
  LblUrlLoto->setText(none ? text : LotoIndexUrl(site.Root));
  if (!site.Error.isEmpty()) StatusPanel1->setText(site.Error);
}

void TForm1::RestoreWindowState() {
  TUserSettings settings;
  // restoreGeometry fails on missing or unreadable bytes, as on a first start.
  if (!restoreGeometry(settings.value(kGeometryKey).toByteArray())) {
    // A first start: in the middle of the screen, as designed.
    if (QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  } else if (!isMaximized() && !isFullScreen()) {
    KeepOnScreen(*this);
  }
  for (const auto& [tabs, key] : RememberedTabs(*this)) {
    bool ok = false;
    const int index = settings.value(key).toInt(&ok);
    // A stored index is used only when it is a number within the tabs that exist now.
    if (ok && index >= 0 && index < tabs->count()) tabs->setCurrentIndex(index);
  }
  for (TDrawKind kind : AllDrawKinds)
    if (QSplitter* splitter = TabSheet6->Splitter(kind))
      splitter->restoreState(settings.value(kSplitterKey.arg(kind)).toByteArray());
}

void TForm1::SaveWindowState() {
  // Nothing here is worth an error box: a state that cannot be saved is
  // simply not restored.
  TUserSettings settings;
  ForgetCarriedOverSite(settings);
  settings.setValue(kGeometryKey, saveGeometry());
  // The current index of each remembered tab widget, under the key paired with it.
  for (const auto& [tabs, key] : RememberedTabs(*this)) settings.setValue(key, tabs->currentIndex());
  for (TDrawKind kind : AllDrawKinds)
    if (QSplitter* splitter = TabSheet6->Splitter(kind))
      settings.setValue(kSplitterKey.arg(kind), splitter->saveState());
}

}  // namespace numloto
