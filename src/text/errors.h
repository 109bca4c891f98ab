#pragma once
// The error types a run can raise. Messages are UTF-8 and are shown to the
// user as they stand (the error handler may append a full stop).
#include <stdexcept>
#include <string>

namespace numloto {

class EError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

// A text that is no date ("Could not convert ..."), or a date out of range
// ("Overflow while converting ...").
class EVariantError : public EError {
 public:
  using EError::EError;
};

// Thrown with the file's full path, already formatted.
[[noreturn]] void RaiseCreateError(const std::string& path);
[[noreturn]] void RaiseOpenError(const std::string& path);

}  // namespace numloto
