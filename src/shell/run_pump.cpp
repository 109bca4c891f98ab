#include "shell/run_pump.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "text/scope_exit.h"

namespace numloto {

namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

bool IsMouse(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

}  // namespace

TMemoLog::TMemoLog(QPlainTextEdit* memo, TRunPump* pump) : memo_(memo), pump_(pump) {
  if (pump_) pump_->log_ = this;
}

TMemoLog::~TMemoLog() {
  Flush();
  if (pump_ && pump_->log_ == this) pump_->log_ = nullptr;
}

void TMemoLog::Append(const std::string& line) {
  held_.append(QString::fromStdString(line));
  if (pump_ && pump_->Running()) {
    // An acquisition logs between two pages, while the connection waits for
    // its next request: its fetches pump while the server answers instead.
    if (!pump_->cancelable_) pump_->Tick();
  } else {
    Flush();
  }
}

void TMemoLog::Clear() {
  held_.clear();
  memo_->clear();
}

void TMemoLog::Flush() {
  if (held_.isEmpty()) return;
  // One insertion lays the lines out once, instead of once each.
  memo_->appendPlainText(held_.join(QLatin1Char('\n')));
  held_.clear();
  // The start of the last line, so the view also returns to the left after
  // a long line.
  QTextCursor cursor = memo_->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.movePosition(QTextCursor::StartOfBlock);
  memo_->setTextCursor(cursor);
  memo_->ensureCursorVisible();
}

TRunPump::TRunPump(QAbstractButton* cancelButton) : cancelButton_(cancelButton) {}

TRunPump::~TRunPump() {
  if (running_) QCoreApplication::instance()->removeEventFilter(this);
}

void TRunPump::Begin(bool cancelable) {
  running_ = true;
  cancelable_ = cancelable;
  cancel_ = false;
  begun_ = last_ = std::chrono::steady_clock::now();
  lastCpu_ = std::clock();
  lastCost_ = 0;
  QCoreApplication::instance()->installEventFilter(this);
}

void TRunPump::End() noexcept {
  try {
    Flush();
  } catch (...) {
    // Only memory can run out here; the run's own error matters more.
  }
  QCoreApplication::instance()->removeEventFilter(this);
  running_ = cancelable_ = cancel_ = false;
  // Released after the run, a press made during it would click the button
  // in its other role. A release off the button makes it let go.
  if (cancelButton_->isDown()) {
    QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1, -1), cancelButton_->mapToGlobal(QPointF(-1, -1)),
                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cancelButton_, &away);
  }
}

void TRunPump::RequestCancel() {
  if (running_ && cancelable_) cancel_ = true;
}

void TRunPump::RequestCancelByClick() {
  const auto since = std::chrono::steady_clock::now() - begun_;
  if (since >= std::chrono::milliseconds(QApplication::doubleClickInterval())) RequestCancel();
}

bool TRunPump::Tick() {
  if (!running_ || pumping_) return cancel_;
  const auto waited = std::chrono::steady_clock::now() - last_;
  if (waited < kInterval) return cancel_;
  const std::clock_t start = std::clock();
  if (waited < kLongest && start - lastCpu_ < kWorkPerPump * lastCost_) return cancel_;
  pumping_ = true;
  const TScopeExit done([this, start] {
    pumping_ = false;
    last_ = std::chrono::steady_clock::now();
    lastCpu_ = std::clock();
    lastCost_ = lastCpu_ - start;
  });
  Flush();
  QCoreApplication::processEvents();
  return cancel_;
}

void TRunPump::Flush() {
  if (log_) log_->Flush();
  if (OnFlush) OnFlush();
}

bool TRunPump::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (!IsUserInput(type)) return false;
  // The platform's window hands its input on to the widget it is for, where
  // it is judged.
  if (watched->isWindowType()) return false;
  if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    RequestCancel();
    return true;
  }
  if (cancelable_ && watched == cancelButton_ && IsMouse(type)) return false;
  return true;
}

}  // namespace numloto
