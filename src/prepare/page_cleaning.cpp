#include "prepare/page_cleaning.h"

#include <cstring>

#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "run/folder_walk.h"
#include "text/format.h"

// The steps scan the bytes by hand rather than running the patterns through
// the engine: the results are the same (the tests hold them to the engine's
// plain global replace), but one engine search per tag and per line break
// costs several times the whole rest of the run, and the comment branch of
// an unclosed "<!--" would scan to the end of the text on every match.
//
// Every pattern matches only at, and is delimited by, bytes below 0x40, and
// no such byte is ever the second byte of a double-byte character: scanning
// the CP932 bytes finds what the decoded text would, and keeps every byte.

namespace numloto {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void RemoveMarkup(std::string& text) {
  ReplaceTags(text);
  RejoinLines(text);
  TrimLeadingSpace(text);
  RejoinLines(text);
  TrimTrailingSpace(text);
  RejoinLines(text);
}

void JoinLines(std::string& text) {
  JoinLineBreaks(text);
  RejoinLines(text);
}

}  // namespace

void ReplaceTags(std::string& text) {
  const std::size_t n = text.size();
  // A comment ends at a "-->" starting at least four bytes after its "<!--";
  // with the last "-->" known, an unclosed "<!--" costs nothing to detect.
  const std::size_t lastClose = std::string_view(text).rfind("-->");
  // Every match is at least two bytes and becomes one: the text only
  // shrinks, so it is rewritten in place. Cells and tags are short, so
  // plain byte loops beat library calls here.
  char* const d = text.data();
  std::size_t read = 0;   // next byte to look at
  std::size_t write = 0;  // the kept text is d[0, write)
  for (;;) {
    while (read < n && d[read] != '<') d[write++] = d[read++];
    if (read == n) break;
    std::size_t end;
    if (lastClose != std::string::npos && lastClose >= read + 4 && std::memcmp(d + read, "<!--", 4) == 0) {
      end = std::string_view(text).find("-->", read + 4) + 3;
    } else {
      end = read + 1;
      while (end < n && d[end] != '>') ++end;
      // No ">" after this "<": no later "<" has one either.
      if (end == n) break;
      ++end;
    }
    d[write++] = ' ';
    read = end;
  }
  while (read < n) d[write++] = d[read++];
  text.resize(write);
}

void TrimLeadingSpace(std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  text.erase(0, i);
}

void TrimTrailingSpace(std::string& text) {
  std::size_t n = text.size();
  while (n > 0 && IsSpace(text[n - 1])) --n;
  text.resize(n);
}

void JoinLineBreaks(std::string& text) {
  // The leftmost match starts where a run of white space holding a CR LF
  // starts, and its last "\s*" takes the run to its end: so the whole run.
  const std::size_t n = text.size();
  std::size_t read = 0, write = 0;
  while (read < n) {
    if (!IsSpace(text[read])) {
      text[write++] = text[read++];
      continue;
    }
    std::size_t end = read;
    bool hasBreak = false;
    while (end < n && IsSpace(text[end])) {
      if (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') hasBreak = true;
      ++end;
    }
    if (hasBreak) {
      // A run holding CR LF is at least two bytes: the text never grows.
      text[write++] = '\r';
      text[write++] = '\n';
    } else {
      std::memmove(text.data() + write, text.data() + read, end - read);
      write += end - read;
    }
    read = end;
  }
  text.resize(write);
}

std::string CleanPage(std::string_view page) {
  std::string text(page);
  RejoinLines(text);
  RemoveMarkup(text);
  JoinLines(text);
  return text;
}

bool PreparePage(TPrepareContext& ctx, const std::string& Path, bool IsFile, int, bool& Descend) {
  if (!BeginPageVisit(Path, IsFile, Descend, ctx.Log)) return false;
  std::string text = LoadFileBytes(Path);
  RejoinLines(text);
  AddLog("  HTMLタグ除去", ctx.Log);
  RemoveMarkup(text);
  AddLog("  空白・空行除去", ctx.Log);
  JoinLines(text);

  const std::string out = ctx.WorkDir + ExtractFileName(Path);
  ForceDirectories(ctx.WorkDir);
  SaveFileBytes(out, text);
  ctx.Lines.SetText(text);
  AddLog(Format("  保存完了: %s", out), ctx.Log);
  return false;
}

void PreparePages(TPrepareContext& ctx, const std::string& DatDir) {
  RunPages(DatDir, ctx, "解析前準備開始", "解析前準備完了", PreparePage);
}

}  // namespace numloto
