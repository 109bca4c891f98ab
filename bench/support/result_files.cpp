/*
 * Writes synthetic result files from a single default-seeded TRandom, so the output is the same
 * bytes every time, in CP932 with CR LF line ends. WriteResultFiles gives MINI_LOTO and LOTO6
 * `files / 4` files each and gives NUMBERS the rest, and each NUMBERS draw yields a NUM3 row and a
 * NUM4 row. TDate::Add advances a week per LOTO draw and a day per NUMBERS draw.
 * TakeResultFilesOption is called from a benchmark's own argument loop and takes only the options
 * it knows.
 */
#include "result_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "text/cp932.h"

namespace numloto::bench {
namespace {

namespace fs = std::filesystem;

// Add steps one day at a time with the Gregorian leap rule: 2000/2/28 plus 1 gives 2000/2/29
// because 2000 is divisible by 400, and 1999/12/31 plus 1 gives 2000/1/1.
struct TDate {
  int y, m, d;
  void Add(int days) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (days-- > 0) {
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      if (++d > (m == 2 && leap ? 29 : kDays[m - 1])) {
        d = 1;
        if (++m > 12) m = 1, ++y;
      }
    }
  }
};

// The date line as pages write it, then its normalised field.
std::string DateFields(const TDate& t, int n) {
  char buf[64];
  // The draw number picks the form: draw 3 gives "1999/4/20", draw 1 gives "1999.04.06", and draw
  // 2 gives the 年月日 form.
  if (n % 3 == 0)
    std::snprintf(buf, sizeof buf, "%d/%d/%d,%04d/%02d/%02d", t.y, t.m, t.d, t.y, t.m, t.d);
  else if (n % 3 == 1)
    std::snprintf(buf, sizeof buf, "%d.%02d.%02d,%04d/%02d/%02d", t.y, t.m, t.d, t.y, t.m, t.d);
  else
    std::snprintf(buf, sizeof buf, "%d年%d月%d日,%04d/%02d/%02d", t.y, t.m, t.d, t.y, t.m, t.d);
  return buf;
}

std::string LotoRow(const char* tag, int draw, const TDate& date, int picks, int top, TRandom& rnd) {
  std::vector<int> balls;
  // Draws picks + 1 distinct balls, rejecting repeats, and the last one is the bonus; picks + 1
  // must not exceed `top`, or the loop never ends.
  while (static_cast<int>(balls.size()) < picks + 1) {
    const int b = 1 + rnd.Next(top);
    if (std::find(balls.begin(), balls.end(), b) == balls.end()) balls.push_back(b);
  }
  // Only the main picks are sorted, so the bonus stays last.
  std::sort(balls.begin(), balls.end() - 1);
  std::string row = std::string(tag) + ",第" + std::to_string(draw) + "回," + DateFields(date, draw);
  char buf[16];
  for (int k = 0; k < picks; ++k) {
    std::snprintf(buf, sizeof buf, ",%02d", balls[static_cast<std::size_t>(k)]);
    row += buf;
  }
  std::snprintf(buf, sizeof buf, ",(%02d)", balls.back());
  return row + buf;
}

void Save(const std::string& path, const std::vector<std::string>& utf8Rows) {
  std::string text;
  for (const auto& r : utf8Rows) text += Utf8ToCp932(r) + "\r\n";
  SaveFileBytes(path, text);
}

}  // namespace

void WriteResultFiles(const std::string& result, int draws, int files) {
  fs::remove_all(result);
  ForceDirectories(result);
  TRandom rnd;
  // With 100000 draws and 1000 files, each is 25000, there are 250 files per LOTO kind and 500
  // NUMBERS files.
  const int each = draws / 4;
  const int lotoFiles = files / 4, numbersFiles = files - 2 * lotoFiles;
  char name[64];
  for (const auto& [tag, prefix, picks, top] :
       {std::tuple{"MINI_LOTO", "loto", 5, 31}, std::tuple{"LOTO6", "loto6", 6, 43}}) {
    // Each kind restarts its dates and draw numbers, while `rnd` carries on across kinds.
    TDate date{1999, 4, 6};
    for (int f = 0, draw = 1; f < lotoFiles; ++f) {
      std::vector<std::string> rows;
      // `end` is a cumulative share, so remainders spread evenly: 25000 draws over 250 files puts
      // 100 in each.
      for (const int end = each * (f + 1) / lotoFiles; draw <= end; ++draw, date.Add(7))
        rows.push_back(LotoRow(tag, draw, date, picks, top, rnd));
      std::snprintf(name, sizeof name, "%s%04d.txt", prefix, f + 1);
      // `result` must end in "/" for the name to land inside it.
      Save(result + name, rows);
    }
  }
  TDate date{1994, 10, 7};
  for (int f = 0, draw = 1; f < numbersFiles; ++f) {
    std::vector<std::string> rows;
    for (const int end = each * (f + 1) / numbersFiles; draw <= end; ++draw, date.Add(1)) {
      const std::string common = ",第" + std::to_string(draw) + "回," + DateFields(date, draw) + ",";
      char n3[8], n4[8];
      std::snprintf(n3, sizeof n3, "%03d", rnd.Next(1000));
      std::snprintf(n4, sizeof n4, "%04d", rnd.Next(10000));
      rows.push_back("NUM3" + common + n3);
      rows.push_back("NUM4" + common + n4);
    }
    std::snprintf(name, sizeof name, "num%04d.txt", f + 1);
    Save(result + name, rows);
  }
}

bool TakeResultFilesOption(int argc, char** argv, int& k, TResultFilesOptions& options) {
  const std::string option = argv[k];
  // An option in last place has no value and is left untaken; a known option is matched only when
  // a value follows it.
  if (k + 1 >= argc) return false;
  if (option == "--draws") {
    // atoi yields 0 for text that is not a number.
    options.Draws = std::atoi(argv[++k]);
  } else if (option == "--files") {
    options.Files = std::atoi(argv[++k]);
  } else if (option == "--runs") {
    options.Runs = std::atoi(argv[++k]);
  } else if (option == "--dir") {
    options.Dir = IncludeTrailingDelimiter(argv[++k]);
  } else {
    return false;
  }
  return true;
}

}  // namespace numloto::bench
