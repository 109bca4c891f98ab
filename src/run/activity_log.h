#pragma once
// Timestamped log lines: "yyyy/mm/dd hh:mm:ss >message" in local time.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace numloto {

// Where a run's log lines go (a log box in the window, a list in tests).
class TLogTarget {
 public:
  virtual ~TLogTarget() = default;
  // Adds one UTF-8 line after the last one and brings it into view.
  virtual void Append(const std::string& line) = 0;
  virtual void Clear() = 0;
};

// A log target that only keeps its lines.
class TLogLines : public TLogTarget {
 public:
  void Append(const std::string& line) override { lines.push_back(line); }
  void Clear() override { lines.clear(); }
  std::vector<std::string> lines;
};

std::string LogLine(std::string_view message, std::time_t when);

// Appends LogLine(message, now) to `lines`.
void AddLog(std::string_view message, TLogTarget& lines);

}  // namespace numloto
