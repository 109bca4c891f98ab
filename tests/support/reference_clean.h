#pragma once
// The cleaning of a page done the plain way, that CleanPage is held to by
// the unit tests and the fuzz target alike.
#include <string>
#include <string_view>

#include "regex/reg_exp.h"
#include "text/line_list.h"

namespace numloto::test {

inline constexpr const char* kTagPattern = "<!--(.|\n)*?-->|<[^>]*>";

// Each pattern globally replaced by the engine over the list's text, which
// is then set again (split and joined).
inline std::string ReferenceClean(std::string_view page, bool ignoreCase) {
  TRegExp re;
  re.SetGlobal(true);
  re.SetIgnoreCase(ignoreCase);
  TLineList lines;
  lines.SetText(page);
  auto step = [&](const char* pattern, std::string_view replacement) {
    re.SetPattern(pattern);
    lines.SetText(re.ReplaceBytes(lines.Text(), replacement));
  };
  step(kTagPattern, " ");
  step("^\\s*", "");
  step("\\s*$", "");
  step("\\s*(\r\n)+\\s*", "\r\n");
  return lines.Text();
}

}  // namespace numloto::test
