#pragma once
// The error types a run can raise. Messages are UTF-8 and are shown to the
// user as they stand (the error handler may append a full stop); a detail,
// when there is one, is the system's reason behind the message.
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace numloto {

class EError : public std::runtime_error {
 public:
  explicit EError(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}
  // The system's reason ("No space left on device"), or empty.
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

// "ファイル %s を作成できません": a file could not be created or written.
class EFCreateError : public EError {
 public:
  using EError::EError;
};

// "ファイル %s は開けません": a file could not be opened or read.
class EFOpenError : public EError {
 public:
  using EError::EError;
};

// "リストのインデックスが範囲を超えています (%d)": a line list read out of range.
class EListError : public EError {
 public:
  using EError::EError;
};

// A value outside the range a control or slot accepts.
class ERangeError : public EError {
 public:
  using EError::EError;
};

// A run stopped on request between two of its steps (the user asked it to
// stop); nothing was wrong with the data.
class EAbort : public EError {
 public:
  using EError::EError;
};

// A text that is no date ("Could not convert ..."), or a date out of range
// ("Overflow while converting ...").
class EVariantError : public EError {
 public:
  using EError::EError;
};

// Thrown with the file's full path, already formatted, and the reason
// for the error number `err` (by default errno as the call finds it; 0 for
// none) as the detail.
[[noreturn]] void RaiseCreateError(const std::string& path, int err = errno);
[[noreturn]] void RaiseOpenError(const std::string& path, int err = errno);

// The system's text for an error number, empty for 0.
std::string SystemErrorText(int err);

// What the user is told of an error: memory running out (std::bad_alloc)
// as "メモリが不足しています", any other error by its message.
std::string ErrorMessage(const std::exception& e);

// The text of the error box for a message: "." appended when its last byte
// sorts after "." (so a message ending in a Japanese character gets one),
// unless it already ends a sentence ("。", "．", "？", "！", "?").
std::string ErrorBoxText(std::string_view message);

}  // namespace numloto
