#pragma once
// Fetch progress events and the gauge's rules, without any window.
#include <cstdint>
#include <functional>
#include <string>

namespace numloto {

enum TFetchProgressKind : std::uint8_t { pkStart = 0, pkRead = 1, pkDone = 2 };

// Total: the announced length (0 when none); Done: bytes so far.
using TFetchProgressEvent = std::function<void(std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind)>;

// Sets the status text (UTF-8) of a run's outcome.
using TStatusTextEvent = std::function<void(const std::string& Text)>;

// The status text ShowProgress sets for an event.
std::string ProgressStatusText(std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind);

// A bar gauge: minimum 0, maximum 100 and position 0 at start. Setting the
// maximum below the position lowers the position; the position is clamped
// into 0..maximum. `OnRepaint` runs when the maximum or the whole-number
// percentage changes.
class TGaugeState {
 public:
  int MaxValue() const { return max_; }
  int Progress() const { return pos_; }
  // Whole part of Progress * 100 / MaxValue, 0 when MaxValue is 0.
  int PercentDone() const;

  // Throws ERangeError "1 から 2147483647 の間の値でなければなりません" when
  // value is negative.
  void SetMaxValue(int value);
  void SetProgress(int value);

  std::function<void()> OnRepaint;

 private:
  void Changed(int oldPercent, bool maxChanged);
  int max_ = 100;
  int pos_ = 0;
};

}  // namespace numloto
