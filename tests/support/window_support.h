#pragma once
// What the window tests share: a log box's messages and the error boxes a
// run would have shown.
#include <QPlainTextEdit>
#include <QString>
#include <string>
#include <vector>

#include "shell/error_handler.h"

namespace numloto::test {

// The messages of a log box, one per line, without their timestamps.
std::vector<std::string> MemoMessages(const QPlainTextEdit* memo);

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
