#include "text/errors.h"

#include "text/format.h"

namespace numloto {

void RaiseCreateError(const std::string& path) {
  throw EFCreateError(Format("ファイル %s を作成できません", path));
}

void RaiseOpenError(const std::string& path) {
  throw EFOpenError(Format("ファイル %s は開けません", path));
}

}  // namespace numloto
