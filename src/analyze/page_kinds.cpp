#include "analyze/page_kinds.h"

namespace numloto {

bool AnalyzePage(TAnalyzeContext&, const std::string&, bool IsFile, int, bool& Descend) {
  if (!IsFile) Descend = false;
  return false;
}

}  // namespace numloto
