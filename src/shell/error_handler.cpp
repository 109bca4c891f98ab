/*
 * Hands every error to one replaceable presenter, kept in a function-local static, and returns the
 * text it was given. Both ShowException overloads end in the same call, and RunGuarded builds a
 * TShownError from the exception after the presenter has returned.
 */
#include "shell/error_handler.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

#include "text/errors.h"

namespace numloto {
namespace {

void DefaultPresenter(const QString& title, const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
  if (!detail.isEmpty()) box.setDetailedText(detail);
  box.exec();
}

TErrorPresenter& Presenter() {
  // Created on first use; SetErrorPresenter swaps this very object, so every later ShowException
  // goes to the new presenter.
  static TErrorPresenter presenter = DefaultPresenter;
  return presenter;
}

}  // namespace

QString ErrorMessageText(std::string_view utf8Message) { return QString::fromStdString(ErrorBoxText(utf8Message)); }

TErrorPresenter SetErrorPresenter(TErrorPresenter presenter) {
  return std::exchange(Presenter(), std::move(presenter));
}

QString ShowException(std::string_view utf8Message, std::string_view utf8Detail) {
  QString text = ErrorMessageText(utf8Message);
  Presenter()(QApplication::applicationName(), text,
              QString::fromUtf8(utf8Detail.data(), static_cast<qsizetype>(utf8Detail.size())));
  return text;
}

QString ShowException(const std::exception& e) {
  // Only an EError carries a detail; any other exception is shown with an empty one.
  const auto* error = dynamic_cast<const EError*>(&e);
  return ShowException(std::string_view(ErrorMessage(e)),
                       error ? std::string_view(error->Detail()) : std::string_view());
}

QString TShownError::Line() const {
  // Without a reason the line takes the box's text (with its appended "."); with one it takes the
  // message as raised.
  if (Reason.isEmpty()) return QStringLiteral("エラー: ") + Text;
  return QStringLiteral("エラー: %1 (%2)").arg(Message, Reason);
}

std::optional<TShownError> RunGuarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    const auto* error = dynamic_cast<const EError*>(&e);
    TShownError shown;
    shown.Message = QString::fromStdString(ErrorMessage(e));
    shown.Reason = error ? QString::fromStdString(error->Detail()) : QString();
    // Blocks until the presenter returns, so RunGuarded returns only once the box has closed.
    shown.Text = ShowException(e);
    return shown;
  } catch (...) {
    constexpr std::string_view kUnknown = "Unknown error";
    // Aggregate order is Message, Text, Reason: the fixed string as raised, as shown, and no
    // reason.
    return TShownError{
        QString::fromUtf8(kUnknown.data(), static_cast<qsizetype>(kUnknown.size())), ShowException(kUnknown), {}};
  }
  return std::nullopt;
}

}  // namespace numloto
