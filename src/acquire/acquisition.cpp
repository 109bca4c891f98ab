#include "acquire/acquisition.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "text/cp932.h"
#include "text/format.h"

namespace numloto {

// A URL splits at its last "/" as a path does.
std::string UrlFileName(const std::string& u) { return ExtractFileName(u); }

std::string UrlBaseDir(const std::string& u) { return ExtractFilePath(u); }

namespace {

constexpr std::string_view kCancelled = "中止";

// The client's own words, after a plain reason where a user can act on one.
std::string FailureReason(const TFetchResult& result) {
  const char* plain = nullptr;
  switch (result.Failure) {
    case ffHost:
      plain = "ホストが見つかりません";
      break;
    case ffConnect:
      plain = "接続できません";
      break;
    case ffTimeout:
      plain = "応答がありません";
      break;
    case ffCertificate:
      plain = "証明書を確認できません";
      break;
    case ffCutShort:
      plain = "接続が切れました";
      break;
    case ffNone:
    case ffOther:
      return result.Error;
  }
  return Format("%s (%s)", plain, result.Error);
}

// True when a real page arrived: a final status of 200-299 and a whole,
// non-empty body. Otherwise `reason` says why, for the log, and the buffer
// is emptied (a page too large held up to 2 GiB).
bool FetchPage(TAcquireContext& ctx, TFetchSession& session, TFetchSession::TId id, std::string& reason) {
  TFetchResult result;
  const bool opened = session.Finish(id, ctx.Buffer, ctx.OnProgress, &result, ctx.OnTick);
  const bool answered = opened || result.Status != 0;
  if (result.Cancelled) {
    reason = kCancelled;
  } else if (answered && (result.Status < 200 || result.Status > 299)) {
    reason = Format("HTTP %d", result.Status);
  } else if (result.TooLarge) {
    reason = "ページが大きすぎます";
  } else if (!opened || !result.Error.empty()) {
    reason = FailureReason(result);
  } else if (ctx.Buffer.Size() == 0) {
    reason = "空のページ";
  } else {
    return true;
  }
  ctx.Buffer.Clear();
  return false;
}

void SetStatus(const TAcquireContext& ctx, const std::string& text) {
  if (ctx.OnStatus) ctx.OnStatus(text);
}

std::string_view TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// A found URL is the index's folder (UTF-8, from the window) followed by
// the link's CP932 bytes; only the link needs decoding.
std::string UrlForLog(const std::string& base, const std::string& url) {
  if (url.compare(0, base.size(), base) != 0) return Cp932ToUtf8(url);
  return base + Cp932ToUtf8(std::string_view(url).substr(base.size()));
}

void SavePage(TAcquireContext& ctx, const std::string& path) {
  ForceDirectories(ctx.DatDir);
  SaveFileBytes(path, ctx.Buffer.Data());
}

void PageFailed(const TAcquireContext& ctx, const std::string& url, const std::string& reason) {
  if (ctx.OnPageFailed) ctx.OnPageFailed(url, reason);
}

}  // namespace

TAcquireOutcome AcquirePages(TAcquireContext& ctx, const std::string& IndexUrl) {
  TAcquireOutcome outcome;
  TLogTarget& log = ctx.Log;
  std::string reason;
  TSaveBatch saves;
  // Declared after the batch, so that an error stops every fetch before
  // the batch puts the saved pages in place.
  TFetchSession session(ctx.Limits);

  ctx.Buffer.Clear();
  AddLog(Format("取得開始: %s", IndexUrl), log);
  if (!FetchPage(ctx, session, session.Start(IndexUrl), reason)) {
    AddLog(Format("取得失敗: %s", reason), log);
    PageFailed(ctx, IndexUrl, reason);
    outcome.IndexFailed = true;
    outcome.Cancelled = reason == kCancelled;
    if (!outcome.Cancelled) SetStatus(ctx, "取得失敗: インデックスページ");
    return outcome;
  }
  AddLog(Format("取得完了: %d バイト", ctx.Buffer.Size()), log);
  const std::string indexName = UrlFileName(IndexUrl);
  const std::string indexPath = ctx.DatDir + indexName;
  SavePage(ctx, indexPath);
  AddLog(Format("保存完了: %s", indexPath), log);

  ctx.Urls.Clear();
  AddLog(Format("URL抽出開始: %s", indexPath), log);
  ctx.Lines.SetText(ctx.Buffer.Data());
  const std::string base = UrlBaseDir(IndexUrl);
  const int lineCount = ctx.Lines.Count();
  ctx.Gauge.SetMaxValue(lineCount);
  for (int i = 0; i < lineCount; ++i) {
    ctx.Gauge.SetProgress(i);
    std::string_view s = TrimControls(ctx.Lines[i]);
    constexpr std::string_view kHref = "href=\"";
    auto at = s.find(kHref);
    if (at == std::string_view::npos) continue;
    s.remove_prefix(at + kHref.size());
    auto quote = s.find('"');
    if (quote == std::string_view::npos) continue;
    const std::string full = base + std::string(s.substr(0, quote));
    ctx.Urls.Add(full);
    AddLog(Format("発見: %s", UrlForLog(base, full)), log);
  }
  ctx.Gauge.SetMaxValue(0);
  AddLog("URL抽出完了", log);

  const int count = ctx.Urls.Count();
  outcome.Pages = count;
  AddLog(Format("データページ取得開始: 全%dファイル", count), log);
  std::vector<TFetchSession::TId> fetches;
  // The URL each name was last saved from in this run.
  std::map<std::string, std::string> savedFrom = {{indexName, IndexUrl}};
  int& failed = outcome.FailedPages;
  for (int n = 1; n <= count; ++n) {
    const std::string url = ctx.Urls[n - 1];
    const std::string logUrl = UrlForLog(base, url);
    ctx.Buffer.Clear();
    AddLog(Format("(%2d/%2d)取得開始: %s", n, count, logUrl), log);
    const int ahead = session.Multiplexed() ? kFetchAhead : 0;
    for (int k = static_cast<int>(fetches.size()); k < std::min(count, n + ahead); ++k)
      fetches.push_back(session.Start(ctx.Urls[k]));
    if (!FetchPage(ctx, session, fetches[static_cast<std::size_t>(n - 1)], reason)) {
      AddLog(Format("       取得失敗: %s", reason), log);
      PageFailed(ctx, logUrl, reason);
      ++failed;
      if (reason == kCancelled) {
        outcome.Cancelled = true;
        return outcome;
      }
      continue;
    }
    AddLog(Format("       取得完了: %d バイト", ctx.Buffer.Size()), log);
    const std::string name = Cp932ToFileName(UrlFileName(url));
    const std::string path = ctx.DatDir + name;
    SavePage(ctx, path);
    AddLog(Format("       保存完了: %s", path), log);
    auto [saved, first] = savedFrom.try_emplace(name, url);
    if (!first && saved->second != url) AddLog(Format("       同名のファイル: %s", name), log);
    saved->second = url;
  }
  session.StopAll();
  saves.Commit();
  AddLog("データページ取得完了", log);
  if (failed > 0) {
    const std::string summary = Format("取得失敗: %d / %d ファイル", failed, count);
    AddLog(summary, log);
    SetStatus(ctx, summary);
  }
  return outcome;
}

}  // namespace numloto
