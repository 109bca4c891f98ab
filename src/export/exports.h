#pragma once
// The draw history (ReadDrawHistory) written out for other tools: one SQLite
// database, or one CSV file per kind. Both read the result folder afresh,
// refuse a history that is not whole, and write only the target they are
// given: a failed export leaves every earlier file as it was and no
// temporary behind.
//
// The database is written through SQLite itself, under its write lock, in
// one transaction, so that its journal, its write-ahead log and the other
// programs that have it open see the old database or the new one, never a
// mix. The CSV files are each put in place atomically (a rename).
//
// The database holds the table `draws` (one row per draw) and what the
// statistics tab reports besides the draws: `export_info` (one row: the
// export's time, folder, program version and totals), `export_kinds` (one
// row per kind: draws, rows skipped, conflicts), `conflicts` (each draw
// number the files disagree on) and `skipped_rows` (where the first rows
// that did not read are, at most kSkippedPlaces per kind). README.md gives
// the columns.
//
// A CSV file (RFC 4180, CR LF) has one header row, then one row per draw
// ascending by number: number, date (yyyy-mm-dd), the digits from the left
// (NUMBERS) or the main numbers ascending and the bonus (LOTO).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "history/draw_history.h"

namespace numloto {

struct TExportSummary {
  std::string Target;                            // the database file, or the CSV folder ending in "/"
  std::vector<std::string> Written;              // the files put in place
  std::array<std::int64_t, kDrawKinds> Draws{};  // draws written, per kind
  int FilesRead = 0;                             // result files read
  int SkippedRows = 0;                           // rows of a kind that did not read, all kinds
  int Conflicts = 0;                             // draws the files disagree on, all kinds

  std::int64_t TotalDraws() const;
};

// "エクスポート完了: <draws> 件 → <target>", then the rows skipped and the
// conflicts when there are any.
std::string ExportSummaryText(const TExportSummary& summary);

// Asked at the export's safe points; true stops it there with EAbort("中止"),
// leaving every earlier file as it was. An empty one never stops it.
using TExportStop = std::function<bool()>;

// Writes the draws of the result files in `resultDir` (UTF-8; a final "/"
// may be left off) as the SQLite database at `target`: a new file, or an
// earlier export (or an empty database) whose whole content is replaced in
// one transaction; missing parent folders are created. Throws:
// - EError with "結果ファイルがありません。取得・解析準備・解析を実行してください。"
//   when the folder holds no result file (so a wrong folder never empties
//   an earlier export), or naming the folder or the first file that cannot
//   be read ("結果フォルダ <path> を読めません", "結果ファイル <path> を読め
//   ません"), with the system's reason as detail;
// - EFCreateError "ファイル <target> を作成できません" with the reason as
//   detail when the database cannot be written: among them a file that is
//   no SQLite database or a database that is no export (neither is ever
//   replaced), and a database another program holds locked for longer than
//   kLockPatienceMs (a reader without a write-ahead log, or a writer).
TExportSummary ExportSqlite(const std::string& resultDir, const std::string& target, const TExportStop& stop = {});

// How long an export waits for another program's lock on its database.
inline constexpr int kLockPatienceMs = 2000;

enum TCsvEncoding : std::uint8_t { ceUtf8, ceCp932 };

// "utf-8" or "cp932", in any case; false for anything else.
bool CsvEncodingFromName(std::string_view name, TCsvEncoding& encoding);

// Writes numbers3.csv, numbers4.csv, miniloto.csv and loto6.csv into
// `folder` (created when missing), each replaced atomically, every kind's
// file even when it has no draws. Fails as ExportSqlite does; a folder
// standing where one of the files should go fails before any file is
// replaced, while a write that fails later (a full disk) may leave some
// files new and the rest as they were, each whole.
TExportSummary ExportCsv(const std::string& resultDir, const std::string& folder, TCsvEncoding encoding = ceUtf8,
                         const TExportStop& stop = {});

// The CSV file name of a kind ("numbers3.csv" ...).
std::string_view CsvFileName(TDrawKind kind);

}  // namespace numloto
