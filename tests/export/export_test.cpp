#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/exports.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"
#include "support/user_permissions.h"
#include "text/errors.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TTempDir;
using TRows = std::vector<std::string>;

// Result files as the analysis writes them, with what the statistics tab
// reports besides the draws: a conflict, rows that do not read, a row of no
// kind, and a file that is no result file.
void WriteResults(const TTempDir& dir) {
  dir.Write("result/loto60001.txt", test::PageText({
                                        "LOTO6,第2回,2000/10/12,2000/10/12,01,09,16,20,21,43,(05)",
                                        "LOTO6,第1回,2000.10.5,2000/10/05,43,02,10,22,30,31,(17)",
                                        "LOTO6,第3回,x,2000/13/01,1,2,3,4,5,6,7",
                                    }));
  dir.Write("result/loto60002.txt", test::PageText({"LOTO6,第2回,2000/10/12,2000/10/12,01,09,16,20,21,43,(06)"}));
  dir.Write("result/loto0001.txt",
            test::PageText({"MINI_LOTO,第301回  (東京),２００５/０４/０５,2005/04/05,01,13,19,20,26,16"}));
  dir.Write("result/num0001.txt", test::PageText({
                                      "NUM3,第1201回,2003.02.03,2003/02/03,051",
                                      "NUM4,第1201回,2003.02.03,2003/02/03,0422",
                                      "NUM3,第1202回,x,2003/02/04,12",
                                      "OTHER,第1回",
                                  }));
  dir.Write("result/notes.md", "LOTO6,第9回,2000/10/12,2000/10/12,01,09,16,20,21,43,(05)\r\n");
}

// Each row's columns joined by "|", NULL as "NULL", as the sqlite3 command
// prints them, of the statement `sql` run on a connection of its own.
TRows Query(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  TRows rows;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db);
  while (statement && sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
      row += (c ? "|" : "") + std::string(text ? text : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// What lies in `folder` (ending in "/"), sub-folders and their contents included.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& [path, bytes] : test::Snapshot(folder)) names.insert(path.substr(folder.size()));
  return names;
}

// An earlier export at `target`: one LOTO6 draw, 1999-12-31.
void EarlierExport(const std::string& target) {
  TTempDir earlier;
  earlier.Write("result/loto60001.txt", test::PageText({"LOTO6,第1回,1999/12/31,1999/12/31,1,2,3,4,5,6,7"}));
  ExportSqlite(earlier.Path() + "result/", target);
}

// Another program with the database open: a child process that runs `sql`
// on a connection of its own, says when it has, and holds on until the
// object goes (then it commits what is open and ends) or is killed.
class THolder {
 public:
  THolder(const std::string& file, const std::string& sql) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      sqlite3* db = nullptr;
      char said = 'e';
      if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
          sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
        said = 'r';
      if (::write(ready[1], &said, 1) != 1) ::_exit(2);
      while (::read(release[0], &said, 1) > 0) {
      }
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char said = 0;
    ready_ = ::read(ready[0], &said, 1) == 1 && said == 'r';
    ::close(ready[0]);
  }
  ~THolder() { End(); }
  THolder(const THolder&) = delete;
  THolder& operator=(const THolder&) = delete;

  bool Ready() const { return ready_; }
  void Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    End();
  }
  void End() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool ready_ = false;
};

// Whatever else has the target open or left beside it, SQLite sees the old
// database or the new one, whole; what it cannot replace it refuses, and
// what is no export is never replaced.
TEST(ExportSqlite, TheTargetIsTheOldDatabaseOrTheNewOneWholeWhateverHasItOpen) {
  struct TCase {
    const char* label;
    std::function<void(const std::string& target)> before;  // the earlier export is in place
    const char* holder;                                     // SQL another program runs and holds; empty for none
    bool killHolder;                                        // ... killed before the export
    const char* then;                                       // SQL run here meanwhile; empty for none
    const char* refused;                                    // the reason, or nullptr: exported
  };
  const char* const locked = "他のプログラムがこのデータベースを使用中です";
  const auto wal = [](const std::string& target) { Query(target, "PRAGMA journal_mode = WAL"); };
  const TCase cases[] = {
      // The write after the reader's start stays in the log while it reads.
      {"WAL, a reader in a read transaction", wal, "BEGIN; SELECT count(*) FROM draws;", false,
       "UPDATE draws SET date = '1999-12-30'", nullptr},
      {"a journal left by a writer that was killed", nullptr,
       "PRAGMA cache_size = 1; BEGIN; UPDATE draws SET date = '2099-01-01'; CREATE TABLE spill (x); "
       "INSERT INTO spill VALUES (zeroblob(400000));",
       true, "", nullptr},
      {"WAL, a writer that was killed", wal,
       "BEGIN; UPDATE draws SET date = '2099-01-01'; CREATE TABLE spill (x); INSERT INTO spill VALUES "
       "(zeroblob(400000)); COMMIT; BEGIN; DELETE FROM draws;",
       true, "", nullptr},
      {"BEGIN EXCLUSIVE held by another program", nullptr, "BEGIN EXCLUSIVE;", false, "", locked},
      {"WAL, BEGIN EXCLUSIVE held by another program", wal, "BEGIN EXCLUSIVE;", false, "", locked},
      {"a reader without WAL in a read transaction", nullptr, "BEGIN; SELECT count(*) FROM draws;", false, "", locked},
      {"an empty file", [](const std::string& target) { fs::resize_file(target, 0); }, "", false, "", nullptr},
      {"a file that is no database",
       [](const std::string& target) {
         fs::remove(target);
         std::FILE* f = std::fopen(target.c_str(), "w");
         std::fputs("the user's notes, which happen to be named so\n", f);
         std::fclose(f);
       },
       "", false, "", "SQLiteのデータベースではないため、置き換えません"},
      {"another program's database",
       [](const std::string& target) {
         fs::remove(target);
         Query(target, "CREATE TABLE accounts (name TEXT)");
       },
       "", false, "", "このプログラムがエクスポートしたデータベースではないため、置き換えません"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    TTempDir dir;
    WriteResults(dir);
    const std::string target = dir.Path() + "out/draws.sqlite";
    EarlierExport(target);
    if (c.before) c.before(target);
    std::optional<THolder> holder;
    if (*c.holder) {
      holder.emplace(target, c.holder);
      ASSERT_TRUE(holder->Ready());
      if (c.killHolder) {
        holder->Kill();
        ASSERT_TRUE(fs::exists(target + "-journal") || fs::exists(target + "-wal")) << "nothing was left to recover";
      }
    }
    if (*c.then) Query(target, c.then);
    const auto before = test::Snapshot(dir.Path() + "out/");

    try {
      ExportSqlite(dir.Path() + "result/", target);
      EXPECT_EQ(c.refused, nullptr) << "exported over it";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + target + " を作成できません");
      EXPECT_EQ(e.Detail(), c.refused ? c.refused : "(exported)");
    }
    holder.reset();  // the other program ends

    if (c.refused) {
      if (*c.holder) {
        EXPECT_EQ(Query(target, "SELECT count(*), min(date) FROM draws"), TRows{"1|1999-12-31"});
      } else {
        EXPECT_EQ(test::Snapshot(dir.Path() + "out/"), before);
      }
    } else {
      EXPECT_EQ(Query(target, "PRAGMA integrity_check"), TRows{"ok"});
      EXPECT_EQ(Query(target, "SELECT count(*), min(date) FROM draws"), TRows{"5|2000-10-05"});
      EXPECT_EQ(Query(target, "SELECT count(*) FROM sqlite_master WHERE name = 'spill'"), TRows{"0"});
    }
  }
}

TEST(ExportSqlite, HoldsEveryDrawOnceAndWhatTheStatisticsTabCounts) {
  TTempDir dir;
  WriteResults(dir);
  const std::string target = dir.Path() + "out/draws.sqlite";  // out/ is made

  const TExportSummary summary = ExportSqlite(dir.Path() + "result", target);

  EXPECT_EQ(
      Query(target, "SELECT * FROM draws ORDER BY kind, number"),
      (TRows{"LOTO6|1|2000-10-05|2|10|22|30|31|43|17", "LOTO6|2|2000-10-12|1|9|16|20|21|43|5",
             "MINI LOTO|301|2005-04-05|1|13|19|20|26|NULL|16", "NUMBERS3|1201|2003-02-03|0|5|1|NULL|NULL|NULL|NULL",
             "NUMBERS4|1201|2003-02-03|0|4|2|2|NULL|NULL|NULL"}));
  // The table as documented: name, type, NOT NULL, place in the key.
  EXPECT_EQ(Query(target, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('draws')"),
            (TRows{"kind|TEXT|1|1", "number|INTEGER|1|2", "date|TEXT|1|0", "n1|INTEGER|0|0", "n2|INTEGER|0|0",
                   "n3|INTEGER|0|0", "n4|INTEGER|0|0", "n5|INTEGER|0|0", "n6|INTEGER|0|0", "bonus|INTEGER|0|0"}));
  EXPECT_EQ(Query(target, "PRAGMA integrity_check"), TRows{"ok"});

  // The statistics tab: per kind the draws, the rows that did not read and
  // where, and the draws the files disagree on (the first row kept).
  EXPECT_EQ(Query(target, "SELECT * FROM export_kinds ORDER BY kind"),
            (TRows{"LOTO6|2|1|1", "MINI LOTO|1|0|0", "NUMBERS3|1|1|0", "NUMBERS4|1|0|0"}));
  EXPECT_EQ(Query(target, "SELECT * FROM conflicts"), TRows{"LOTO6|2"});
  EXPECT_EQ(Query(target, "SELECT * FROM skipped_rows ORDER BY kind"),
            (TRows{"LOTO6|loto60001.txt|3", "NUMBERS3|num0001.txt|3"}));
  EXPECT_EQ(
      Query(target,
            "SELECT result_dir, files, unreadable_files, other_rows, skipped_rows, conflicts, version <> '', "
            "datetime(exported_at) IS NOT NULL, exported_at GLOB "
            "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9][+-][0-9][0-9]:[0-9][0-9]' "
            "FROM export_info"),
      TRows{dir.Path() + "result/|4|0|1|2|1|1|1|1"});

  EXPECT_EQ(summary.Target, target);
  EXPECT_EQ(summary.Written, TRows{target});
  EXPECT_EQ(summary.TotalDraws(), 5);
  EXPECT_EQ(ExportSummaryText(summary), "エクスポート完了: 5 件 → " + target + "　読めない行: 2　食い違い: 1");
  EXPECT_EQ(Entries(dir.Path() + "out/"), std::set<std::string>{"draws.sqlite"});  // no temporary left

  // Exported again over itself: replaced whole.
  dir.Write("result/loto60003.txt", test::PageText({"LOTO6,第3回,x,2000/10/19,1,2,3,4,5,6,7"}));
  EXPECT_EQ(ExportSqlite(dir.Path() + "result/", target).TotalDraws(), 6);
  EXPECT_EQ(Query(target, "SELECT COUNT(*), MAX(number) FROM draws WHERE kind = 'LOTO6'"), TRows{"3|3"});
  EXPECT_EQ(Entries(dir.Path() + "out/"), std::set<std::string>{"draws.sqlite"});
}

TEST(ExportCsv, OneFilePerKindAscendingByNumberInEitherEncoding) {
  TTempDir dir;
  WriteResults(dir);
  // Every field is ASCII: both encodings give the same bytes.
  for (const char* name : {"utf-8", "CP932"}) {
    TCsvEncoding encoding = ceUtf8;
    ASSERT_TRUE(CsvEncodingFromName(name, encoding)) << name;
    const std::string folder = dir.Path() + "csv-" + name;
    // A hidden folder of the user's by the name the saves use keeps its files.
    dir.Write(std::string("csv-") + name + "/.partial/notes.txt", "the user's notes");
    const TExportSummary summary = ExportCsv(dir.Path() + "result/", folder, encoding);

    EXPECT_EQ(ReadFile(folder + "/loto6.csv"),
              "number,date,n1,n2,n3,n4,n5,n6,bonus\r\n"
              "1,2000-10-05,2,10,22,30,31,43,17\r\n"
              "2,2000-10-12,1,9,16,20,21,43,5\r\n");
    EXPECT_EQ(ReadFile(folder + "/miniloto.csv"),
              "number,date,n1,n2,n3,n4,n5,bonus\r\n"
              "301,2005-04-05,1,13,19,20,26,16\r\n");
    EXPECT_EQ(ReadFile(folder + "/numbers3.csv"), "number,date,n1,n2,n3\r\n1201,2003-02-03,0,5,1\r\n");
    EXPECT_EQ(ReadFile(folder + "/numbers4.csv"), "number,date,n1,n2,n3,n4\r\n1201,2003-02-03,0,4,2,2\r\n");
    EXPECT_EQ(Entries(folder + "/"), (std::set<std::string>{"loto6.csv", "miniloto.csv", "numbers3.csv", "numbers4.csv",
                                                            ".partial", ".partial/notes.txt"}));
    EXPECT_EQ(ReadFile(folder + "/.partial/notes.txt"), "the user's notes");
    EXPECT_EQ(summary.Target, folder + "/");
    EXPECT_EQ(summary.Written.size(), 4u);
    EXPECT_EQ(summary.TotalDraws(), 5);
  }
  for (const char* name : {"utf8", "sjis", "", "cp9320"}) {
    TCsvEncoding encoding = ceUtf8;
    EXPECT_FALSE(CsvEncodingFromName(name, encoding)) << name;
  }
}

// Makes writes past `bytes` fail with EFBIG, as a full disk fails them,
// for its lifetime.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(Export, AFailureKeepsTheEarlierFilesAndLeavesNothingBehind) {
  struct TCase {
    const char* label;
    const char* place;  // under out/
    std::function<void(const TTempDir&)> spoil;
    std::function<void(const std::string& result, const std::string& place)> run;
    const char* message;          // "%s" for the path that failed, "%r" for the result folder
    bool diskFull = false;        // writes past the earlier database's size fail
    bool newFile = false;         // ... or past 8 KiB, less than a new one takes
    const char* unreadable = "";  // under the folder: what an ordinary user could not read
  };
  const auto sqlite = [](const std::string& result, const std::string& place) { ExportSqlite(result, place); };
  const auto csv = [](const std::string& result, const std::string& place) { ExportCsv(result, place); };
  const auto stopped = [] { return true; };
  const TCase cases[] = {
      // Part of the history never passes for all of it.
      {"a result file that cannot be read", "draws.sqlite", nullptr, sqlite,
       "結果ファイル %rloto60002.txt を読めません", false, false, "result/loto60002.txt"},
      {"a result folder that cannot be read", "", nullptr, csv, "結果フォルダ %r を読めません", false, false, "result"},
      {"stopped, the database", "draws.sqlite", nullptr,
       [&](const std::string& result, const std::string& place) { ExportSqlite(result, place, stopped); }, "中止"},
      {"stopped, the CSV files", "", nullptr,
       [&](const std::string& result, const std::string& place) { ExportCsv(result, place, ceUtf8, stopped); }, "中止"},
      {"a folder where the database goes", "draws.sqlite",
       [](const TTempDir& d) {
         fs::remove(d.Path() + "out/draws.sqlite");
         d.Write("out/draws.sqlite/kept.txt", "a folder's file");
       },
       sqlite, "ファイル %s を作成できません"},
      {"the disk full half-way", "draws.sqlite", nullptr, sqlite, "ファイル %s を作成できません", true},
      {"the disk full half-way, a new database", "new.sqlite", nullptr, sqlite, "ファイル %s を作成できません", true,
       true},
      {"no result file", "draws.sqlite", [](const TTempDir& d) { fs::remove_all(d.Path() + "result"); }, sqlite,
       "結果ファイルがありません。取得・解析準備・解析を実行してください。"},
      {"a folder where a CSV file goes", "",
       [](const TTempDir& d) {
         fs::remove(d.Path() + "out/numbers4.csv");
         d.Write("out/numbers4.csv/kept.txt", "a folder's file");
       },
       csv, "ファイル %snumbers4.csv を作成できません"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    TTempDir dir;
    WriteResults(dir);
    const std::string out = dir.Path() + "out/";
    for (const char* name : {"loto6.csv", "miniloto.csv", "numbers3.csv", "numbers4.csv"})
      dir.Write(std::string("out/") + name, std::string("earlier ") + name);
    EarlierExport(out + "draws.sqlite");
    if (c.spoil) c.spoil(dir);
    const auto before = test::Snapshot(out);

    const std::string place = out + c.place;
    const std::string unreadable = dir.Path() + c.unreadable;
    if (*c.unreadable) fs::permissions(unreadable, fs::perms::none);
    try {
      std::optional<TFileSizeLimit> limit;
      std::optional<test::TUserPermissions> user;
      if (*c.unreadable) {
        user.emplace();
        if (!test::TUserPermissions::Unreadable(unreadable)) {
          user.reset();
          fs::permissions(unreadable, fs::perms::owner_all);
          GTEST_SKIP() << "SKIPPED: a file with mode 000 can still be read here, so the unreadable case cannot be made";
        }
      }
      // The earlier database fits, but not its journal, nor a new database.
      if (c.diskFull) limit.emplace(c.newFile ? 8192 : fs::file_size(out + "draws.sqlite"));
      c.run(dir.Path() + "result/", place);
      ADD_FAILURE() << "no error";
    } catch (const EError& e) {
      std::string message = c.message;
      if (const auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, place);
      if (const auto at = message.find("%r"); at != std::string::npos) message.replace(at, 2, dir.Path() + "result/");
      EXPECT_EQ(std::string(e.what()), message);
      if (*c.unreadable) {
        EXPECT_EQ(e.Detail(), "Permission denied");
      }
    }
    if (*c.unreadable) fs::permissions(unreadable, fs::perms::owner_all);

    EXPECT_EQ(test::Snapshot(out), before);  // no temporary, no ".partial" left either
  }
}

}  // namespace
}  // namespace numloto
