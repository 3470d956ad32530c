#include "tools/cli/interrupt.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvo::cli {

namespace {
std::atomic<bool> gInterrupted{false};
void OnInterrupt(int) { gInterrupted = true; }
constexpr auto kTick = std::chrono::milliseconds(20);
}  // namespace

void InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  // The first Ctrl-C ends what runs cleanly; a second one, should that hang, ends the program.
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

bool Interrupted() noexcept { return gInterrupted; }

bool RunInterruptible(TeBay& component) {
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread worker([&] {
    ok = component.Call();
    done = true;
  });
  bool aborted = false;
  while (!done) {
    if (gInterrupted && !aborted) {
      component.Abort();
      aborted = true;
    }
    std::this_thread::sleep_for(kTick);
  }
  worker.join();
  return ok;
}

bool SleepInterruptible(int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (gInterrupted) return false;
    std::this_thread::sleep_for(kTick);
  }
  return !gInterrupted;
}

}  // namespace orvo::cli
