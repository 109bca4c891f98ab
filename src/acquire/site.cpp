/*
 * Builds the two results index URLs by appending a fixed path to the given root.
 */
#include "acquire/site.h"

namespace numloto {

std::string NumbersIndexUrl(std::string_view root) { return std::string(root) + "/numbers/numtop01.html"; }
std::string LotoIndexUrl(std::string_view root) { return std::string(root) + "/miniloto/lototop01.html"; }

}  // namespace numloto
