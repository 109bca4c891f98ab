#pragma once
// printf-style messages: "%s" a string, "%d" a number, "%%" a percent sign,
// with an optional width ("%2d", "%10s") that right-aligns with blanks
// counting CP932 bytes and never cuts. Format and arguments are UTF-8.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace numloto {

using TFormatArg = std::variant<std::string_view, std::int64_t>;

std::string FormatArgs(std::string_view format, std::initializer_list<TFormatArg> args);

namespace detail {
inline TFormatArg ToFormatArg(std::string_view s) { return s; }
inline TFormatArg ToFormatArg(const std::string& s) { return std::string_view(s); }
inline TFormatArg ToFormatArg(const char* s) { return std::string_view(s); }
template <typename T>
requires std::is_integral_v<T> TFormatArg ToFormatArg(T n) { return static_cast<std::int64_t>(n); }
}  // namespace detail

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatArgs(format, {detail::ToFormatArg(args)...});
}

}  // namespace numloto
