#include "acquire/site.h"

#include "text/ascii.h"

namespace numloto {

std::string DefaultSiteRoot() { return SiteRoot(NUMLOTO_SITE); }

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHostChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Letters, digits, "-", "." and "_"; bytes of 0x80 and more stand for an
  // international name.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' || c == '_' ||
         u >= 0x80;
}

bool IsPort(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return std::stoi(std::string(s)) <= 65535;
}

// host[:port], host a name or [IPv6].
bool IsHostAndPort(std::string_view s) {
  std::string_view port;
  if (!s.empty() && s.front() == '[') {
    const auto close = s.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : s.substr(1, close - 1))
      if (!IsDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F') && c != ':' && c != '.') return false;
    const std::string_view rest = s.substr(close + 1);
    if (rest.empty()) return true;
    return rest.front() == ':' && IsPort(rest.substr(1));
  }
  const auto colon = s.rfind(':');
  const std::string_view host = s.substr(0, colon);
  if (colon != std::string_view::npos && !IsPort(s.substr(colon + 1))) return false;
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host)
    if (!IsHostChar(c)) return false;
  return true;
}

}  // namespace

bool IsSiteUrl(std::string_view url) {
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  std::string_view authority;
  if (StartsWithNoCase(url, "http://")) {
    authority = url.substr(7);
  } else if (StartsWithNoCase(url, "https://")) {
    authority = url.substr(8);
  } else {
    return false;
  }
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  return IsHostAndPort(authority);
}

std::string SiteRoot(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

std::string NumbersIndexUrl(std::string_view root) { return std::string(root) + "/numbers/numtop01.html"; }
std::string LotoIndexUrl(std::string_view root) { return std::string(root) + "/miniloto/lototop01.html"; }

}  // namespace numloto
