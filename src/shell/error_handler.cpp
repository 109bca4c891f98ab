#include "shell/error_handler.h"

#include <QApplication>
#include <QMessageBox>
#include <new>
#include <utility>

namespace numloto {
namespace {

void DefaultPresenter(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

TErrorPresenter& Presenter() {
  static TErrorPresenter presenter = DefaultPresenter;
  return presenter;
}

}  // namespace

QString ErrorMessageText(std::string_view utf8Message) {
  std::string text(utf8Message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return QString::fromStdString(text);
}

TErrorPresenter SetErrorPresenter(TErrorPresenter presenter) {
  return std::exchange(Presenter(), std::move(presenter));
}

void ShowException(std::string_view utf8Message) {
  Presenter()(QApplication::applicationName(), ErrorMessageText(utf8Message));
}

void ShowException(const std::exception& e) {
  // The user is told what happened, not the library's name for it.
  if (dynamic_cast<const std::bad_alloc*>(&e)) {
    ShowException(std::string_view("メモリが不足しています"));
    return;
  }
  ShowException(std::string_view(e.what()));
}

void RunGuarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(std::string_view("Unknown error"));
  }
}

}  // namespace numloto
