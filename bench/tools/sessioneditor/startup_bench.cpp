// The editor's start-up, from process start until its window is first shown offscreen, against
// a bare Qt Widgets program showing an empty main window of the same size. Each iteration
// launches both probes, in alternating order, so that both see the same machine load; the
// counters give the medians and their ratio (editor / bare; 1.00 = as fast as the bare window).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Milliseconds from launching the probe until it reports its window shown.
double StartUpMs(const char* program) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program), nullptr};
  const long long started = NowNs();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + program);
  std::string text;
  char buf[64];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
    throw std::runtime_error(std::string(program) + " did not report its window");
  return static_cast<double>(std::stoll(text) - started) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_EditorStartUpAgainstBareQt(benchmark::State& state) {
  std::vector<double> editor, bare;
  bool editorFirst = true;
  for (auto _ : state) {
    double e, b;
    if (editorFirst) {
      e = StartUpMs(ORVO_EDITOR_PROBE);
      b = StartUpMs(ORVO_BARE_PROBE);
    } else {
      b = StartUpMs(ORVO_BARE_PROBE);
      e = StartUpMs(ORVO_EDITOR_PROBE);
    }
    editorFirst = !editorFirst;
    editor.push_back(e);
    bare.push_back(b);
    state.SetIterationTime(e / 1000);
  }
  const double me = Median(editor), mb = Median(bare);
  state.counters["editor_ms"] = me;
  state.counters["bare_qt_ms"] = mb;
  state.counters["ratio"] = me / mb;
  std::printf("start-up until the window is shown: editor %.1f ms, bare Qt window %.1f ms (medians of %zu), "
              "ratio %.2f\n",
              me, mb, editor.size(), me / mb);
}
BENCHMARK(BM_EditorStartUpAgainstBareQt)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

// The probes run offscreen with a runtime folder of their own.
struct OffscreenEnvironment {
  OffscreenEnvironment() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char tmpl[] = "/tmp/orvo_startup_XXXXXX";
    if (::mkdtemp(tmpl)) {
      dir = tmpl;
      ::setenv("XDG_RUNTIME_DIR", tmpl, 1);
    }
  }
  ~OffscreenEnvironment() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};
const OffscreenEnvironment kEnvironment;

}  // namespace

BENCHMARK_MAIN();
