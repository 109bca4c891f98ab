/*
 * Turns fetch progress events into status text and models a bar gauge. The gauge clamps its
 * position into 0..maximum and calls OnRepaint only when the maximum or the whole percentage
 * changes.
 */
#include "run/progress.h"

#include <algorithm>
#include <climits>

#include "text/errors.h"
#include "text/format.h"

namespace numloto {

std::string ProgressStatusText(std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind) {
  switch (Kind) {
    case pkStart:
      // Total 0 means the length was never announced.
      return Total == 0 ? std::string("サイズ不明") : Format("%dバイト/%dバイト", Done, Total);
    case pkRead:
      return Total == 0 ? Format("%dバイト/サイズ不明", Done) : Format("%dバイト/%dバイト", Done, Total);
    case pkDone:
      break;
  }
  return std::string();
}

int TGaugeState::PercentDone() const {
  if (max_ == 0) return 0;
  // The 64-bit product avoids overflow: position 30000000 with maximum 40000000 gives 3000000000,
  // which does not fit in an int, and the result is 75.
  return static_cast<int>(static_cast<std::int64_t>(pos_) * 100 / max_);
}

void TGaugeState::SetMaxValue(int value) {
  // 0 is accepted; PercentDone then stays 0.
  if (value < 0) throw ERangeError(Format("%d から %d の間の値でなければなりません", 1, INT_MAX));
  if (value == max_) return;
  int old = PercentDone();
  max_ = value;
  pos_ = std::min(pos_, max_);
  Changed(old, true);
}

void TGaugeState::SetProgress(int value) {
  value = std::clamp(value, 0, max_);
  if (value == pos_) return;
  int old = PercentDone();
  pos_ = value;
  Changed(old, false);
}

void TGaugeState::Changed(int oldPercent, bool maxChanged) {
  // Changing the maximum always repaints, e.g. maximum 100 to 200 at position 0, where the
  // percentage stays 0.
  if ((maxChanged || PercentDone() != oldPercent) && OnRepaint) OnRepaint();
}

}  // namespace numloto
