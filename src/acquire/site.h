#pragma once
// The results site: its root, and the two index pages the acquisitions
// start from, fixed paths under it.
#include <string>
#include <string_view>

namespace numloto {

// The build's root (NUMLOTO_SITE), without a trailing "/".
std::string DefaultSiteRoot();

// True for an http or https URL (the scheme in any case) with a host (a
// name, an IPv4 or a bracketed IPv6 address) and an optional port, followed
// by nothing or a path, as libcurl reads URLs. A user name or password, a
// query, a fragment, a blank or a control character make no site URL.
bool IsSiteUrl(std::string_view url);

// The URL as a root: without its trailing "/"s.
std::string SiteRoot(std::string_view url);

// root + "/numbers/numtop01.html" and root + "/miniloto/lototop01.html".
std::string NumbersIndexUrl(std::string_view root);
std::string LotoIndexUrl(std::string_view root);

}  // namespace numloto
