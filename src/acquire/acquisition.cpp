#include "acquire/acquisition.h"

#include <string_view>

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

// True when a real page arrived: a final status of 200-299 and a whole,
// non-empty body. Otherwise `reason` says why, for the log, and the buffer
// is emptied (a page too large held up to 2 GiB).
bool FetchPage(TAcquireContext& ctx, const std::string& url, std::string& reason) {
  TFetchResult result;
  const bool opened = FetchUrl(ctx.Buffer, url, ctx.OnProgress, &result, ctx.OnTick);
  const bool answered = opened || result.Status != 0;
  if (result.Cancelled) {
    reason = kCancelled;
  } else if (answered && (result.Status < 200 || result.Status > 299)) {
    reason = Format("HTTP %d", result.Status);
  } else if (result.TooLarge) {
    reason = "ページが大きすぎます";
  } else if (!opened || !result.Error.empty()) {
    reason = result.Error;
  } else if (ctx.Buffer.Size() == 0) {
    reason = "空のページ";
  } else {
    return true;
  }
  ctx.Buffer.Clear();
  return false;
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

}  // namespace

void AcquirePages(TAcquireContext& ctx, const std::string& IndexUrl) {
  TLogTarget& log = ctx.Log;
  std::string reason;
  TSaveBatch saves;

  ctx.Buffer.Clear();
  AddLog(Format("取得開始: %s", IndexUrl), log);
  if (!FetchPage(ctx, IndexUrl, reason)) {
    AddLog(Format("取得失敗: %s", reason), log);
    return;
  }
  AddLog(Format("取得完了: %d バイト", ctx.Buffer.Size()), log);
  const std::string indexPath = ctx.DatDir + UrlFileName(IndexUrl);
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
  AddLog(Format("データページ取得開始: 全%dファイル", count), log);
  for (int n = 1; n <= count; ++n) {
    const std::string url = ctx.Urls[n - 1];
    ctx.Buffer.Clear();
    AddLog(Format("(%2d/%2d)取得開始: %s", n, count, UrlForLog(base, url)), log);
    if (!FetchPage(ctx, url, reason)) {
      AddLog(Format("       取得失敗: %s", reason), log);
      if (reason == kCancelled) return;
      continue;
    }
    AddLog(Format("       取得完了: %d バイト", ctx.Buffer.Size()), log);
    const std::string path = ctx.DatDir + Cp932ToFileName(UrlFileName(url));
    SavePage(ctx, path);
    AddLog(Format("       保存完了: %s", path), log);
  }
  saves.Commit();
  AddLog("データページ取得完了", log);
}

}  // namespace numloto
