#pragma once
// What makes a results site's root: the one rule the settings, the site
// dialog and the command's --site all apply.
#include <string>
#include <string_view>

namespace numloto {

// True for an http or https URL (the scheme in any case) with a host (a
// name, an IPv4 or a bracketed IPv6 address) and an optional port, followed
// by nothing or a path, as libcurl reads URLs. A user name or password, a
// query, a fragment, a blank, a control character or bytes that are no
// UTF-8 make no site URL.
bool IsSiteUrl(std::string_view url);

// The URL as a root: without its trailing "/"s.
std::string SiteRoot(std::string_view url);

// What the window's labels and the command say while no site is set.
inline constexpr const char* kNoSiteText = "サイトのURLが未設定です (設定 → サイトのURL...)";

// The site this build was made for (NUMLOTO_SITE) as a root, used while the
// user has set none; empty when the build names none, or nothing IsSiteUrl
// accepts.
std::string PresetSiteRoot();

}  // namespace numloto
