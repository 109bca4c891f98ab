/*
 * Picks the extractor for each cleaned page by matching its file name against a fixed table. The
 * extractor's rows are saved as a .txt result file. AnalyzePages drives AnalyzePage over the work
 * folder through RunPages.
 */
#include "analyze/page_kinds.h"

#include "analyze/lotto_rows.h"
#include "analyze/numbers_rows.h"
#include "analyze/recent_rows.h"
#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "run/folder_walk.h"
#include "text/format.h"

namespace numloto {

// The first matching pattern wins, so the order of entries decides between names that several
// patterns could match.
const std::array<TPageKind, 7> PageKinds = {{
    {"loto[0-9]{4}.html", "MINI LOTO 過去のデータ", ParseMiniLotoPast},
    {"loto6[0-9]{4}.html", "LOTO6 過去のデータ", ParseLoto6Past},
    {"loto-h[0-9]{4}.html", "MINI LOTO 最近のデータ", ParseMiniLotoRecent},
    {"lt6-h[0-9]{4}.html", "LOTO6 最近のデータ", ParseLoto6Recent},
    {"num[0-9]{4}.html", "NUMBERS共通 過去のデータ", ParseNumbersPast},
    {"num3-h[0-9]{4}.html", "NUMBERS3 最近のデータ", ParseNumbers3Recent},
    {"num4-h[0-9]{4}.html", "NUMBERS4 最近のデータ", ParseNumbers4Recent},
}};

// For example, "num1234.html" gives "num1234.txt". With no dot, rfind gives npos and the whole
// name is kept.
std::string ResultFileName(std::string_view fileName) {
  auto dot = fileName.rfind('.');
  std::string out(fileName.substr(0, dot));
  out += ".txt";
  return out;
}

bool AnalyzePage(TAnalyzeContext& ctx, const std::string& Path, bool IsFile, int, bool& Descend) {
  if (!BeginPageVisit(Path, IsFile, Descend, ctx.Log)) return false;
  ctx.Lines.SetText(LoadFileBytes(Path));
  const std::string name = ExtractFileName(Path);
  ctx.RegExp.SetIgnoreCase(true);
  ctx.Rows.Clear();
  // Each pattern replaces the one before it. An extractor may set its own pattern too, but the
  // loop returns right after it, so that pattern is never tested.
  for (const TPageKind& kind : PageKinds) {
    ctx.RegExp.SetPattern(kind.Pattern);
    if (!ctx.RegExp.TestUtf8(name)) continue;
    AddLog(Format("  判定結果: %10s ... %s", name, kind.Name), ctx.Log);
    kind.Extractor(ctx);
    const std::string out = ctx.ResultDir + ResultFileName(name);
    ForceDirectories(ctx.ResultDir);
    SaveFileBytes(out, ctx.Rows.Text());
    AddLog(Format("  保存完了: %s", out), ctx.Log);
    // Only one kind is applied per page, and false is returned on every path, so the walk goes on.
    return false;
  }
  AddLog(Format("  処理せず: %s", name), ctx.Log);
  return false;
}

void AnalyzePages(TAnalyzeContext& ctx, const std::string& WorkDir) {
  RunPages(WorkDir, ctx, "解析開始", "解析完了", AnalyzePage);
}

}  // namespace numloto
