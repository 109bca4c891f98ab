#include "prepare/page_cleaning.h"

namespace numloto {

bool PreparePage(TPrepareContext&, const std::string&, bool IsFile, int, bool& Descend) {
  if (!IsFile) Descend = false;
  return false;
}

}  // namespace numloto
