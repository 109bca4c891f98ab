#pragma once
// Log lines as the tests compare them: the message alone, without the
// "yyyy/mm/dd hh:mm:ss >" that every line starts with.
#include <string>
#include <string_view>
#include <vector>

namespace numloto::test {

// The message of one log line; a line without the timestamp is a test
// failure and comes back whole.
std::string LogMessage(std::string_view line);

std::vector<std::string> LogMessages(const std::vector<std::string>& lines);

}  // namespace numloto::test
