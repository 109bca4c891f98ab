// The comment pattern over a 50 MB page whose one comment opens near the
// start and closes near the end: the match spans the whole page, and it
// must complete, in its greedy and its lazy form.
#include <benchmark/benchmark.h>

#include <string>

#include "regex/reg_exp.h"

namespace {

const std::string& Page() {
  static const std::string page = [] {
    const std::string row = "<tr><td>\x91\xe6\x31\x32\x33\x34\x89\xf1</td><td>2004/11/13</td><td>1 2 3</td></tr>\r\n";
    std::string p = "<html><body>\r\n<!-- start\r\n";
    while (p.size() < (50u << 20)) p += row;
    p += "end -->\r\n</body></html>\r\n";
    return p;
  }();
  return page;
}

void Run(benchmark::State& state, const char* pattern) {
  const std::string& page = Page();
  numloto::TRegExp re;
  re.SetGlobal(true);
  re.SetPattern(pattern);
  std::size_t out = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    std::string cleaned = re.ReplaceBytes(page, " ");
    out = cleaned.size();
    benchmark::DoNotOptimize(cleaned.data());
  }
  state.counters["out_bytes"] = static_cast<double>(out);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

void BM_CommentGreedy50MB(benchmark::State& state) { Run(state, "<!--(.|\\n)*-->|<[^>]*>"); }
void BM_CommentLazy50MB(benchmark::State& state) { Run(state, "<!--(.|\\n)*?-->|<[^>]*>"); }

BENCHMARK(BM_CommentGreedy50MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CommentLazy50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
