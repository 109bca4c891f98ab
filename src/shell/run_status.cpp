/*
 * Maps an acquisition outcome to the status panel's text and the gauge's failed flag.
 */
#include "shell/run_status.h"

#include "acquire/acquisition.h"

namespace numloto {

TRunEnd AcquisitionEnd(const TAcquireOutcome& outcome, const std::string& indexReason) {
  // Checked first, so a cancelled run reads as cancelled even when its index page or data pages
  // also failed.
  if (outcome.Cancelled) return {QStringLiteral("取得中止"), true};
  if (outcome.IndexFailed) {
    QString status = QStringLiteral("取得失敗: インデックスページ");
    if (!indexReason.empty()) status += QStringLiteral(" (%1)").arg(QString::fromStdString(indexReason));
    return {status, true};
  }
  if (outcome.FailedPages > 0)
    return {QStringLiteral("取得失敗: %1 / %2 ファイル").arg(outcome.FailedPages).arg(outcome.Pages), true};
  return {QStringLiteral("取得完了: %1 ファイル").arg(outcome.Pages), false};
}

}  // namespace numloto
