#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "export/export_common.h"
#include "export/exports.h"
#include "files/paths.h"
#include "text/errors.h"
#include "text/format.h"

namespace numloto {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE draws (
  kind   TEXT    NOT NULL,  -- 'NUMBERS3', 'NUMBERS4', 'MINI LOTO', 'LOTO6'
  number INTEGER NOT NULL,  -- N of 第N回
  date   TEXT    NOT NULL,  -- 'yyyy-mm-dd'
  n1 INTEGER, n2 INTEGER, n3 INTEGER, n4 INTEGER, n5 INTEGER, n6 INTEGER,
                            -- NUMBERS: the digits from the left; LOTO: the main numbers ascending;
                            -- NULL past the kind's count
  bonus  INTEGER,           -- LOTO: the bonus number; NUMBERS: NULL
  PRIMARY KEY (kind, number)
);
CREATE TABLE export_info (
  exported_at      TEXT    NOT NULL,  -- local time, 'yyyy-mm-ddThh:mm:ss+hh:mm'
  result_dir       TEXT    NOT NULL,  -- the result folder read
  version          TEXT    NOT NULL,  -- numloto's version
  files            INTEGER NOT NULL,  -- result files read
  unreadable_files INTEGER NOT NULL,  -- result files that could not be read
  other_rows       INTEGER NOT NULL,  -- rows whose first field names no kind
  skipped_rows     INTEGER NOT NULL,  -- rows of a kind that did not read, all kinds
  conflicts        INTEGER NOT NULL   -- draws the files disagree on, all kinds
);
CREATE TABLE export_kinds (
  kind         TEXT    NOT NULL PRIMARY KEY,  -- as in draws
  draws        INTEGER NOT NULL,              -- rows in draws
  skipped_rows INTEGER NOT NULL,              -- rows of this kind that did not read
  conflicts    INTEGER NOT NULL               -- rows in conflicts
);
CREATE TABLE conflicts (     -- each draw the result files disagree on; draws holds
  kind   TEXT    NOT NULL,   -- its first row, by file name and then by line
  number INTEGER NOT NULL,
  PRIMARY KEY (kind, number)
);
CREATE TABLE skipped_rows (  -- where rows of a kind did not read: the first ten
  kind TEXT    NOT NULL,     -- of each kind (export_kinds counts them all)
  file TEXT    NOT NULL,     -- the result file's name
  line INTEGER NOT NULL      -- from 1
);
)sql";

// Rows a multi-row insert takes at once: the statement is stepped once per
// batch instead of once per draw.
constexpr int kBatch = 64;
// Pages copied into the target between two looks at the stop.
constexpr int kCopyPages = 256;
constexpr int kBusyStepMs = 20;

struct TCloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct TFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TDb = std::unique_ptr<sqlite3, TCloseDb>;
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalize>;

[[noreturn]] void RaiseTargetError(const std::string& target, std::string detail) {
  throw EFCreateError(Format("ファイル %s を作成できません", target), std::move(detail));
}

// The new database, built in memory.
class TDatabase {
 public:
  explicit TDatabase(const std::string& target) : target_(target) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(db);
    if (rc != SQLITE_OK) Fail(rc);
  }

  sqlite3* Handle() const { return db_.get(); }

  void Exec(const char* sql) { Check(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr)); }

  TStatement Prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                             nullptr));
    return TStatement(statement);
  }

  // Runs the bound statement to its end and makes it ready for new values.
  void Step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) Fail(rc);
  }

  void Check(int rc) {
    if (rc != SQLITE_OK) Fail(rc);
  }

 private:
  [[noreturn]] void Fail(int rc) {
    if (rc == SQLITE_NOMEM) throw std::bad_alloc();
    RaiseTargetError(target_, db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc));
  }

  std::string target_;
  TDb db_;
};

// The database at the target, open through SQLite, so that its locks, its
// journal and its write-ahead log are honoured: a journal left by a writer
// that died is rolled back before anything else, and the new content goes
// in as one transaction of SQLite's. A file this made is removed again
// unless the export completes.
class TTarget {
 public:
  TTarget(const std::string& path, const TExportStop& stop) : path_(path), stop_(stop) {
    struct stat st {};
    // A link, even one to nothing, is the user's: never removed.
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(db);
    if (rc != SQLITE_OK) Fail(rc);
    if (!existed && ::stat(path.c_str(), &st) == 0) made_ = {st.st_dev, st.st_ino};
    sqlite3_busy_handler(db_.get(), OnBusy, this);
  }

  ~TTarget() {
    db_.reset();
    struct stat st {};
    if (made_ && !kept_ && ::stat(path_.c_str(), &st) == 0 && std::pair(st.st_dev, st.st_ino) == *made_)
      ::unlink(path_.c_str());
  }
  TTarget(const TTarget&) = delete;
  TTarget& operator=(const TTarget&) = delete;

  // The page size the new content must have: a database in WAL mode takes
  // a copy of its own page size only. Refuses what is no database, and a
  // database that holds tables but is no export, rather than destroy it.
  int PageSize() {
    int tables = 0;
    int exports = 0;
    Query("SELECT count(*), count(CASE WHEN type = 'table' AND name = 'export_info' THEN 1 END) FROM sqlite_master",
          tables, exports);
    if (tables > 0 && exports == 0)
      RaiseTargetError(path_, "このプログラムがエクスポートしたデータベースではないため、置き換えません");
    int size = 0;
    int unused = 0;
    Query("PRAGMA page_size", size, unused);
    return size;
  }

  // Replaces the whole content by that of `source`, in one transaction.
  void CopyFrom(sqlite3* source) {
    sqlite3_backup* backup = sqlite3_backup_init(db_.get(), "main", source, "main");
    if (!backup) Fail(sqlite3_errcode(db_.get()));
    int rc = SQLITE_OK;
    while ((rc = sqlite3_backup_step(backup, kCopyPages)) == SQLITE_OK && !Stopped()) {
    }
    // Unfinished, the transaction is rolled back: the old content stays.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) Fail(rc);
    kept_ = true;
  }

 private:
  static int OnBusy(void* self, int count) {
    const auto* target = static_cast<const TTarget*>(self);
    if (target->Stopped() || count * kBusyStepMs >= kLockPatienceMs) return 0;
    sqlite3_sleep(kBusyStepMs);
    return 1;
  }

  bool Stopped() const { return stop_ && stop_(); }

  // The first row's two columns (0 for NULL).
  void Query(const char* sql, int& first, int& second) {
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr);
    const TStatement statement(raw);
    if (prepared != SQLITE_OK) Fail(prepared);
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW) Fail(rc);
    first = sqlite3_column_int(statement.get(), 0);
    second = sqlite3_column_count(statement.get()) > 1 ? sqlite3_column_int(statement.get(), 1) : 0;
  }

  [[noreturn]] void Fail(int rc) {
    if (Stopped()) throw EAbort("中止");
    switch (rc & 0xFF) {
      case SQLITE_NOMEM:
        throw std::bad_alloc();
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        RaiseTargetError(path_, "他のプログラムがこのデータベースを使用中です");
      case SQLITE_NOTADB:
        RaiseTargetError(path_, "SQLiteのデータベースではないため、置き換えません");
      default:
        break;
    }
    // The system's reason where a call of the system failed ("No space
    // left on device"), else SQLite's own.
    const int err = db_ ? sqlite3_system_errno(db_.get()) : 0;
    RaiseTargetError(path_, err != 0 ? SystemErrorText(err) : db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc));
  }

  std::string path_;
  const TExportStop& stop_;
  TDb db_;
  std::optional<std::pair<dev_t, ino_t>> made_;
  bool kept_ = false;
};

std::string InsertSql(const char* table, int columns, int rows) {
  std::string sql = std::string("INSERT INTO ") + table + " VALUES ";
  for (int r = 0; r < rows; ++r) {
    sql += r == 0 ? "(" : ",(";
    for (int c = 0; c < columns; ++c) sql += c == 0 ? "?" : ",?";
    sql += ')';
  }
  return sql;
}

// A kind's rows of draws, its name and its NULLs written into the statement:
// only the number, the date and the kind's values are bound.
std::string DrawInsertSql(const TDrawShape& shape, int rows) {
  std::string row = "('" + std::string(shape.Name) + "',?,?";
  for (int k = 0; k < 6; ++k) row += k < shape.Picks ? ",?" : ",NULL";
  row += shape.Bonus ? ",?)" : ",NULL)";
  std::string sql = "INSERT INTO draws VALUES " + row;
  for (int r = 1; r < rows; ++r) sql += "," + row;
  return sql;
}

void BindText(sqlite3_stmt* statement, int at, std::string_view text, TDatabase& db) {
  db.Check(sqlite3_bind_text(statement, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
}

void BindInt(sqlite3_stmt* statement, int at, std::int64_t value, TDatabase& db) {
  db.Check(sqlite3_bind_int64(statement, at, value));
}

// The draws of every kind. Kinds go in the order of their names, so each
// row lands at the end of the primary key's index, the cheapest place.
void InsertDraws(TDatabase& db, const TDrawHistory& history, const TExportStop& stop) {
  std::array<TDrawKind, kDrawKinds> kinds = AllDrawKinds;
  std::sort(kinds.begin(), kinds.end(), [](TDrawKind a, TDrawKind b) { return DrawShape(a).Name < DrawShape(b).Name; });
  char dates[kBatch][10];
  for (TDrawKind kind : kinds) {
    const TDrawShape& shape = DrawShape(kind);
    const int values = shape.Picks + (shape.Bonus ? 1 : 0);
    const int columns = 2 + values;
    const TStatement batch = db.Prepare(DrawInsertSql(shape, kBatch));
    const TStatement single = db.Prepare(DrawInsertSql(shape, 1));
    const std::vector<TDraw>& draws = history[kind].Draws;
    for (std::size_t at = 0, steps = 0; at < draws.size(); ++steps) {
      if (steps % 64 == 0) CheckStop(stop);
      const bool whole = draws.size() - at >= kBatch;
      sqlite3_stmt* statement = whole ? batch.get() : single.get();
      for (int r = 0, rows = whole ? kBatch : 1; r < rows; ++r, ++at) {
        const TDraw& draw = draws[at];
        const int base = r * columns;
        WriteIsoDate(draw.Date, dates[r]);
        BindInt(statement, base + 1, draw.Number, db);
        BindText(statement, base + 2, std::string_view(dates[r], 10), db);
        for (int k = 0; k < values; ++k) BindInt(statement, base + 3 + k, draw.Values[static_cast<std::size_t>(k)], db);
      }
      db.Step(statement);
    }
  }
}

// "yyyy-mm-ddThh:mm:ss+hh:mm" of the local time now.
std::string LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[32];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &local);
  const long minutes = local.tm_gmtoff / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s%c%02ld:%02ld", time, minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
                std::labs(minutes) % 60);
  return text;
}

void InsertReport(TDatabase& db, const TDrawHistory& history, const std::string& resultDir,
                  const TExportSummary& summary) {
  const TStatement info = db.Prepare(InsertSql("export_info", 8, 1));
  const std::string now = LocalTimeNow();
  BindText(info.get(), 1, now, db);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(resultDir, ec);
  const std::string folder = ec ? resultDir : absolute.string();  // bound without a copy: must outlive the step
  BindText(info.get(), 2, folder, db);
  BindText(info.get(), 3, NUMLOTO_VERSION, db);
  BindInt(info.get(), 4, history.Files, db);
  BindInt(info.get(), 5, history.UnreadableFiles, db);
  BindInt(info.get(), 6, history.OtherRows, db);
  BindInt(info.get(), 7, summary.SkippedRows, db);
  BindInt(info.get(), 8, summary.Conflicts, db);
  db.Step(info.get());

  const TStatement kinds = db.Prepare(InsertSql("export_kinds", 4, 1));
  const TStatement conflicts = db.Prepare(InsertSql("conflicts", 2, 1));
  const TStatement skipped = db.Prepare(InsertSql("skipped_rows", 3, 1));
  for (TDrawKind kind : AllDrawKinds) {
    const std::string_view name = DrawShape(kind).Name;
    const TKindHistory& h = history[kind];
    BindText(kinds.get(), 1, name, db);
    BindInt(kinds.get(), 2, static_cast<std::int64_t>(h.Draws.size()), db);
    BindInt(kinds.get(), 3, h.SkippedRows, db);
    BindInt(kinds.get(), 4, static_cast<std::int64_t>(h.Conflicts.size()), db);
    db.Step(kinds.get());
    for (std::int64_t number : h.Conflicts) {
      BindText(conflicts.get(), 1, name, db);
      BindInt(conflicts.get(), 2, number, db);
      db.Step(conflicts.get());
    }
    for (const TRowPlace& place : h.SkippedAt) {
      BindText(skipped.get(), 1, name, db);
      BindText(skipped.get(), 2, place.File, db);
      BindInt(skipped.get(), 3, place.Line, db);
      db.Step(skipped.get());
    }
  }
}

}  // namespace

TExportSummary ExportSqlite(const std::string& resultDir, const std::string& target, const TExportStop& stop) {
  TExportSummary summary;
  std::string folder = resultDir;
  const TDrawHistory history = ReadExportHistory(folder, summary);
  CheckStop(stop);
  summary.Target = target;

  // The target first: what cannot be replaced is refused before any work.
  ForceDirectories(ExtractFilePath(target));
  TTarget out(target, stop);
  const int pageSize = out.PageSize();

  // Built in memory, then copied into the target in one transaction.
  TDatabase db(target);
  db.Exec(("PRAGMA page_size = " + std::to_string(pageSize)).c_str());
  // Nothing to roll back to: a failure drops the whole database.
  db.Exec("PRAGMA journal_mode = OFF");
  db.Exec(kSchema);
  db.Exec("BEGIN");
  InsertDraws(db, history, stop);
  InsertReport(db, history, folder, summary);
  db.Exec("COMMIT");
  CheckStop(stop);
  out.CopyFrom(db.Handle());
  summary.Written.push_back(target);
  return summary;
}

}  // namespace numloto
