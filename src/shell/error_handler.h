#pragma once
// The application-wide error handler. Every slot catches at its edge and
// hands the error here; nothing crosses Qt's frames.
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

class QWidget;

namespace numloto {

// The text shown: the message, with "." appended when its last character
// sorts after "." (so a message ending in a Japanese character gets one)
// and does not already end a sentence ("。" and the like): ErrorBoxText.
QString ErrorMessageText(std::string_view utf8Message);

// Shows title (the application's name) and text, with the system's reason
// behind the error as detail (empty when there is none). The default
// presenter is a modal critical message box with one OK button, the detail
// as its detailed text.
using TErrorPresenter = std::function<void(const QString& title, const QString& text, const QString& detail)>;

// Replaces the presenter (tests install one that records); returns the old.
TErrorPresenter SetErrorPresenter(TErrorPresenter presenter);

// Each returns the text shown, once the presenter has returned. Memory
// running out (std::bad_alloc) is shown as "メモリが不足しています".
QString ShowException(const std::exception& e);
QString ShowException(std::string_view utf8Message, std::string_view utf8Detail = {});

// An error as it was shown.
struct TShownError {
  QString Message;  // as raised
  QString Text;     // as the box showed it (ErrorMessageText)
  QString Reason;   // the system's reason behind it, or empty

  // The line that keeps the error in view once its box is gone: "エラー: "
  // and the box's text, or, with a reason, "エラー: <message> (<reason>)".
  QString Line() const;
};

// Runs `body`, handing any error to ShowException. Returns the error shown,
// or nothing when `body` returned normally.
std::optional<TShownError> RunGuarded(const std::function<void()>& body);

}  // namespace numloto
