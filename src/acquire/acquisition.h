#pragma once
// The acquisition run: an index page and every page it links to, fetched
// into the download folder and logged step by step.
#include <functional>
#include <string>
#include <string_view>

#include "acquire/page_fetch.h"
#include "run/activity_log.h"
#include "run/progress.h"
#include "text/line_list.h"

namespace numloto {

// A page that could not be fetched (the index page too): its URL (UTF-8,
// as logged) and the reason logged after "取得失敗: ".
using TPageFailedEvent = std::function<void(const std::string& url, const std::string& reason)>;

// How a run ended, as a value: callers never read it from the log.
struct TAcquireOutcome {
  int Pages = 0;             // data pages found on the index page
  int FailedPages = 0;       // of those, pages not fetched (a cancelled one included)
  bool IndexFailed = false;  // the index page could not be fetched: nothing else was
  bool Cancelled = false;    // OnTick cancelled the run

  // Whether every page the run was to fetch was fetched.
  bool Complete() const { return !IndexFailed && FailedPages == 0 && !Cancelled; }
};

struct TAcquireContext {
  TPageBuffer& Buffer;
  TLineList& Lines;  // the index page's lines
  TLineList& Urls;   // data-page URLs found, duplicates kept
  TGaugeState& Gauge;
  TFetchProgressEvent OnProgress;
  std::string DatDir;  // ends in "/"
  TLogTarget& Log;
  TFetchTick OnTick = {};          // handed to every fetch; true cancels the run
  TStatusTextEvent OnStatus = {};  // the run's outcome, when pages failed
  TFetchLimits Limits = {};        // for a session of the run's own
  TPageFailedEvent OnPageFailed = {};
  // The session to fetch on, kept by the caller from run to run (its
  // connection with it); null: one of the run's own, with Limits.
  TFetchSession* Session = nullptr;
  // The validators file (validators.h); empty: every page asked in full.
  std::string ValidatorsFile = {};
};

// The part of `u` after its last "/" (all of `u` when it has none).
std::string UrlFileName(const std::string& u);
// The part of `u` up to and including its last "/" ("" when it has none).
std::string UrlBaseDir(const std::string& u);

// The link a line of an index page holds: with the characters of code 32
// or less gone from both ends of the line, the text after its first
// href=" (in this case exactly) up to the next '"'. False when the line has
// no href=", or no '"' after it.
bool FindLink(std::string_view line, std::string_view& link);

// Fetches IndexUrl (UTF-8) and saves it in DatDir, collects the first
// href="..." of each of its lines as a URL beside it, then fetches and saves
// each of those in order, all on one TFetchSession. Over HTTP/2 the pages
// after the one whose turn it is travel meanwhile, up to kMaxStreams in
// flight; each page is still logged, shown (OnProgress) and saved only when
// its turn comes, so the log reads as if they came one by one.
//
// With a ValidatorsFile, a page whose validators it holds, and whose copy
// in DatDir is still the one saved then (same size and hash), is asked for
// on that condition; a 304 keeps the copy and is logged as "取得完了: %d
// バイト (更新なし)" (the copy's size) and "保存完了: %s", as is a page that
// came again with the same bytes. Each page saved with an ETag or a
// Last-Modified gets its entry, written with the run's pages.
//
// Only a real page is saved: a fetch that fails, is cut short, ends with a
// status other than 200 (but a 304 to its condition), brings an empty body
// or reaches kMaxPageBytes is logged as "取得失敗: <reason>" and saves
// nothing, so an earlier copy stays; after such an index page the run ends
// and OnStatus gets "取得失敗: インデックスページ". When data pages failed,
// the last line "取得失敗: %d / %d ファイル" (failed / all) goes to OnStatus
// too. The reasons of the common client failures are in Japanese, libcurl's
// own words after them in brackets. Links are CP932 bytes: fetched as found
// (FetchUrl encodes blanks), decoded for the log, and named on disk by
// Cp932ToFileName after the last part of their URL; a page saved under a
// name that another URL of the run was saved under is logged with "同名の
// ファイル: <name>". A fetch that OnTick cancels is logged as failed with
// the reason "中止", stops every fetch in flight and ends the run.
//
// The pages reach the disk together before the last log line (save_batch.h);
// when an error ends the run, every page logged as saved is in place first.
// Throws EFCreateError "ファイル %s を作成できません" when a page cannot be
// saved (a name that is empty, "." or ".." or holds a control character
// included); no later page is then saved, and every fetch in flight is
// stopped. Errors of OnProgress, OnStatus or the gauge pass through. Each
// page that fails is also handed to OnPageFailed when its turn comes; the
// outcome is returned.
TAcquireOutcome AcquirePages(TAcquireContext& ctx, const std::string& IndexUrl);

}  // namespace numloto
