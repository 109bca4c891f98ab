#pragma once
// Recognises cleaned pages by file name and writes their result files.
#include <array>
#include <string>
#include <string_view>

#include "analyze/analyze_context.h"

namespace numloto {
// One kind of results page: the file-name pattern that recognises it (tested
// ignoring case, unanchored), the kind's name as logged, and its extractor.
struct TPageKind {
  std::string_view Pattern;
  std::string_view Name;
  TExtractor Extractor;
};

// The page-kind table, in page_kinds.cpp. It is searched in this order; the
// first kind whose pattern matches the file name is the page's kind.
extern const std::array<TPageKind, 7> PageKinds;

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
// the run, every file logged as saved is in place first. When ctx.Stop
// answers true, the run ends there with EAbort, the pages analysed so far
// in place and the last line not logged.
void AnalyzePages(TAnalyzeContext& ctx, const std::string& WorkDir);

}  // namespace numloto
