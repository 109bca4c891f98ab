#pragma once
// Pages for the tests: lines are written here in UTF-8 and held as CP932
// bytes, as the runs see them.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/log_messages.h"
#include "text/cp932.h"
#include "text/line_list.h"

namespace numloto::test {

inline std::string Sj(std::string_view utf8) { return Utf8ToCp932(utf8); }

inline TLineList Page(std::initializer_list<std::string_view> utf8Lines) {
  TLineList lines;
  for (auto l : utf8Lines) lines.Add(Sj(l));
  return lines;
}

// A cleaned page file's bytes: CP932 lines, each ended by CR LF.
inline std::string PageText(std::initializer_list<std::string_view> utf8Lines) { return Page(utf8Lines).Text(); }

}  // namespace numloto::test
