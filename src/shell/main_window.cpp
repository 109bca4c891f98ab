#include "shell/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "acquire/acquisition.h"
#include "acquire/page_fetch.h"
#include "analyze/page_kinds.h"
#include "prepare/page_cleaning.h"
#include "regex/reg_exp.h"
#include "run/folders.h"
#include "shell/error_handler.h"
#include "shell/export_dialog.h"
#include "shell/gauge.h"
#include "shell/stats_view.h"
#include "text/line_list.h"

namespace numloto {
namespace {

std::string SiteRoot() {
  std::string root = NUMLOTO_SITE;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name) {
  auto* memo = Named(new QPlainTextEdit(parent), name);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setReadOnly(false);
  return memo;
}

// A white, lowered panel of height 25 with a 5 px border holding a blue label.
QFrame* MakeUrlPanel(QWidget* parent, const char* panelName, QLabel*& label, const char* labelName,
                     const std::string& url) {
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
  label = Named(new QLabel(QString::fromStdString(url), panel), labelName);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette lp = label->palette();
  lp.setColor(QPalette::WindowText, Qt::blue);
  label->setPalette(lp);
  layout->addWidget(label);
  return panel;
}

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

}  // namespace

std::string NumbersIndexUrl() { return SiteRoot() + "/numbers/numtop01.html"; }
std::string LotoIndexUrl() { return SiteRoot() + "/miniloto/lototop01.html"; }

// A run from construction to destruction: input blocked but for the cancel
// of an acquisition, held output flushed at the end, before any error box.
class TForm1::TRunScope {
 public:
  TRunScope(TForm1& form, bool cancelable) : form_(form) {
    form_.FPump->Begin(cancelable);
    if (cancelable) form_.BitBtn1->setText(QStringLiteral("中止"));
  }
  ~TRunScope() {
    form_.FPump->End();
    form_.BitBtn1->setText(QStringLiteral("実行"));
  }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

 private:
  TForm1& form_;
};

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  BuildComponents();
  FPump = std::make_unique<TRunPump>(BitBtn1);
  FPump->OnFlush = [this] { ShowHeldProgress(); };
  RunGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::BuildComponents() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  QFont font;
  font.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"),
                    QStringLiteral("monospace")});
  font.setPixelSize(13);
  font.setStyleHint(QFont::TypeWriter);
  setFont(font);

  MainMenu1 = Named(new QMenuBar(this), "MainMenu1");
  setMenuBar(MainMenu1);
  File1 = Named(MainMenu1->addMenu(QStringLiteral("ファイル")), "File1");
  N2 = Named(File1->addAction(QStringLiteral("保存フォルダを開く")), "N2");
  Export1 = Named(File1->addAction(QStringLiteral("エクスポート...")), "Export1");
  Exit1 = Named(File1->addAction(QStringLiteral("終了")), "Exit1");
  N1 = Named(MainMenu1->addMenu(QStringLiteral("設定")), "N1");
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
  BitBtn1->setGeometry(8, 8, 75, 25);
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

  MemNumbers = MakeMemo(nullptr, "MemNumbers");
  MemLoto = MakeMemo(nullptr, "MemLoto");
  Panel2 = MakeUrlPanel(nullptr, "Panel2", LblUrlNum, "LblUrlNum", NumbersIndexUrl());
  Panel3 = MakeUrlPanel(nullptr, "Panel3", LblUrlLoto, "LblUrlLoto", LotoIndexUrl());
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
  PageMain->setCurrentIndex(0);
  Page1->setCurrentIndex(0);
  setCentralWidget(client);

  Status = Named(new QStatusBar(this), "Status");
  Status->setFixedHeight(19);
  StatusPanel0 = new QWidget(Status);
  StatusPanel0->setFixedWidth(100);
  StatusPanel1 = new QLabel(Status);
  StatusPanel1->setMaximumWidth(1000);
  Status->addWidget(StatusPanel0);
  Status->addWidget(StatusPanel1, 1);
  setStatusBar(Status);

  resize(462, 304 + MainMenu1->sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void TForm1::FormCreate() {
  FGauge = Named(new TGauge(Status), "FGauge");
  FGauge->setGeometry(2, 2, StatusPanel0->width() - 3, Status->height() - 3);
  FGauge->SetBackColor(Status->palette().color(QPalette::Window));
  FGauge->SetForeColor(Qt::black);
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

void TForm1::ShowProgress(std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind) {
  FGauge->SetMaxValue(Total);
  FGauge->SetProgress(Done);
  // A fetch raises an event per kilobyte; a label set that often would
  // cost more than the fetch.
  FHeldTotal = Total;
  FHeldDone = Done;
  FHeldKind = Kind;
  FProgressHeld = true;
  if (!FPump->Running()) ShowHeldProgress();
}

void TForm1::ShowHeldProgress() {
  if (!std::exchange(FProgressHeld, false)) return;
  SetStatusText(ProgressStatusText(FHeldTotal, FHeldDone, FHeldKind));
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (FPump->Running()) {
    FCloseAfterRun = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TForm1::BitBtn1Click() {
  // Only the pump lets a click through during a run: it is the cancel.
  if (FPump->Running()) {
    FPump->RequestCancel();
    return;
  }
  RunGuarded([this] {
    const int tab = PageMain->currentIndex();
    TRunScope run(*this, tab == 0);
    switch (tab) {
      case 0:
        if (Page1->currentIndex() == 0) {
          RunAcquisition(LblUrlNum, MemNumbers);
        } else if (Page1->currentIndex() == 1) {
          RunAcquisition(LblUrlLoto, MemLoto);
        }
        break;
      case 1:
        RunPreparation();
        break;
      case 2:
        RunAnalysis();
        break;
      case 3:
        TabSheet6->Execute(ResultDir);
        break;
      default:
        break;
    }
  });
  if (std::exchange(FCloseAfterRun, false)) close();
}

void TForm1::RunAcquisition(QLabel* label, QPlainTextEdit* memo) {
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
  AcquirePages(ctx, label->text().toStdString());
}

void TForm1::RunPreparation() {
  TMemoLog log(MemPre, FPump.get());
  TPrepareContext ctx{*FLines, log, WorkDir};
  PreparePages(ctx, DatDir);
}

void TForm1::RunAnalysis() {
  TMemoLog log(MemMain, FPump.get());
  TAnalyzeContext ctx{*FLines, *FRows, *FRegExp, log, ResultDir};
  AnalyzePages(ctx, WorkDir);
}

void TForm1::N2Click() { OpenFolder(DatDir); }

void TForm1::OpenFolder(const std::string& folder) {
  // Opening the folder is a convenience: a failure is never reported.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void TForm1::Export1Click() {
  RunGuarded([this] {
    if (const std::string done = RunExportDialog(this, ResultDir); !done.empty()) SetStatusText(done);
  });
}

void TForm1::Exit1Click() { close(); }

}  // namespace numloto
