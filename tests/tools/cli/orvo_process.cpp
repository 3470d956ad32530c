/*
 * Starts the program with posix_spawn, its standard streams on pipes (standard error on a
 * pseudo-terminal when columns are asked for), and collects what it writes. The constructor writes
 * the input and closes that pipe, then starts one reader thread for each output stream; both
 * readers append under one mutex and wake the waiters of one condition variable. Wait reaps the
 * child first and joins the readers after, so the Outcome holds the output up to its end. A child
 * nobody waited for is killed and reaped by the destructor.
 */
#include "tests/tools/cli/orvo_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace orvo::cli_test {

namespace {

// Runs on a thread of its own and owns `fd`, which it closes at the end. `closed` is set under the
// lock after the last text went in, so a waiter that sees it has the whole stream; it is null for
// a stream nobody waits on.
void Drain(int fd, std::string& into, std::mutex& lock, std::condition_variable& changed, bool* closed) {
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard guard(lock);
    // An error counts as the end, like 0: on Linux a pseudo-terminal reports that its other side
    // closed as EIO.
    if (n <= 0) {
      if (closed) *closed = true;
      changed.notify_all();
      break;
    }
    into.append(buf, static_cast<size_t>(n));
    changed.notify_all();
  }
  ::close(fd);
}

}  // namespace

OrvoProcess::OrvoProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                         const std::string& input, const std::string& workDir,
                         const std::vector<std::string>& launcher, int terminalColumns) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe2");
  if (terminalColumns > 0) {
    // err[0] reads what the program writes to the terminal err[1].
    err[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (err[0] < 0 || ::grantpt(err[0]) || ::unlockpt(err[0])) throw std::runtime_error("posix_openpt");
    err[1] = ::open(::ptsname(err[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct winsize ws {};
    ws.ws_row = 24;
    ws.ws_col = static_cast<unsigned short>(terminalColumns);
    if (err[1] < 0 || ::ioctl(err[1], TIOCSWINSZ, &ws) != 0) throw std::runtime_error("pseudo-terminal");
  } else if (::pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error("pipe2");
  }
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    // The first '=' splits, so a value may hold others: A=b=c gives A and b=c.
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v.empty()) vars.erase(k);
    else vars[k] = v;
  }
  std::vector<std::string> envText;
  for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  // These pointers lead into the strings of envText, which must not change until the spawn is
  // done.
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = launcher;
  argText.push_back(ORVO_CLI_PATH);
  argText.insert(argText.end(), args.begin(), args.end());
  for (std::string& s : argText) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The copies made by dup2 lack close-on-exec, so 0, 1 and 2 stay open in the program while the
  // pipe ends themselves close at exec.
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
  // The child starts with SIGINT at its default, whatever the test runner set.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  // posix_spawn does not search PATH, so a launcher's first word must be a path.
  int rc = posix_spawn(&pid_, argv[0], &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(rc));
  // The input goes in at once (small documents) and the pipe closes, as a file would end.
  signal(SIGPIPE, SIG_IGN);
  for (size_t at = 0; at < input.size();) {
    ssize_t n = ::write(in[1], input.data() + at, input.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  ::close(in[1]);
  // The readers can meet an end of file because the parent closed its own copies of out[1] and
  // err[1] above.
  outReader_ = std::thread(Drain, out[0], std::ref(out_), std::ref(lock_), std::ref(changed_), nullptr);
  errReader_ = std::thread(Drain, err[0], std::ref(err_), std::ref(lock_), std::ref(changed_), &errClosed_);
}

OrvoProcess::~OrvoProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Also joins the readers: destroying a thread still joinable would end the test runner.
    Wait();
  }
}

bool OrvoProcess::WaitForErr(const std::string& text) {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, std::chrono::minutes(3), [&] {
    // The stream's end stops the wait too, so a program that exits early does not cost the full
    // deadline; the text is then looked for once more to tell the two apart.
    return err_.find(text) != std::string::npos || errClosed_;
  }) && err_.find(text) != std::string::npos;
}

void OrvoProcess::Signal(int sig) {
  // Once Wait has set pid_ to -1, kill would signal every process it may reach.
  if (pid_ > 0) ::kill(pid_, sig);
}

Outcome OrvoProcess::Wait() {
  Outcome o;
  int status = 0;
  if (pid_ > 0) {
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // Exit status 2 stays 2; an end by SIGKILL (9) gives 128 + 9 = 137. On a second Wait the
    // status stays -1.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Joined before the lock is taken, since the readers need it to finish.
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  std::lock_guard guard(lock_);
  o.out = out_;
  o.err = err_;
  return o;
}

Outcome RunOrvo(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                const std::string& input, const std::string& workDir, const std::vector<std::string>& launcher) {
  return OrvoProcess(args, env, input, workDir, launcher).Wait();
}

std::vector<std::string> HeldToFileModes() {
  if (::geteuid() != 0) return {};
  // util-linux's setpriv drops the capabilities from the bounding set, so the program runs
  // without them after exec.
  return {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
}

}  // namespace orvo::cli_test
