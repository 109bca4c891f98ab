#pragma once
// Turns a downloaded page into trimmed text lines, one per cell.
//
// Cleaning works on the CP932 bytes themselves: its patterns match only at,
// and are delimited by, characters below 0x40, which are never part of a
// double-byte character, so every byte of every cell is kept as downloaded.
// Every step costs time linear in the page, whatever the page holds.
#include <string>
#include <string_view>

#include "run/activity_log.h"
#include "run/folder_walk.h"
#include "text/line_list.h"

namespace numloto {

struct TPrepareContext {
  TLineList& Lines;  // holds the cleaned lines of the last page
  TLogTarget& Log;
  std::string WorkDir;     // ends in "/"
  TStopRequest Stop = {};  // asked before each page: true stops the run
};

// The preparation visitor: never enters sub-folders, never asks to stop.
// Loads the page at Path, cleans it and saves it atomically under its name
// in WorkDir (created with its parents), logging each step. Throws
// EFOpenError when the page cannot be read and EFCreateError when the
// cleaned file cannot be written; nothing half-written is left behind.
bool PreparePage(TPrepareContext& ctx, const std::string& Path, bool IsFile, int Depth, bool& Descend);

// The preparation run: clears the log, logs "解析前準備開始", hands every
// entry of DatDir to PreparePage and logs "解析前準備完了". The cleaned files
// reach the disk together before that last line (save_batch.h); when an
// error ends the run, every file logged as saved is in place first. When
// ctx.Stop answers true, the run ends there with EAbort, the pages cleaned
// so far in place and the last line not logged.
void PreparePages(TPrepareContext& ctx, const std::string& DatDir);

// The whole cleaning of a page's bytes: load by the line rules (a NUL ends
// the text), then the four steps below in order, the text re-split after
// each. The result is the cleaned file's content: every line ends in CR LF,
// none is empty or starts or ends with white space.
std::string CleanPage(std::string_view page);

// The cleaning steps, in order. Each is the global replace of its pattern
// (in the dialect of TRegExp; "\s" is space, tab, CR, LF, VT and FF) done in
// place, in time linear in the text whatever it holds.
//
// "<!--(.|\n)*?-->|<[^>]*>" by one blank: a comment ends at its own first
// "-->"; a "<!--" with no "-->" after it goes as a tag, up to the first ">".
void ReplaceTags(std::string& text);
// "^\s*" by nothing.
void TrimLeadingSpace(std::string& text);
// "\s*$" by nothing.
void TrimTrailingSpace(std::string& text);
// "\s*(CR LF)+\s*" by CR LF: every run of white space holding a CR LF.
void JoinLineBreaks(std::string& text);

}  // namespace numloto
