#include "settings/site_url.h"

#include <curl/curl.h>

#include <new>

#include "text/ascii.h"
#include "text/cp932.h"
#include "text/scope_exit.h"

namespace numloto {

bool IsSiteUrl(std::string_view url) {
  // libcurl takes a blank or a control character in a path as part of it;
  // a root is typed by hand, so such a byte is a typing error.
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  // The root is shown to the user and stored as a JSON text: both need UTF-8.
  if (!IsUtf8(url)) return false;
  const std::size_t authority = StartsWithNoCase(url, "http://") ? 7 : StartsWithNoCase(url, "https://") ? 8 : 0;
  // libcurl would take "http:///x" for the host "x".
  if (authority == 0 || url.size() == authority || url[authority] == '/') return false;
  CURLU* parsed = curl_url();
  if (!parsed) throw std::bad_alloc();
  const TScopeExit cleanup([parsed] { curl_url_cleanup(parsed); });
  if (curl_url_set(parsed, CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return false;
  const auto has = [parsed](CURLUPart part) {
    char* text = nullptr;
    const bool present = curl_url_get(parsed, part, &text, 0) == CURLUE_OK && text && *text;
    curl_free(text);
    return present;
  };
  // A user name or password would be stored and shown in the clear; a query
  // or fragment would end up inside the index URLs.
  return has(CURLUPART_HOST) && !has(CURLUPART_USER) && !has(CURLUPART_PASSWORD) && !has(CURLUPART_QUERY) &&
         !has(CURLUPART_FRAGMENT) && url.find_first_of("?#@") == std::string_view::npos;
}

std::string SiteRoot(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

std::string PresetSiteRoot() {
  const std::string_view preset = NUMLOTO_SITE;  // NOLINT(readability-redundant-string-init): "" unless preset
  return IsSiteUrl(preset) ? SiteRoot(preset) : std::string();
}

}  // namespace numloto
