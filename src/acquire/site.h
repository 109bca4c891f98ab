#pragma once
// The two index pages the acquisitions start from: fixed paths under the
// results site's root (settings/site_url.h).
#include <string>
#include <string_view>

namespace numloto {

// root + "/numbers/numtop01.html" and root + "/miniloto/lototop01.html".
std::string NumbersIndexUrl(std::string_view root);
std::string LotoIndexUrl(std::string_view root);

}  // namespace numloto
