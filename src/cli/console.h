#pragma once
// What the command says while it works, all on one descriptor (stderr): the
// runs' log lines as the window's log boxes hold them, one per line as they
// come, the error that ended a run, and on a terminal a one-line progress
// bar for the page being fetched. Every text is written as VisibleText
// makes it: a page's links reach the log, and the terminal must not take
// them for commands.
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "run/activity_log.h"
#include "run/progress.h"

namespace numloto {

class TConsole final : public TLogTarget {
 public:
  // `quiet`: no log lines, only errors and the pages not fetched (PageFailed).
  // `bar`: draw the progress bar (the caller decides: a terminal, and
  // neither quiet nor asked not to).
  TConsole(int fd, bool quiet, bool bar);
  ~TConsole() override;
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  // A log line; the bar, when drawn, is cleared first and drawn again later.
  void Append(const std::string& line) override;
  // The log is a stream: nothing once written is taken back.
  void Clear() override {}

  // A message that is always written, each of its lines on a line of its
  // own.
  void Error(std::initializer_list<std::string_view> lines);
  void Error(std::string_view text) { Error({text}); }

  // A fetch's progress: the bar shows the page last logged as started, its
  // byte count as the window's status text says it, and `percent`.
  void Progress(std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind, int percent);
  // Draws the bar if it changed or was cleared and the last draw is at
  // least 100 ms old, so it is drawn at most ten times a second.
  void Tick();
  // Clears the bar for good (the run is over).
  void EndProgress();

  // A page that could not be fetched. Quiet, it is written as one log line
  // naming the page, "取得失敗: <reason>: <url>", so that a journal of quiet
  // runs says which page failed; otherwise the run's own lines say it.
  void PageFailed(const std::string& url, const std::string& reason);

  // What the last Error (its lines joined by "\n") or PageFailed (as its
  // quiet line names the page, without the time stamp) said, as written: a
  // failed run's reason.
  const std::string& LastFailure() const { return lastFailure_; }

 private:
  void Write(std::string_view bytes);
  // A line, with the bar cleared first.
  void WriteLine(const std::string& line);
  void EraseBar();
  std::string BarLine() const;

  int fd_;
  bool quiet_;
  bool bar_;
  std::string page_;  // "( 3/ 8) num0002.html", from the last "取得開始"
  std::string status_;
  std::string lastFailure_;
  int percent_ = 0;
  bool fetching_ = false;  // between a fetch's start and its end
  bool shown_ = false;     // the bar is on the screen
  bool dirty_ = false;     // the bar differs from what is shown
  std::chrono::steady_clock::time_point lastDraw_{};
};

// Columns a UTF-8 text takes on a terminal: two for East Asian wide and
// full-width characters, one for others.
std::size_t TextWidth(std::string_view utf8);

// `text` (UTF-8) as it may go to a terminal: each C0 or C1 control
// character, DEL, and each byte that is no part of a well-formed UTF-8
// character written as "\x" and two hex digits ("\x1b"), so that text from
// a site can neither move the cursor nor send the terminal a sequence.
std::string VisibleText(std::string_view text);

}  // namespace numloto
