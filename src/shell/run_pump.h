#pragma once
// What keeps the window alive while a run works on the window's thread. The
// runs stay one synchronous call; what they log and report is held back and
// handed to the widgets at most every 50 ms (at least every 200 ms), and then
// the pending events are processed (paint, the desktop's ping) with every
// user input dropped but the cancel.
#include <QObject>
#include <QStringList>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>

#include "run/activity_log.h"

class QAbstractButton;
class QPlainTextEdit;

namespace numloto {

class TRunPump;

// A log box as a log target: each line lands after the last one and the view
// moves to its start (back to the left after a long line). Without a running
// pump every line reaches the box at once; during a run lines are held and
// reach it in one piece whenever the pump runs, and when the log goes.
class TMemoLog : public TLogTarget {
 public:
  explicit TMemoLog(QPlainTextEdit* memo, TRunPump* pump = nullptr);
  ~TMemoLog() override;
  TMemoLog(const TMemoLog&) = delete;
  TMemoLog& operator=(const TMemoLog&) = delete;

  void Append(const std::string& line) override;
  void Clear() override;
  // Hands the held lines to the box.
  void Flush();

 private:
  QPlainTextEdit* memo_;
  TRunPump* pump_;
  QStringList held_;
};

// One run at a time, from Begin to End. In between, every user input to the
// application is dropped, except, when the run is cancelable, Escape and the
// mouse on the cancel button: Escape asks the run to stop, the button does
// what its click handler says. A press on the button that is not released
// by End is forgotten there, so its release after the run clicks nothing.
class TRunPump : public QObject {
 public:
  // The pump runs at most every kInterval, and only once the run has done
  // kWorkPerPump times the work (CPU time) the last turn cost, so painting
  // costs a run little whatever it waits for; after kLongest it runs
  // anyway, so a run that waits (on a server, on the disk) still paints and
  // takes its cancel.
  static constexpr std::chrono::milliseconds kInterval{50};
  static constexpr std::chrono::milliseconds kLongest{200};
  static constexpr int kWorkPerPump = 20;

  explicit TRunPump(QAbstractButton* cancelButton);
  ~TRunPump() override;

  // Hands other held output (the status text) to its widget; runs with each
  // flush of the log.
  std::function<void()> OnFlush;

  void Begin(bool cancelable);
  // Flushes and lets input through again. Safe during unwinding.
  void End() noexcept;
  bool Running() const { return running_; }
  // Ignored unless a cancelable run is on.
  void RequestCancel();
  // A click on the cancel button: as RequestCancel, but ignored within
  // QApplication::doubleClickInterval() of Begin, where it is the second
  // half of the double-click that started the run.
  void RequestCancelByClick();
  bool CancelRequested() const { return cancel_; }

  // Called as often as the run likes: when the pump is due (see kInterval),
  // flushes the held output and processes the pending events. Returns
  // CancelRequested().
  bool Tick();
  void Flush();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TMemoLog;

  QAbstractButton* cancelButton_;
  TMemoLog* log_ = nullptr;
  bool running_ = false;
  bool cancelable_ = false;
  bool cancel_ = false;
  bool pumping_ = false;
  std::chrono::steady_clock::time_point begun_;
  std::chrono::steady_clock::time_point last_;
  std::clock_t lastCpu_ = 0;
  std::clock_t lastCost_ = 0;
};

}  // namespace numloto
