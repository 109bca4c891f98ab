#pragma once
// How a run ended, as the status panel says it and the gauge shows it.
#include <QString>
#include <string>

namespace numloto {

struct TAcquireOutcome;

struct TRunEnd {
  QString Status;       // the status panel's text
  bool Failed = false;  // the gauge shows the run as failed
};

// "取得完了: N ファイル" when every page came; "取得失敗: F / N ファイル" when
// data pages failed; "取得失敗: インデックスページ (<reason>)" when the
// index page did (`indexReason` as logged; no brackets when empty);
// "取得中止" when the user cancelled. Only the first is no failure.
TRunEnd AcquisitionEnd(const TAcquireOutcome& outcome, const std::string& indexReason);

}  // namespace numloto
