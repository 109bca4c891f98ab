/*
 * Expands printf-style messages: bytes other than a percent sign are copied as they are, "%%"
 * gives one percent sign, and each "%s" or "%d" takes the next argument in turn, checked against
 * the type it holds, and is right-aligned with blanks to its optional width.
 */
#include "text/format.h"

#include <stdexcept>

#include "text/cp932.h"

namespace numloto {

std::string FormatArgs(std::string_view format, std::initializer_list<TFormatArg> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t width = 0;
    std::size_t j = i + 1;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9')
      width = width * 10 + static_cast<std::size_t>(format[j++] - '0');
    // A lone percent sign at the end, or any letter but s or d after the digits ("%x", "%5"),
    // throws.
    if (j >= format.size() || (format[j] != 's' && format[j] != 'd'))
      throw std::invalid_argument("bad format: " + std::string(format));
    if (next == args.end()) throw std::invalid_argument("too few arguments for: " + std::string(format));
    std::string value;
    if (format[j] == 's') {
      const auto* s = std::get_if<std::string_view>(&*next);
      if (!s) throw std::invalid_argument("%s needs a string: " + std::string(format));
      value = *s;
    } else {
      const auto* n = std::get_if<std::int64_t>(&*next);
      if (!n) throw std::invalid_argument("%d needs a number: " + std::string(format));
      value = std::to_string(*n);
    }
    ++next;
    // Width is counted by Cp932Width, not in UTF-8 bytes: "%3d" with 7 gives "  7"; a value at or
    // past the width is appended whole.
    std::size_t w = Cp932Width(value);
    if (w < width) out.append(width - w, ' ');
    out += value;
    i = j;
  }
  return out;
}

}  // namespace numloto
