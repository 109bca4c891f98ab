#include "text/errors.h"

#include <cstring>

#include "text/format.h"

namespace numloto {

std::string SystemErrorText(int err) {
  if (err == 0) return {};
  char buffer[256];
  // The GNU form: returns the text, which may or may not be in `buffer`.
  return strerror_r(err, buffer, sizeof buffer);
}

void RaiseCreateError(const std::string& path, int err) {
  throw EFCreateError(Format("ファイル %s を作成できません", path), SystemErrorText(err));
}

void RaiseOpenError(const std::string& path, int err) {
  throw EFOpenError(Format("ファイル %s は開けません", path), SystemErrorText(err));
}

}  // namespace numloto
