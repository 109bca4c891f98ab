/*
 * Strips the timestamp prefix from log lines so tests compare only messages; a line without it is
 * reported as a gtest failure.
 */
#include "support/log_messages.h"

#include <gtest/gtest.h>

namespace numloto::test {
namespace {

// "yyyy/mm/dd hh:mm:ss >"
bool HasTimestamp(std::string_view line) {
  // 'd' matches any ASCII digit, and every other character must match exactly.
  static constexpr std::string_view kShape = "dddd/dd/dd dd:dd:dd >";
  if (line.size() < kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == 'd' ? !digit : line[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

std::string LogMessage(std::string_view line) {
  if (!HasTimestamp(line)) {
    ADD_FAILURE() << "no timestamp: " << line;
    return std::string(line);
  }
  // 21 is kShape's length, so everything after ">" is kept, including a leading space.
  return std::string(line.substr(21));
}

std::vector<std::string> LogMessages(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const auto& l : lines) out.push_back(LogMessage(l));
  return out;
}

}  // namespace numloto::test
