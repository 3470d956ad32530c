// The plug-in's loading as the IDE does it (LoadPackage and InitializePackage of the plug-in,
// which load and start the three design-time packages, then its Register) against the bare cost
// of mapping the same four files (dlopen with RTLD_NOW; neither side times the unloading). Each
// measurement runs in a fresh process, the two kinds launched alternately; the figures are the
// medians and their ratio.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include <orvo/platform/ide/packages.h>
#include <orvo/platform/ide/palette.h>
#include <orvo/platform/ide/services.h>
#include <orvo/platform/registry/registry.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kFiles[] = {"Kestrune_D11A_IDE64.so", "ORVO11AD.so", "ORVO11AD1.so", "ORVO11AD2.so"};
std::string File(const char* name) { return std::string(ORVO_DESIGN_DIR) + "/" + name; }

// In the child: the work of one kind, timed; prints the nanoseconds it took.
int Child(const std::string& kind, const char* store) {
  using namespace orvo;
  long long ns = -1;
  if (kind == "plugin") {
    ide::ResetHost();
    reg::SetStoreFolder(store);
    auto t0 = Clock::now();
    ide::HMODULE h = ide::LoadPackage(File(kFiles[0]));
    ide::InitializePackage(h);
    if (auto reg = reinterpret_cast<void (*)()>(ide::GetProcAddress(h, "_ZN13Orvodsgnproxy8RegisterEv"))) {
      ide::RegisteringModule scope(h);
      reg();
    }
    ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    bool loaded = ide::LoadedPackages().size() == 4;
    ide::FinalizePackage(h);
    ide::UnloadPackage(h);
    if (!loaded) return 1;
  } else {
    auto t0 = Clock::now();
    std::vector<void*> handles;
    for (const char* f : kFiles) handles.push_back(dlopen(File(f).c_str(), RTLD_NOW | RTLD_LOCAL));
    ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
      if (*it) dlclose(*it);
    if (std::ranges::find(handles, nullptr) != handles.end()) return 1;
  }
  std::printf("%lld\n", ns);
  return 0;
}

// Milliseconds of one kind's work in a fresh process; negative when the process failed.
double RunChild(const char* kind, const std::string& store) {
  const double ns = orvo::bench::RunFreshProcess({"--child", kind, store});
  return ns < 0 ? -1 : ns / 1e6;
}

void BM_PluginLoad(benchmark::State& state) {
  std::string store = (fs::temp_directory_path() / ("orvo-plugin-bench-" + std::to_string(getpid()))).string();
  RunChild("plugin", store);  // the first start puts the folders into the store and loads nothing
  std::vector<double> ours, bare;
  for (auto _ : state) {
    for (int i = 0; i < 15; ++i) {
      double a = RunChild("plugin", store), b = RunChild("dlopen", store);
      if (a < 0 || b < 0) {
        state.SkipWithError("a child process failed");
        break;
      }
      ours.push_back(a);
      bare.push_back(b);
    }
  }
  fs::remove_all(store);
  using orvo::bench::Median;
  state.counters["plugin_ms"] = Median(ours);
  state.counters["dlopen_ms"] = Median(bare);
  state.counters["plugin_over_dlopen"] = Median(ours) / Median(bare);
}
BENCHMARK(BM_PluginLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return Child(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
