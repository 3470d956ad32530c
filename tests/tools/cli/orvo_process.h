// The program `orvo` run as a process, as a user runs it: arguments, environment, standard
// input; its standard output, standard error and exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo::cli_test {

struct Outcome {
  int status = -1;  // the exit status; 128 + the signal when one ended it
  std::string out, err;
};

// A running `orvo`. Its environment is the test's own with `env` laid over it (an empty value
// removes the variable).
class OrvoProcess {
 public:
  // `launcher`, when given, runs the program: its words come before the program's path. With
  // `terminalColumns`, standard error is a terminal of that many columns (a pseudo-terminal,
  // which writes each line end as CR LF).
  OrvoProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& input = {}, const std::string& workDir = {},
              const std::vector<std::string>& launcher = {}, int terminalColumns = 0);
  ~OrvoProcess();
  OrvoProcess(const OrvoProcess&) = delete;
  OrvoProcess& operator=(const OrvoProcess&) = delete;

  // Waits until standard error holds `text`; false when the process ended first or after a
  // deadline of minutes (a safety net against a hang, not a measure).
  bool WaitForErr(const std::string& text);
  void Signal(int sig);
  Outcome Wait();

 private:
  pid_t pid_ = -1;
  std::thread outReader_, errReader_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::string out_, err_;
  bool errClosed_ = false;
};

// Runs `orvo` to its end.
Outcome RunOrvo(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                const std::string& input = {}, const std::string& workDir = {},
                const std::vector<std::string>& launcher = {});

// A launcher under which the program is held to the files' modes as any user is, root too (its
// power to pass them dropped); empty when the test runs as another user already.
std::vector<std::string> HeldToFileModes();

}  // namespace orvo::cli_test
