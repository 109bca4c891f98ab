#pragma once
// What the window tests share: a log box's messages, the error boxes a run
// would have shown, and a way to answer a modal dialog.
#include <QApplication>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "shell/error_handler.h"

namespace numloto::test {

// The messages of a log box, one per line, without their timestamps.
std::vector<std::string> MemoMessages(const QPlainTextEdit* memo);

// Runs `body` on the modal dialog of type T once it shows; the body must
// close it.
template <typename T>
void WhenShown(std::function<void(T*)> body) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, body] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer->stop();
    timer->deleteLater();
    body(dialog);
  });
  timer->start();
}

// Records every error box instead of showing it, for its lifetime.
class TErrorBoxes {
 public:
  TErrorBoxes();
  ~TErrorBoxes();
  TErrorBoxes(const TErrorBoxes&) = delete;
  TErrorBoxes& operator=(const TErrorBoxes&) = delete;

  // The text of each box, in the order shown (UTF-8).
  std::vector<std::string> texts;
  std::vector<std::string> titles;
  std::vector<std::string> details;

 private:
  TErrorPresenter old_;
};

}  // namespace numloto::test
