/*
 * Turns a log box's lines into messages through LogMessage. TErrorBoxes installs a presenter that
 * records each box's title, text and detail into its public vectors, and its destructor puts back
 * the presenter that was there before.
 */
#include "support/window_support.h"

#include "support/log_messages.h"

namespace numloto::test {

std::vector<std::string> MemoMessages(const QPlainTextEdit* memo) {
  std::vector<std::string> out;
  const QString text = memo->toPlainText();
  // Without this check, splitting an empty text would yield one empty message.
  if (text.isEmpty()) return out;
  for (const QString& line : text.split(QLatin1Char('\n'))) out.push_back(LogMessage(line.toStdString()));
  return out;
}

TErrorBoxes::TErrorBoxes()
    : old_(SetErrorPresenter([this](const QString& title, const QString& text, const QString& detail) {
        titles.push_back(title.toStdString());
        texts.push_back(text.toStdString());
        details.push_back(detail.toStdString());
      })) {}

TErrorBoxes::~TErrorBoxes() { SetErrorPresenter(old_); }

}  // namespace numloto::test
