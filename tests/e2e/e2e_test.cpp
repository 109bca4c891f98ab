// The whole road through the real window: both acquisitions from a real web
// server serving the sample site, then preparation and analysis, checked
// against the served pages, the expected result files and the log boxes.
#include <dirent.h>
#include <gtest/gtest.h>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "export/exports.h"
#include "history/draw_history.h"
#include "run/folders.h"
#include "settings/site_url.h"
#include "shell/draws_view.h"
#include "shell/main_window.h"
#include "shell/stats_view.h"
#include "site_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/window_support.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using test::MemoMessages;
using test::ReadFile;
using test::TSiteServer;
using test::TTempDir;
using TLines = std::vector<std::string>;

struct TFamily {
  const char* folder;  // under the site's root
  const char* index;   // the index page's file name
};
const TFamily kNumbers{"numbers", "numtop01.html"};
const TFamily kLoto{"miniloto", "lototop01.html"};

// The links of an index page in the order the program finds them, as the
// site's generator wrote them down.
TLines Links(const TFamily& family) {
  const std::string stem = std::string(family.index).substr(0, std::string(family.index).size() - 5);
  std::ifstream in(std::string(NUMLOTO_LINKS) + "/" + stem + ".txt");
  TLines links;
  for (std::string line; std::getline(in, line);) links.push_back(line);
  EXPECT_FALSE(links.empty()) << "no links listed for " << family.index;
  return links;
}

// Entry names of a folder in the order the file system gives them, which
// is the order the runs visit them in.
TLines FolderOrder(const std::string& folder) {
  TLines names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

TLines Sorted(TLines v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::string Fmt(const char* format, int a, int b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// Log comparison that names the first line that differs, not two walls
// of text.
void ExpectLog(const TLines& got, const TLines& want, const char* box) {
  const std::size_t common = std::min(got.size(), want.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (got[i] != want[i]) {
      ADD_FAILURE() << box << " line " << i + 1 << "\n  got:      " << got[i] << "\n  expected: " << want[i];
      return;
    }
  }
  if (got.size() != want.size()) {
    ADD_FAILURE() << box << " holds " << got.size() << " lines, " << want.size()
                  << " expected; first extra: " << (got.size() > common ? got[common] : want[common]);
  }
}

// The kind name a cleaned page's file name gives, or "" for none.
std::string KindName(const std::string& name) {
  static const std::vector<std::pair<std::regex, std::string>> kinds = {
      {std::regex(R"(loto\d{4}\.html)"), "MINI LOTO 過去のデータ"},
      {std::regex(R"(loto6\d{4}\.html)"), "LOTO6 過去のデータ"},
      {std::regex(R"(loto-h\d{4}\.html)"), "MINI LOTO 最近のデータ"},
      {std::regex(R"(lt6-h\d{4}\.html)"), "LOTO6 最近のデータ"},
      {std::regex(R"(num\d{4}\.html)"), "NUMBERS共通 過去のデータ"},
      {std::regex(R"(num3-h\d{4}\.html)"), "NUMBERS3 最近のデータ"},
      {std::regex(R"(num4-h\d{4}\.html)"), "NUMBERS4 最近のデータ"},
  };
  for (const auto& [pattern, kind] : kinds)
    if (std::regex_match(name, pattern)) return kind;
  return "";
}

// What the site's generator counted for one kind (tests/e2e/draws.txt).
struct TKindCounts {
  int draws = 0;
  std::string first, firstDate, last, lastDate;
  std::vector<std::vector<int>> drawn;  // per place (NUMBERS) or one list (LOTO)
  std::vector<int> bonus;
};

std::map<std::string, TKindCounts> GeneratorCounts() {
  std::map<std::string, TKindCounts> counts;
  std::ifstream in(NUMLOTO_DRAWS);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string what, kind;
    fields >> what >> kind;
    if (what == "draw") continue;  // the draws themselves, for the exports
    TKindCounts& c = counts[kind];
    if (what == "draws") {
      fields >> c.draws >> c.first >> c.firstDate >> c.last >> c.lastDate;
      continue;
    }
    std::string place;
    fields >> place;
    std::vector<int> times;
    for (int t; fields >> t;) times.push_back(t);
    (what == "bonus" ? c.bonus : c.drawn.emplace_back()) = times;
  }
  EXPECT_EQ(counts.size(), 4u) << "draws.txt lists " << counts.size() << " kinds";
  return counts;
}

// The generator's draws of one kind as the list of draws must show them,
// oldest first: 回, 抽せん日, the numbers and, for LOTO, the bonus.
std::map<std::string, std::vector<TLines>> GeneratorDraws() {
  std::map<std::string, std::vector<TLines>> draws;
  std::ifstream in(NUMLOTO_DRAWS);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string what, kind, number, date;
    fields >> what >> kind >> number >> date;
    if (what != "draw") continue;
    std::vector<int> values;
    for (int v; fields >> v;) values.push_back(v);
    const bool loto = kind == "MINI_LOTO" || kind == "LOTO6";
    std::string shown;
    for (std::size_t k = 0; k + (loto ? 1 : 0) < values.size(); ++k)
      shown += (k ? " " : "") + Fmt(loto ? "%02d" : "%d", values[k], 0);
    TLines row = {"第" + number + "回", date, shown};
    if (loto) row.push_back(Fmt("%02d", values.back(), 0));
    draws[kind].push_back(row);
  }
  return draws;
}

// "新しい抽せん: ..." for a road that brought every draw of the generator.
TLines AllDrawsNew(const std::map<std::string, TKindCounts>& counts) {
  TLines lines;
  for (const auto& [tag, name] : std::vector<std::pair<std::string, std::string>>{
           {"NUM3", "NUMBERS3"}, {"NUM4", "NUMBERS4"}, {"MINI_LOTO", "MINI LOTO"}, {"LOTO6", "LOTO6"}}) {
    const TKindCounts& c = counts.at(tag);
    lines.push_back("新しい抽せん: " + name + " " + std::to_string(c.draws) + "件 (第" + c.first + "回 " + c.firstDate +
                    " ～ 第" + c.last + "回 " + c.lastDate + ")");
  }
  return lines;
}

std::vector<int> BarValues(const QChartView* view, int set) {
  std::vector<int> values;
  const auto* series = qobject_cast<const QBarSeries*>(view->chart()->series().value(0));
  if (!series || set >= series->count()) return values;
  const QBarSet* bars = series->barSets()[set];
  for (int k = 0; k < bars->count(); ++k) values.push_back(static_cast<int>(bars->at(k)));
  return values;
}

// One column of the table as shown, rows first to last.
std::vector<int> Column(const QTableView* grid, int column, int from, int count) {
  std::vector<int> values;
  for (int row = from; row < from + count; ++row) values.push_back(grid->model()->index(row, column).data().toInt());
  return values;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loopback traffic must never be sent to a proxy the machine may set.
    site_ = temp_.Path() + "site/";
    fs::copy(NUMLOTO_SAMPLE_SITE, site_, fs::copy_options::recursive);
    ASSERT_NO_THROW(server_ = std::make_unique<TSiteServer>(NUMLOTO_PYTHON3, site_, temp_.Path() + "server.log"));
    InitFolders(temp_.Path() + "app");
    form_ = std::make_unique<TForm1>();
    form_->show();
    form_->LblUrlNum->setText(QString::fromStdString(IndexUrl(kNumbers)));
    form_->LblUrlLoto->setText(QString::fromStdString(IndexUrl(kLoto)));
  }

  void TearDown() override {
    form_.reset();
    server_.reset();
  }

  std::string IndexUrl(const TFamily& f) const { return server_->Url(std::string(f.folder) + "/" + f.index); }

  void Press(int mainTab, int acquireTab = 0) {
    form_->PageMain->setCurrentIndex(mainTab);
    form_->Page1->setCurrentIndex(acquireTab);
    form_->BitBtn1Click();
    EXPECT_TRUE(errors_.empty()) << "error shown: " << errors_.front();
    errors_.clear();
  }

  void WholeRoad() {
    Press(0, 0);
    Press(0, 1);
    Press(1);
    Press(2);
  }

  // The served pages are the sample site's, byte for byte (the server's
  // copy of it only loses a page in the second pass).
  static std::string SitePath(const TFamily& f, const std::string& name) {
    return std::string(NUMLOTO_SAMPLE_SITE) + "/" + f.folder + "/" + name;
  }
  static std::size_t ServedSize(const TFamily& f, const std::string& name) { return fs::file_size(SitePath(f, name)); }

  // One acquisition's log; `missing` names a page the server no longer has.
  // `again`: the pages are those saved by an earlier run, unchanged.
  TLines AcquisitionLog(const TFamily& f, const std::string& missing = "", bool again = false) const {
    const std::string unchanged = again ? " (更新なし)" : "";
    const TLines links = Links(f);
    const std::string base = server_->Url(std::string(f.folder) + "/");
    const int n = static_cast<int>(links.size());
    TLines log = {"取得開始: " + IndexUrl(f),
                  "取得完了: " + std::to_string(ServedSize(f, f.index)) + " バイト" + unchanged,
                  "保存完了: " + DatDir + f.index, "URL抽出開始: " + DatDir + f.index};
    for (const std::string& link : links) log.push_back("発見: " + base + link);
    log.push_back("URL抽出完了");
    log.push_back("データページ取得開始: 全" + std::to_string(n) + "ファイル");
    int failed = 0;
    for (int k = 0; k < n; ++k) {
      const std::string& link = links[static_cast<std::size_t>(k)];
      log.push_back(Fmt("(%2d/%2d)", k + 1, n) + "取得開始: " + base + link);
      if (link == missing) {
        log.push_back("       取得失敗: HTTP 404");
        ++failed;
        continue;
      }
      log.push_back("       取得完了: " + std::to_string(ServedSize(f, link)) + " バイト" + unchanged);
      log.push_back("       保存完了: " + DatDir + link);
    }
    log.push_back("データページ取得完了");
    if (failed > 0) log.push_back(Fmt("取得失敗: %d / %d ファイル", failed, n));
    return log;
  }

  static TLines PreparationLog() {
    TLines log = {"解析前準備開始"};
    for (const std::string& name : FolderOrder(DatDir)) {
      log.insert(log.end(),
                 {"  対象: " + DatDir + name, "  HTMLタグ除去", "  空白・空行除去", "  保存完了: " + WorkDir + name});
    }
    log.push_back("解析前準備完了");
    return log;
  }

  // `news`: the lines that say what the run brought.
  static TLines AnalysisLog(const TLines& news) {
    TLines log = {"解析開始"};
    for (const std::string& name : FolderOrder(WorkDir)) {
      log.push_back("  対象: " + WorkDir + name);
      const std::string kind = KindName(name);
      if (kind.empty()) {
        log.push_back("  処理せず: " + name);
        continue;
      }
      char field[256];
      std::snprintf(field, sizeof field, "%10s", name.c_str());
      log.push_back(std::string("  判定結果: ") + field + " ... " + kind);
      log.push_back("  保存完了: " + ResultDir + name.substr(0, name.size() - 5) + ".txt");
    }
    log.push_back("解析完了");
    log.insert(log.end(), news.begin(), news.end());
    return log;
  }

  // dat/ holds the index pages and every linked page, byte for byte as
  // served; result/ holds exactly the expected result files.
  void ExpectFoldersMatch() const {
    std::map<std::string, std::string> served;
    for (const TFamily* f : {&kNumbers, &kLoto}) {
      served[f->index] = SitePath(*f, f->index);
      for (const std::string& link : Links(*f)) served[link] = SitePath(*f, link);
    }
    TLines servedNames;
    for (const auto& [name, path] : served) servedNames.push_back(name);
    EXPECT_EQ(Sorted(FolderOrder(DatDir)), servedNames);
    for (const auto& [name, path] : served) {
      if (fs::exists(DatDir + name)) {
        EXPECT_TRUE(ReadFile(DatDir + name) == ReadFile(path)) << "dat/" << name;
      }
    }

    const std::string golden = std::string(NUMLOTO_GOLDEN) + "/";
    const TLines goldenNames = Sorted(FolderOrder(golden));
    ASSERT_FALSE(goldenNames.empty());
    EXPECT_EQ(Sorted(FolderOrder(ResultDir)), goldenNames);
    for (const std::string& name : goldenNames) {
      if (!fs::exists(ResultDir + name)) continue;
      const std::string got = ReadFile(ResultDir + name);
      const std::string want = ReadFile(golden + name);
      EXPECT_TRUE(got == want) << "result/" << name << " differs from the expected file (" << got.size() << " bytes, "
                               << want.size() << " expected)";
    }
  }

  // The newest draw of each kind came from a recent-data page alone: the
  // past-data result files stop short of it, as the site's past pages lag.
  static void ExpectNewestOnRecentPagesOnly() {
    const auto counts = GeneratorCounts();
    std::map<std::string, std::int64_t> pastLast, recentLast;
    for (const std::string& name : FolderOrder(ResultDir)) {
      const bool recent = name.find("-h") != std::string::npos;
      std::istringstream rows(ReadFile(ResultDir + name));
      for (std::string row; std::getline(rows, row);) {
        TDrawKind kind = dkNumbers3;
        TDraw draw;
        if (!row.empty() && row.back() == '\r') row.pop_back();
        ASSERT_EQ(ReadDrawRow(row, kind, draw), rrDraw) << name;
        std::int64_t& last = (recent ? recentLast : pastLast)[std::string(DrawShape(kind).Tag)];
        last = std::max(last, draw.Number);
      }
    }
    for (const auto& [kind, c] : counts) {
      EXPECT_EQ(recentLast[kind], std::stoll(c.last)) << kind;
      EXPECT_LT(pastLast[kind], std::stoll(c.last)) << kind;
    }
  }

  // Loopback traffic must never be sent to a proxy the machine may set.
  test::TScopedEnv noProxy_{"no_proxy", "127.0.0.1,localhost"};
  TTempDir temp_;
  std::string site_;
  std::unique_ptr<TSiteServer> server_;
  std::unique_ptr<TForm1> form_;
  test::TErrorBoxes boxes_;
  std::vector<std::string>& errors_ = boxes_.texts;
};

TEST_F(EndToEnd, WholeRoadGivesTheServedPagesTheExpectedResultsAndTheLogs) {
  WholeRoad();

  ExpectFoldersMatch();
  ExpectNewestOnRecentPagesOnly();
  ExpectLog(MemoMessages(form_->MemNumbers), AcquisitionLog(kNumbers), "MemNumbers");
  ExpectLog(MemoMessages(form_->MemLoto), AcquisitionLog(kLoto), "MemLoto");
  ExpectLog(MemoMessages(form_->MemPre), PreparationLog(), "MemPre");
  ExpectLog(MemoMessages(form_->MemMain), AnalysisLog(AllDrawsNew(GeneratorCounts())), "MemMain");
  // Every fetched page was cleaned and looked at.
  EXPECT_EQ(Sorted(FolderOrder(WorkDir)), Sorted(FolderOrder(DatDir)));

  // 統計 shows the draws the site's generator counted, each kind apart.
  Press(3);
  const TStatsView& stats = *form_->TabSheet6;
  const auto counts = GeneratorCounts();
  struct TView {
    const char* kind;
    QLabel* summary;
    QChartView* chart;
    QTableView* grid;
  };
  for (const TView& v : {TView{"NUM3", stats.LblStatsNum3, stats.ChartStatsNum3, stats.GridStatsNum3},
                         TView{"NUM4", stats.LblStatsNum4, stats.ChartStatsNum4, stats.GridStatsNum4},
                         TView{"MINI_LOTO", stats.LblStatsMiniLoto, stats.ChartStatsMiniLoto, stats.GridStatsMiniLoto},
                         TView{"LOTO6", stats.LblStatsLoto6, stats.ChartStatsLoto6, stats.GridStatsLoto6}}) {
    const TKindCounts& c = counts.at(v.kind);
    EXPECT_EQ(v.summary->text().toStdString(), "抽せん " + std::to_string(c.draws) + "回分: 第" + c.first + "回 (" +
                                                   c.firstDate + ") ～ 第" + c.last + "回 (" + c.lastDate +
                                                   ")　欠番: なし　読めない行: 0　食い違い: なし")
        << v.kind;
    const bool loto = !c.bonus.empty();
    const int span = loto ? static_cast<int>(c.drawn[0].size()) : 10;
    for (std::size_t place = 0; place < c.drawn.size(); ++place) {
      EXPECT_EQ(BarValues(v.chart, static_cast<int>(place)), c.drawn[place]) << v.kind << " place " << place;
      EXPECT_EQ(Column(v.grid, loto ? 1 : 2, static_cast<int>(place) * span, span), c.drawn[place])
          << v.kind << " place " << place;
    }
    if (loto) {
      EXPECT_EQ(BarValues(v.chart, 1), c.bonus) << v.kind;
      EXPECT_EQ(Column(v.grid, 2, 0, span), c.bonus) << v.kind;
    }
  }
}

// The list of draws holds every draw of the generator, newest first, with
// the newest above it.
TEST_F(EndToEnd, WholeRoadListsTheSiteDrawsNewestFirst) {
  WholeRoad();
  form_->PageMain->setCurrentWidget(form_->TabSheet7);
  const TDrawsView& list = *form_->TabSheet7;
  const auto draws = GeneratorDraws();
  const char* const tags[] = {"NUM3", "NUM4", "MINI_LOTO", "LOTO6"};
  for (TDrawKind kind : AllDrawKinds) {
    SCOPED_TRACE(tags[kind]);
    const std::vector<TLines>& want = draws.at(tags[kind]);
    ASSERT_FALSE(want.empty());
    const TLines& newest = want.back();
    std::string latest = "最新 " + newest[0] + " " + newest[1] + " " + newest[2];
    if (newest.size() > 3) latest += " (" + newest[3] + ")";
    EXPECT_EQ(list.LblDrawsLatest[kind]->text().toStdString(), latest);
    const QAbstractItemModel& model = *list.GridDraws[kind]->model();
    ASSERT_EQ(model.rowCount(), static_cast<int>(want.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
      TLines shown;
      for (int column = 0; column < model.columnCount(); ++column)
        shown.push_back(model.index(row, column).data().toString().toStdString());
      ASSERT_EQ(shown, want[want.size() - 1 - static_cast<std::size_t>(row)]) << "row " << row;
    }
  }
}

// Reads an export back with Python's own sqlite3 and csv modules and
// compares it with the generator's draws: "ok\n", or what differs.
std::string CheckExport(const std::string& database, const std::string& csvFolder) {
  const std::string command = std::string(NUMLOTO_PYTHON3) + " '" + NUMLOTO_CHECK_EXPORT + "' '" + NUMLOTO_DRAWS +
                              "' '" + database + "' '" + csvFolder + "' cp932 2>&1";
  FILE* check = ::popen(command.c_str(), "r");
  if (!check) return "cannot run " + command;
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, check)) said += buffer;
  if (::pclose(check) != 0) said += "(exit status not 0)";
  return said;
}

TEST_F(EndToEnd, WholeRoadExportedReadsBackAsTheSiteDraws) {
  WholeRoad();
  const std::string out = temp_.Path() + "exports/";
  ExportSqlite(ResultDir, out + "draws.sqlite");
  ExportCsv(ResultDir, out + "csv", ceCp932);
  EXPECT_EQ(CheckExport(out + "draws.sqlite", out + "csv"), "ok\n");
}

// The command's road on the same site: the same result files, and its
// statistics and exports hold the site's draws, the newest ones included.
TEST_F(EndToEnd, CommandRoadGivesTheExpectedResultsStatisticsAndExports) {
  test::TCliOptions options;
  options.env = {"XDG_CONFIG_HOME=" + temp_.Path() + "config", "HOME=" + temp_.Path() + "home",
                 "XDG_DATA_HOME=" + temp_.Path() + "data", "no_proxy=127.0.0.1,localhost"};
  const std::vector<std::string> base = {"--data-dir", temp_.Path() + "app"};
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), base.begin(), base.end());
    return test::RunCli(args, options);
  };
  const test::TCliResult update = run({"--site", SiteRoot(server_->Url("")), "--quiet", "update"});
  ASSERT_EQ(update.status, 0) << update.err;
  ExpectFoldersMatch();
  ExpectNewestOnRecentPagesOnly();

  const test::TCliResult stats = run({"stats", "--format", "json"});
  ASSERT_EQ(stats.status, 0) << stats.err;
  const auto json = nlohmann::json::parse(stats.out);
  const auto counts = GeneratorCounts();
  for (const auto& [kind, name] : {std::pair{"NUM3", "numbers3"}, std::pair{"NUM4", "numbers4"},
                                   std::pair{"MINI_LOTO", "miniloto"}, std::pair{"LOTO6", "loto6"}}) {
    const TKindCounts& c = counts.at(kind);
    const auto& k = json.at(name);
    EXPECT_EQ(k.at("draws"), c.draws) << kind;
    EXPECT_EQ(k.at("last").at("number").get<std::int64_t>(), std::stoll(c.last)) << kind;
    EXPECT_EQ(k.at("last").at("date"), std::regex_replace(c.lastDate, std::regex("/"), "-")) << kind;
    EXPECT_EQ(k.at("conflicts").size(), 0u) << kind;
    EXPECT_EQ(k.at("skipped_rows"), 0) << kind;
  }

  const std::string out = temp_.Path() + "exports/";
  ASSERT_EQ(run({"-q", "export", "--sqlite", out + "draws.sqlite"}).status, 0);
  ASSERT_EQ(run({"-q", "export", "--csv", out + "csv", "--encoding", "cp932"}).status, 0);
  EXPECT_EQ(CheckExport(out + "draws.sqlite", out + "csv"), "ok\n");
}

TEST_F(EndToEnd, PageGoneFromTheServerIsLoggedAndItsEarlierCopyAndResultSurvive) {
  const std::string gone = "num0002.html";
  WholeRoad();
  const std::string savedPage = ReadFile(DatDir + gone);
  const std::string savedResult = ReadFile(ResultDir + "num0002.txt");
  ASSERT_TRUE(savedPage == ReadFile(SitePath(kNumbers, gone)));
  const TLines firstNumbersRun = MemoMessages(form_->MemNumbers);
  const TLines firstLotoRun = MemoMessages(form_->MemLoto);

  fs::rename(site_ + "numbers/" + gone, temp_.Path() + gone);
  WholeRoad();

  // The acquisition logs keep the first run above the second.
  TLines numbers = firstNumbersRun;
  const TLines second = AcquisitionLog(kNumbers, gone, /*again=*/true);
  numbers.insert(numbers.end(), second.begin(), second.end());
  ExpectLog(MemoMessages(form_->MemNumbers), numbers, "MemNumbers");
  TLines loto = firstLotoRun;
  const TLines secondLoto = AcquisitionLog(kLoto, "", /*again=*/true);
  loto.insert(loto.end(), secondLoto.begin(), secondLoto.end());
  ExpectLog(MemoMessages(form_->MemLoto), loto, "MemLoto");
  ExpectLog(MemoMessages(form_->MemPre), PreparationLog(), "MemPre");
  // The second road brought nothing new.
  ExpectLog(MemoMessages(form_->MemMain), AnalysisLog({"新しい抽せん: なし"}), "MemMain");
  EXPECT_EQ(form_->StatusPanel1->text(), QStringLiteral("解析完了、新しい抽せん: なし"));

  EXPECT_TRUE(ReadFile(DatDir + gone) == savedPage);
  EXPECT_TRUE(ReadFile(ResultDir + "num0002.txt") == savedResult);
  ExpectFoldersMatch();
}

}  // namespace
}  // namespace numloto
