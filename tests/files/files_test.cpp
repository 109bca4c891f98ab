/*
 * Exercises the file helpers on a temp folder: whole files saved and loaded byte for byte, and
 * errors that carry the full path and, for saves, the system's reason. It also covers path
 * splitting and joining, silent creation of nested folders, and finding the folder of the running
 * test binary.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "support/temp_dir.h"
#include "text/errors.h"
#include "text/line_list.h"

namespace numloto {
namespace {

using test::ReadFile;
using test::TTempDir;
using Lines = std::vector<std::string>;

TEST(Files, SaveAndLoadWholeFilesByteForByte) {
  TTempDir dir;
  const std::string path = dir.Path() + "page.html";
  // The explicit length keeps the embedded NUL, so CR, NUL and high bytes all have to survive the
  // round trip.
  std::string bytes("\x82\xa0\0\r\x80\xff", 6);
  SaveFileBytes(path, bytes);
  EXPECT_EQ(LoadFileBytes(path), bytes);

  TLineList empty;
  // An empty list's Text() is empty, so this save truncates the earlier six bytes to a zero-length
  // file.
  SaveFileBytes(path, empty.Text());  // replaces, and an empty list is zero bytes
  EXPECT_EQ(std::filesystem::file_size(path), 0u);

  TLineList list;
  list.SetText("a\nb");
  SaveFileBytes(path, list.Text());
  // Text() ends every line with CRLF, the last one too. Loading and splitting again gives back the
  // two lines.
  EXPECT_EQ(ReadFile(path), "a\r\nb\r\n");
  TLineList back;
  back.SetText(LoadFileBytes(path));
  EXPECT_EQ(back.Lines(), (Lines{"a", "b"}));

  // Nothing is left beside the target.
  int entries = 0;
  // Exactly one entry means the saves leave no temporary file beside page.html.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(Files, FailuresNameTheFullPath) {
  TTempDir dir;
  const std::string missing = dir.Path() + "nowhere/page.html";
  try {
    LoadFileBytes(missing);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + missing + " は開けません");
  }
  // A missing folder is made; a file standing where it should be is no folder.
  dir.Write("file", "");
  const std::string blocked = dir.Path() + "file/page.html";
  try {
    // The parent "file" is a regular file. The save throws, and Detail() carries the system's
    // reason, here ENOTDIR's text.
    SaveFileBytes(blocked, "x");
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + blocked + " を作成できません");
    EXPECT_EQ(e.Detail(), "Not a directory");
  }
  // The same path that could not be loaded now saves, because the missing "nowhere" folder is
  // created first.
  SaveFileBytes(missing, "x");
  EXPECT_EQ(ReadFile(missing), "x");
  EXPECT_THROW(LoadFileBytes(dir.Path()), EFOpenError);  // a folder is no file
  // The folder itself, "." and ".." all name folders, so each save must throw rather than write.
  for (const std::string& bad : {dir.Path(), dir.Path() + ".", dir.Path() + ".."})
    EXPECT_THROW(SaveFileBytes(bad, "x"), EFCreateError) << bad;
}

TEST(Files, FailedSaveLeavesTheOldFile) {
  TTempDir dir;
  const std::string path = dir.Write("sub/page.html", "old");
  // A folder standing where the file should go cannot be replaced.
  std::filesystem::create_directory(dir.Path() + "sub/blocked");
  EXPECT_THROW(SaveFileBytes(dir.Path() + "sub/blocked", "new"), EFCreateError);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "sub/blocked"));
  EXPECT_EQ(ReadFile(path), "old");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path() + "sub")) ++entries;
  // The two entries are page.html and the untouched blocked folder; no temporary file remains.
  EXPECT_EQ(entries, 2);
}

TEST(Paths, SplitAndJoin) {
  EXPECT_EQ(ExtractFileName("/a/b/page.html"), "page.html");
  EXPECT_EQ(ExtractFileName("page.html"), "page.html");
  // A path ending in the delimiter has an empty file name. A bare name below has an empty path.
  EXPECT_EQ(ExtractFileName("/a/b/"), "");
  EXPECT_EQ(ExtractFilePath("/a/b/page.html"), "/a/b/");
  EXPECT_EQ(ExtractFilePath("page.html"), "");
  EXPECT_EQ(IncludeTrailingDelimiter("/a/b"), "/a/b/");
  EXPECT_EQ(IncludeTrailingDelimiter("/a/b/"), "/a/b/");
}

TEST(Paths, ForceDirectoriesCreatesEveryParentAndReportsNothing) {
  TTempDir dir;
  ForceDirectories(dir.Path() + "x/y/z/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "x/y/z"));
  ForceDirectories(dir.Path() + "x/y/z/");  // existing: no error
  dir.Write("file", "");
  // The parent is a regular file, so nothing can be made; the call neither throws nor creates
  // anything.
  ForceDirectories(dir.Path() + "file/sub/");  // cannot be made: silent
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "file/sub"));
}

TEST(Paths, ExecutableFolderHoldsThisProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  // This check assumes the test binary is named test_core.
  EXPECT_TRUE(std::filesystem::exists(folder + "test_core"));
}

}  // namespace
}  // namespace numloto
