// Measuring helpers of the benchmarks: medians of alternated samples, peak memory as the peak
// resident set of a fresh process, and the allocator setting that keeps freed memory. The XML
// reference parsers are in xml_reference.h.
#pragma once

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace orvo::bench {

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs every step once per round, `rounds` times, the first step of a round moving on by one each
// round so that no step always follows the same one. Each step records its own durations (a
// step may time several things, a read and then the freeing of its tree); the result holds the
// median of every recorded series.
struct Series {
  std::vector<std::vector<double>> samples;
  explicit Series(size_t n) : samples(n) {}
  double Median(size_t i) const { return bench::Median(samples[i]); }
};
using Step = std::function<void(Series&)>;
inline Series Alternate(int rounds, size_t series, const std::vector<Step>& steps) {
  Series s(series);
  for (int r = 0; r < rounds; ++r)
    for (size_t k = 0; k < steps.size(); ++k) steps[(k + static_cast<size_t>(r)) % steps.size()](s);
  return s;
}

// ---- memory ------------------------------------------------------------------------------------

// A value in kB of /proc/self/status ("VmRSS", "VmHWM"), in bytes.
inline size_t StatusBytes(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return static_cast<size_t>(std::strtoull(line.c_str() + n + 1, nullptr, 10)) * 1024;
  return 0;
}
inline size_t ResidentBytes() { return StatusBytes("VmRSS"); }
inline size_t PeakResidentBytes() { return StatusBytes("VmHWM"); }
// Sets the peak back to the present resident set; false where the system does not allow it (the
// peak then counts from the process start, which a fresh process keeps small).
inline bool ResetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
  f.close();
  return static_cast<bool>(f);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The file's bytes, or `fallback` where it is missing or empty (a corpus document on a machine
// without the corpus).
inline std::string ReadFileOr(const std::string& path, std::string fallback) {
  std::string bytes = ReadFile(path);
  return bytes.empty() ? fallback : bytes;
}

inline std::string WriteTempFile(std::string_view bytes) {
  char name[] = "/tmp/orvo-bench-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
  return name;
}

// Runs this program again with `args` and answers the number it prints: a fresh process, whose
// peak resident set counts only what it was started for.
inline double RunFreshProcess(const std::vector<std::string>& args) {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return -1;
  self[len] = 0;
  std::vector<std::string> all{self};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid;
  const int rc = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::strtod(text.c_str(), nullptr);
}

// Peak resident bytes that `work` adds to the process, per `docBytes`.
inline double PeakPerDocByte(size_t docBytes, const std::function<void()>& work) {
  ResetPeak();
  const size_t before = ResidentBytes();
  work();
  const size_t peak = PeakResidentBytes();
  return static_cast<double>(peak > before ? peak - before : 0) / static_cast<double>(docBytes);
}

// From now on the allocator keeps what is freed: no trimming of the heap top, and blocks up to
// its largest threshold (32 MB) from the heap rather than mapped of their own (and unmapped
// again when freed).
inline bool KeepFreedMemory() {
  return mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) == 1 && mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1;
}

}  // namespace orvo::bench
