// Peak memory of refusing a gzip bomb against the decoded-size ceiling: a 4 GiB bomb (about
// 4 MB on the wire) whose size field has wrapped to 4 KiB, decoded under the default ceiling
// of 1 GiB. Each side runs in a fresh process of this program, which reports its peak resident
// size: the decoder refusing the bomb, and the reference, a process that holds the same input
// and touches a buffer of exactly the ceiling. Counters: both peaks in MiB and "ratio", the
// decoder's peak over the reference's; the ceiling promises a ratio of about 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "base/transport_support.h"
#include "platform/rtl/exceptions.h"
#include "tests/support/test_server.h"

using namespace orvo;

namespace {

constexpr uint64_t kBombSize = (uint64_t{1} << 32) + 4096;

// The process's peak resident size, in bytes.
uint64_t PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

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
  std::printf("%llu\n", static_cast<unsigned long long>(PeakResident()));
  return 0;
}

std::string g_self;

double ChildPeakMiB(const char* side) {
  std::string command = "'" + g_self + "' --child " + side;
  FILE* child = popen(command.c_str(), "r");
  if (!child) throw std::runtime_error("the child process could not start");
  unsigned long long peak = 0;
  int read = std::fscanf(child, "%llu", &peak);
  if (pclose(child) != 0 || read != 1) throw std::runtime_error(std::string("the ") + side + " child failed");
  return static_cast<double>(peak) / (1 << 20);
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
  g_self = "/proc/self/exe";
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) g_self.assign(path, static_cast<size_t>(n));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
