#pragma once
// The one window: three run tabs behind one Execute button, four log boxes,
// a status bar with the progress gauge. It owns every object the runs share
// and hands them to the runs, which know nothing of Qt.
//
// Requires a QApplication and InitFolders() before construction.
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
#include <memory>
#include <string>

#include "run/activity_log.h"
#include "run/progress.h"

namespace numloto {

class TGauge;
class TLineList;
class TPageBuffer;
class TRegExp;
class TStatsView;

// A log box as a log target: appends and scrolls the line into view.
class TMemoLog : public TLogTarget {
 public:
  explicit TMemoLog(QPlainTextEdit* memo) : memo_(memo) {}
  void Append(const std::string& line) override;
  void Clear() override;

 private:
  QPlainTextEdit* memo_;
};

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, each also carrying its name as its Qt object name.
  QMenuBar* MainMenu1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* N2 = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* N1 = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QTabWidget* PageMain = nullptr;
  QWidget* TabSheet3 = nullptr;
  QWidget* TabSheet4 = nullptr;
  QWidget* TabSheet5 = nullptr;
  TStatsView* TabSheet6 = nullptr;  // "統計": reads result/, writes nothing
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
  QLabel* StatusPanel1 = nullptr;  // the status text

  void SetStatusText(const std::string& utf8Text);
  void ShowProgress(std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind);
  void OpenFolder(const std::string& folder);

  const TGauge& Gauge() const { return *FGauge; }
  const TRegExp& RegExp() const { return *FRegExp; }

 public slots:
  void BitBtn1Click();
  void N2Click();
  void Exit1Click();

 private:
  void BuildComponents();
  void FormCreate();
  void FormDestroy();
  void RunAcquisition(QLabel* label, QPlainTextEdit* memo);
  void RunPreparation();
  void RunAnalysis();

  TGauge* FGauge = nullptr;
  std::unique_ptr<TPageBuffer> FBuffer;
  std::unique_ptr<TLineList> FLines;
  std::unique_ptr<TLineList> FRows;
  std::unique_ptr<TRegExp> FRegExp;
  std::unique_ptr<TLineList> FUrls;
};

// The two index URLs under the results site's root.
std::string NumbersIndexUrl();
std::string LotoIndexUrl();

}  // namespace numloto
