#pragma once
// Result files as the analysis writes them, for the benchmarks that read
// the draw history.
#include <string>

namespace numloto::bench {

// Replaces the folder `result` (UTF-8, ending in "/") with `files` result
// files holding `draws` draws in all: a quarter of them of each kind, in
// MINI LOTO and LOTO6 files of their own and NUMBERS files holding a NUM3
// and a NUM4 row for each draw, the dates written three ways before the
// normalised field and the LOTO bonus in brackets. The same every time.
void WriteResultFiles(const std::string& result, int draws, int files);

// What a benchmark over such files is told on its command line.
struct TResultFilesOptions {
  int Draws = 100000;
  int Files = 1000;
  int Runs = 5;
  std::string Dir;  // ending in "/"
};

// Takes argv[k] when it is --draws N, --files F, --runs R or --dir FOLDER,
// moving k past its value; false for anything else.
bool TakeResultFilesOption(int argc, char** argv, int& k, TResultFilesOptions& options);

}  // namespace numloto::bench
