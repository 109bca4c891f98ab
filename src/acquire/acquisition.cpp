#include "acquire/acquisition.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "acquire/validators.h"
#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "text/cp932.h"
#include "text/errors.h"
#include "text/format.h"
#include "text/scope_exit.h"

namespace numloto {

// A URL splits at its last "/" as a path does.
std::string UrlFileName(const std::string& u) { return ExtractFileName(u); }

std::string UrlBaseDir(const std::string& u) { return ExtractFilePath(u); }

bool FindLink(std::string_view line, std::string_view& link) {
  while (!line.empty() && static_cast<unsigned char>(line.front()) <= 32) line.remove_prefix(1);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
  constexpr std::string_view kHref = "href=\"";
  const auto at = line.find(kHref);
  if (at == std::string_view::npos) return false;
  line.remove_prefix(at + kHref.size());
  const auto quote = line.find('"');
  if (quote == std::string_view::npos) return false;
  link = line.substr(0, quote);
  return true;
}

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
    case ffIncomplete:
      plain = "ページが途中で切れています";
      break;
    case ffBadCoding:
      plain = "圧縮されたページを展開できません";
      break;
    case ffInsecureRedirect:
      plain = "安全でないリダイレクト";
      break;
    case ffHeadersTooLarge:
      plain = "ヘッダーが大きすぎます";
      break;
    case ffNone:
    case ffOther:
      return result.Error;
  }
  return result.Error.empty() ? std::string(plain) : Format("%s (%s)", plain, result.Error);
}

// A page asked for, and what is known of the copy saved before.
struct TPageRequest {
  TFetchSession::TId Id = 0;
  std::string Path;       // where the page is saved
  bool Verified = false;  // the copy there is the one its validators were given with
  TPageValidators Saved;  // when Verified: those validators, the copy's size and hash
  std::string SavedBytes;
};

// The regular file at `path`, when it can be read.
std::optional<std::string> SavedCopy(const std::string& path) {
  try {
    return LoadFileBytes(path);
  } catch (const EFOpenError&) {
    return std::nullopt;
  }
}

// Starts the fetch of `url`, on the condition of its validators when the
// copy at `path` is still the one they were given with. With `keep`, the
// bytes of that copy are kept: the index page's links are read from them
// when the site answers that it has not changed.
TPageRequest StartPage(TFetchSession& session, const TValidatorStore* validators, const std::string& url,
                       const std::string& path, bool keep) {
  TPageRequest request;
  request.Path = path;
  TFetchConditions conditions;
  if (const TPageValidators* v = validators ? validators->Find(url) : nullptr) {
    std::optional<std::string> copy = SavedCopy(path);
    if (copy && copy->size() == v->Size && PageHash(*copy) == v->Hash) {
      request.Verified = true;
      request.Saved = *v;
      conditions = {v->ETag, v->LastModified};
      if (keep) request.SavedBytes = std::move(*copy);
    }
  }
  request.Id = session.Start(url, conditions);
  return request;
}

enum TPageAnswer : std::uint8_t { paPage, paNotModified, paFailed };

// paPage when a real page arrived: a final status of 200 and a whole,
// non-empty body; paNotModified for a 304 to its condition. Otherwise
// `reason` says why, for the log, and the buffer is emptied (a page too
// large held up to 2 GiB).
TPageAnswer FetchPage(TAcquireContext& ctx, TFetchSession& session, const TPageRequest& request, TFetchResult& result,
                      std::string& reason) {
  const bool opened = session.Finish(request.Id, ctx.Buffer, ctx.OnProgress, &result, ctx.OnTick);
  const bool answered = opened || result.Status != 0;
  if (result.Cancelled) {
    reason = kCancelled;
  } else if (answered && result.Status == 304 && request.Verified && result.Error.empty()) {
    ctx.Buffer.Clear();
    return paNotModified;
  } else if (answered && result.Status != 200) {
    reason = Format("HTTP %d", result.Status);
  } else if (result.TooLarge) {
    reason = "ページが大きすぎます";
  } else if (!opened || !result.Error.empty()) {
    reason = FailureReason(result);
  } else if (ctx.Buffer.Size() == 0) {
    reason = "空のページ";
  } else {
    return paPage;
  }
  ctx.Buffer.Clear();
  return paFailed;
}

// Whether the page just fetched is the one saved at the request's path.
bool SameAsSaved(const TPageRequest& request, std::string_view page) {
  if (request.Verified) return page.size() == request.Saved.Size && PageHash(page) == request.Saved.Hash;
  std::error_code ec;
  if (std::filesystem::file_size(request.Path, ec) != page.size() || ec) return false;
  const std::optional<std::string> copy = SavedCopy(request.Path);
  return copy && *copy == page;
}

// What a page brought: "取得完了" with its size, noting a page that is the
// one saved already (its size then the saved copy's).
std::string FetchedLine(TPageAnswer answer, const TPageRequest& request, std::string_view page) {
  if (answer == paNotModified) return Format("取得完了: %d バイト (更新なし)", request.Saved.Size);
  if (SameAsSaved(request, page)) return Format("取得完了: %d バイト (更新なし)", page.size());
  return Format("取得完了: %d バイト", page.size());
}

void Remember(TValidatorStore* validators, const std::string& url, const TFetchResult& result, std::string_view page) {
  if (validators) validators->Set(url, {result.ETag, result.LastModified, page.size(), PageHash(page)});
}

void SetStatus(const TAcquireContext& ctx, const std::string& text) {
  if (ctx.OnStatus) ctx.OnStatus(text);
}

// A found URL is the index's folder (UTF-8, from the window) followed by
// the link's CP932 bytes; only the link needs decoding.
std::string UrlForLog(const std::string& base, const std::string& url) {
  if (url.compare(0, base.size(), base) != 0) return Cp932ToUtf8(url);
  return base + Cp932ToUtf8(std::string_view(url).substr(base.size()));
}

// A name a terminal listing the folder would obey. C0 and DEL are all
// there can be: Cp932ToFileName writes every byte CP932 cannot decode, the
// C1 range included, as an escape.
bool HasControlCharacter(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

void SavePage(TAcquireContext& ctx, const std::string& path) {
  if (HasControlCharacter(ExtractFileName(path)))
    throw EFCreateError(Format("ファイル %s を作成できません", path), "the name holds a control character");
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
  TFetchResult result;
  TSaveBatch saves;
  // Written with the pages, before the batch puts them in place, however
  // the run ends; a file that cannot be written only costs full requests.
  TValidatorStore store;
  if (!ctx.ValidatorsFile.empty()) store.Load(ctx.ValidatorsFile);
  TValidatorStore* validators = ctx.ValidatorsFile.empty() ? nullptr : &store;
  bool validatorsSaved = false;
  auto saveValidators = [&] {
    if (!validators || std::exchange(validatorsSaved, true)) return;
    try {
      store.Save();
    } catch (const EError&) {
    }
  };
  const TScopeExit savedAtLast(saveValidators);
  // Declared after the batch, so that an error stops every fetch before
  // the batch puts the saved pages in place.
  std::optional<TFetchSession> own;
  TFetchSession& session = ctx.Session ? *ctx.Session : own.emplace(ctx.Limits);
  const TScopeExit stop([&session] { session.StopAll(); });

  ctx.Buffer.Clear();
  AddLog(Format("取得開始: %s", IndexUrl), log);
  const std::string indexName = UrlFileName(IndexUrl);
  const std::string indexPath = ctx.DatDir + indexName;
  const TPageRequest index = StartPage(session, validators, IndexUrl, indexPath, /*keep=*/true);
  const TPageAnswer indexAnswer = FetchPage(ctx, session, index, result, reason);
  if (indexAnswer == paFailed) {
    AddLog(Format("取得失敗: %s", reason), log);
    PageFailed(ctx, IndexUrl, reason);
    outcome.IndexFailed = true;
    outcome.Cancelled = reason == kCancelled;
    if (!outcome.Cancelled) SetStatus(ctx, "取得失敗: インデックスページ");
    return outcome;
  }
  if (indexAnswer == paNotModified) ctx.Buffer.Write(index.SavedBytes.data(), index.SavedBytes.size());
  AddLog(FetchedLine(indexAnswer, index, ctx.Buffer.Data()), log);
  if (indexAnswer == paPage) {
    SavePage(ctx, indexPath);
    Remember(validators, IndexUrl, result, ctx.Buffer.Data());
  }
  AddLog(Format("保存完了: %s", indexPath), log);

  ctx.Urls.Clear();
  AddLog(Format("URL抽出開始: %s", indexPath), log);
  ctx.Lines.SetText(ctx.Buffer.Data());
  const std::string base = UrlBaseDir(IndexUrl);
  const int lineCount = ctx.Lines.Count();
  ctx.Gauge.SetMaxValue(lineCount);
  for (int i = 0; i < lineCount; ++i) {
    ctx.Gauge.SetProgress(i);
    std::string_view link;
    if (!FindLink(ctx.Lines[i], link)) continue;
    const std::string full = base + std::string(link);
    ctx.Urls.Add(full);
    AddLog(Format("発見: %s", UrlForLog(base, full)), log);
  }
  ctx.Gauge.SetMaxValue(0);
  AddLog("URL抽出完了", log);

  const int count = ctx.Urls.Count();
  outcome.Pages = count;
  AddLog(Format("データページ取得開始: 全%dファイル", count), log);
  std::vector<TPageRequest> fetches;
  // The URL each name was last saved from in this run.
  std::map<std::string, std::string> savedFrom = {{indexName, IndexUrl}};
  int& failed = outcome.FailedPages;
  for (int n = 1; n <= count; ++n) {
    const std::string url = ctx.Urls[n - 1];
    const std::string logUrl = UrlForLog(base, url);
    ctx.Buffer.Clear();
    AddLog(Format("(%2d/%2d)取得開始: %s", n, count, logUrl), log);
    // Over HTTP/2 every page of the run is in flight, up to the streams
    // the connection allows; over HTTP/1.1 one at a time.
    const int ahead = session.Multiplexed() ? kMaxStreams - 1 : 0;
    for (int k = static_cast<int>(fetches.size()); k < std::min(count, n + ahead); ++k) {
      const std::string& link = ctx.Urls[k];
      fetches.push_back(
          StartPage(session, validators, link, ctx.DatDir + Cp932ToFileName(UrlFileName(link)), /*keep=*/false));
    }
    const TPageRequest& request = fetches[static_cast<std::size_t>(n - 1)];
    const TPageAnswer answer = FetchPage(ctx, session, request, result, reason);
    if (answer == paFailed) {
      AddLog(Format("       取得失敗: %s", reason), log);
      PageFailed(ctx, logUrl, reason);
      ++failed;
      if (reason == kCancelled) {
        outcome.Cancelled = true;
        return outcome;
      }
      continue;
    }
    AddLog("       " + FetchedLine(answer, request, ctx.Buffer.Data()), log);
    const std::string& path = request.Path;
    if (answer == paPage) {
      SavePage(ctx, path);
      Remember(validators, url, result, ctx.Buffer.Data());
    }
    AddLog(Format("       保存完了: %s", path), log);
    const std::string name = ExtractFileName(path);
    auto [saved, first] = savedFrom.try_emplace(name, url);
    if (!first && saved->second != url) AddLog(Format("       同名のファイル: %s", name), log);
    saved->second = url;
  }
  session.StopAll();
  saveValidators();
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
