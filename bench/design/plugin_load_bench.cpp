// The plug-in's loading as the IDE does it (LoadPackage and InitializePackage of the plug-in,
// which load and start the three design-time packages, then its Register) against the bare cost
// of mapping the same four files (dlopen with RTLD_NOW, then dlclose). Each measurement runs in a
// fresh process, the two kinds launched alternately; the figures are the medians and their ratio.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ide/packages.h"
#include "platform/ide/palette.h"
#include "platform/ide/services.h"
#include "platform/registry/registry.h"

extern char** environ;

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
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
      if (*it) dlclose(*it);
    ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    if (std::ranges::find(handles, nullptr) != handles.end()) return 1;
  }
  std::printf("%lld\n", ns);
  return 0;
}

double RunChild(const char* kind, const std::string& store) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), const_cast<char*>("--child"), const_cast<char*>(kind),
                  const_cast<char*>(store.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[64];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::atof(out.c_str()) / 1e6 : -1;
}

double Median(std::vector<double> v) {
  std::ranges::sort(v);
  return v.empty() ? 0 : v[v.size() / 2];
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
