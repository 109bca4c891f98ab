#include "analyze/page_kinds.h"

#include "analyze/lotto_rows.h"
#include "analyze/numbers_rows.h"
#include "shell/folder_walk.h"
#include "text/format.h"
#include "text/paths.h"
#include "text/save_batch.h"

namespace numloto {

void ParseMiniLotoRecent(TAnalyzeContext&) {}
void ParseLoto6Recent(TAnalyzeContext&) {}
void ParseNumbers3Recent(TAnalyzeContext&) {}
void ParseNumbers4Recent(TAnalyzeContext&) {}

const std::array<TExtractor, 7> PageExtractors = {
    ParseMiniLotoPast, ParseLoto6Past,      ParseMiniLotoRecent, ParseLoto6Recent,
    ParseNumbersPast,  ParseNumbers3Recent, ParseNumbers4Recent,
};

std::string ResultFileName(std::string_view fileName) {
  auto dot = fileName.rfind('.');
  std::string out(fileName.substr(0, dot));
  out += ".txt";
  return out;
}

bool AnalyzePage(TAnalyzeContext& ctx, const std::string& Path, bool IsFile, int, bool& Descend) {
  if (!IsFile) {
    Descend = false;
    return false;
  }
  AddLog(Format("  対象: %s", Path), ctx.Log);
  ctx.Lines.LoadFromFile(Path);
  const std::string name = ExtractFileName(Path);
  ctx.RegExp.SetIgnoreCase(true);
  ctx.Rows.Clear();
  for (std::size_t k = 0; k < PagePatterns.size(); ++k) {
    ctx.RegExp.SetPattern(PagePatterns[k]);
    if (!ctx.RegExp.TestUtf8(name)) continue;
    AddLog(Format("  判定結果: %10s ... %s", name, PageKinds[k]), ctx.Log);
    PageExtractors[k](ctx);
    const std::string out = ctx.ResultDir + ResultFileName(name);
    ForceDirectories(ctx.ResultDir);
    ctx.Rows.SaveToFile(out);
    AddLog(Format("  保存完了: %s", out), ctx.Log);
    return false;
  }
  AddLog(Format("  処理せず: %s", name), ctx.Log);
  return false;
}

void AnalyzePages(TAnalyzeContext& ctx, const std::string& WorkDir) {
  ctx.Log.Clear();
  AddLog("解析開始", ctx.Log);
  TSaveBatch saves;
  WalkFolder(WorkDir, 0, [&ctx](const std::string& path, bool isFile, int depth, bool& descend) {
    return AnalyzePage(ctx, path, isFile, depth, descend);
  });
  saves.Commit();
  AddLog("解析完了", ctx.Log);
}

}  // namespace numloto
