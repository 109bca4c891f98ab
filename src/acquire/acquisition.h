#pragma once
// The acquisition run: an index page and every page it links to, fetched
// into the download folder and logged step by step.
#include <string>

#include "acquire/page_fetch.h"
#include "run/activity_log.h"
#include "run/progress.h"
#include "text/line_list.h"

namespace numloto {

struct TAcquireContext {
  TPageBuffer& Buffer;
  TLineList& Lines;  // the index page's lines
  TLineList& Urls;   // data-page URLs found, duplicates kept
  TGaugeState& Gauge;
  TFetchProgressEvent OnProgress;
  std::string DatDir;  // ends in "/"
  TLogTarget& Log;
  TFetchTick OnTick = {};  // handed to every fetch; true cancels the run
};

// The part of `u` after its last "/" (all of `u` when it has none).
std::string UrlFileName(const std::string& u);
// The part of `u` up to and including its last "/" ("" when it has none).
std::string UrlBaseDir(const std::string& u);

// Fetches IndexUrl (UTF-8) and saves it in DatDir, collects the first
// href="..." of each of its lines as a URL beside it, then fetches and saves
// each of those in order. Only a real page is saved: a fetch that fails, is
// cut short, ends with a status outside 200-299, brings an empty body or
// reaches kMaxPageBytes is logged as "取得失敗: <reason>" and saves nothing,
// so an earlier copy stays; after such an index page the run ends. Links
// are CP932 bytes: fetched as found (FetchUrl encodes blanks), decoded for
// the log, and named on disk by Cp932ToFileName, so two links never share
// a file. A fetch that OnTick cancels is logged as failed with the reason
// "中止" and ends the run.
//
// The pages reach the disk together before the last log line (save_batch.h);
// when an error ends the run, every page logged as saved is in place first.
// Throws EFCreateError "ファイル %s を作成できません" when a page cannot be
// saved (a name that is empty, "." or ".." included); later pages are then
// not fetched. Errors of OnProgress or the gauge pass through.
void AcquirePages(TAcquireContext& ctx, const std::string& IndexUrl);

}  // namespace numloto
