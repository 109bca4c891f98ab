#pragma once
// Recognises cleaned pages by file name and writes their result files.
#include <array>
#include <string>
#include <string_view>

#include "regex/reg_exp.h"
#include "shell/activity_log.h"
#include "text/line_list.h"

namespace numloto {

struct TAnalyzeContext {
  TLineList& Lines;  // the page being analysed, CP932 lines
  TLineList& Rows;   // its result rows, CP932
  TRegExp& RegExp;
  TLogTarget& Log;
  std::string ResultDir;  // ends in "/"
};

// Reads ctx.Lines from its first line and appends rows to ctx.Rows; may
// change the pattern of ctx.RegExp; may throw, which ends the run.
using TExtractor = void (*)(TAnalyzeContext& ctx);

// The page-kind table, searched in this order; the first pattern that
// matches the file name (ignoring case, unanchored) names the kind.
inline constexpr std::array<std::string_view, 7> PagePatterns = {
    "loto[0-9]{4}.html", "loto6[0-9]{4}.html", "loto-h[0-9]{4}.html", "lt6-h[0-9]{4}.html",
    "num[0-9]{4}.html",  "num3-h[0-9]{4}.html", "num4-h[0-9]{4}.html",
};
inline constexpr std::array<std::string_view, 7> PageKinds = {
    "MINI LOTO 過去のデータ", "LOTO6 過去のデータ",    "MINI LOTO 最近のデータ", "LOTO6 最近のデータ",
    "NUMBERS共通 過去のデータ", "NUMBERS3 最近のデータ", "NUMBERS4 最近のデータ",
};
extern const std::array<TExtractor, 7> PageExtractors;

// The recent-data pages are recognised but yield no rows.
void ParseMiniLotoRecent(TAnalyzeContext& ctx);
void ParseLoto6Recent(TAnalyzeContext& ctx);
void ParseNumbers3Recent(TAnalyzeContext& ctx);
void ParseNumbers4Recent(TAnalyzeContext& ctx);

// The result file's name for a page's file name: its extension (from the
// last ".") replaced by ".txt", or ".txt" appended when it has none.
std::string ResultFileName(std::string_view fileName);

// The analysis visitor (paths UTF-8): never enters sub-folders, never asks
// to stop. For a file it logs "  対象: <path>", loads ctx.Lines, sets
// IgnoreCase of ctx.RegExp (left set), clears ctx.Rows, and either logs the
// kind, runs its extractor and saves ctx.Rows atomically as
// ctx.ResultDir + ResultFileName(name) (folder created with its parents,
// an empty file for no rows), or logs "  処理せず: <name>".
//
// Errors of loading, extracting and saving propagate: the page in hand then
// has no new result file and an older one is left as it was.
bool AnalyzePage(TAnalyzeContext& ctx, const std::string& Path, bool IsFile, int Depth, bool& Descend);

// The analysis run: clears the log, logs "解析開始", hands every entry of
// WorkDir to AnalyzePage and logs "解析完了". The result files reach the
// disk together before that last line (save_batch.h); when an error ends
// the run, every file logged as saved is in place first.
void AnalyzePages(TAnalyzeContext& ctx, const std::string& WorkDir);

}  // namespace numloto
