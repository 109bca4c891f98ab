/*
 * Builds log lines stamped with the local time; AddLog stamps with the current time and appends to
 * a log target.
 */
#include "run/activity_log.h"

#include <cstdio>

namespace numloto {

std::string LogLine(std::string_view message, std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char stamp[96];
  // tm_year counts from 1900 and tm_mon from 0.
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d >", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line(stamp);
  line += message;
  return line;
}

void AddLog(std::string_view message, TLogTarget& lines) { lines.Append(LogLine(message, std::time(nullptr))); }

}  // namespace numloto
