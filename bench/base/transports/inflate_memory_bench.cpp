// Peak memory of refusing a gzip bomb against the decoded-size ceiling: a 4 GiB bomb (about
// 4 MB on the wire) whose size field has wrapped to 4 KiB, decoded under the default ceiling
// of 1 GiB. Each side runs in a fresh process of this program, which reports its peak resident
// size: the decoder refusing the bomb, and the reference, a process that holds the same input
// and touches a buffer of exactly the ceiling. Counters: both peaks in MiB and "ratio", the
// decoder's peak over the reference's; the ceiling promises a ratio of about 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <orvo/base/transports/transport_support.h>
#include "bench/support/measure.h"
#include <orvo/platform/rtl/exceptions.h>
#include "tests/support/test_server.h"

using namespace orvo;

namespace {

constexpr uint64_t kBombSize = (uint64_t{1} << 32) + 4096;

// The child's side: prints its peak resident size.
int RunChild(const std::string& side) {
  const std::string bomb = testing::GzipBomb(kBombSize, static_cast<uint32_t>(kBombSize));
  if (side == "decoder") {
    TMemoryStream out;
    try {
      InflateAnswer(bomb, out);
      std::fputs("the bomb was not refused\n", stderr);
      return 1;
    } catch (const EZLibError&) {
    }
  } else {
    TMemoryStream ceiling;
    ceiling.SetSize(static_cast<int64_t>(MaxDecodedAnswerSize()));  // zero-filled: every page touched
    benchmark::DoNotOptimize(ceiling.Memory());
  }
  benchmark::DoNotOptimize(bomb.data());
  std::printf("%zu\n", bench::PeakResidentBytes());
  return 0;
}

double ChildPeakMiB(const char* side) {
  const double peak = bench::RunFreshProcess({"--child", side});
  if (peak <= 0) throw std::runtime_error(std::string("the ") + side + " child failed");
  return peak / (1 << 20);
}

void RefusedBombPeakMemory(benchmark::State& state) {
  double decoder = 0, reference = 0;
  for (auto _ : state) {
    decoder = ChildPeakMiB("decoder");
    reference = ChildPeakMiB("reference");
  }
  state.counters["decoder_peak_MiB"] = decoder;
  state.counters["reference_peak_MiB"] = reference;
  state.counters["ratio"] = decoder / reference;
}
BENCHMARK(RefusedBombPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
