#include "tools/cli/interrupt.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace orvo::cli {

namespace {
std::atomic<int> gInterrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "counted in a signal handler");
void OnInterrupt(int) { gInterrupts.fetch_add(1); }
constexpr auto kTick = std::chrono::milliseconds(20);

void Arm() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  // The first Ctrl-C ends what runs cleanly; a second one, should that hang, ends the program.
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

// `work` on a thread of its own, this thread watching for Ctrl-C: without `noticed`, the first one
// aborts the call.
bool Run(TeBay& component, const std::function<bool()>& work, const std::function<void()>* noticed) {
  std::atomic<bool> done{false};
  bool ok = false;
  std::exception_ptr raised;
  std::thread worker([&] {
    try {
      ok = work();
    } catch (...) {
      raised = std::current_exception();
    }
    done = true;
  });
  bool told = false, aborted = false;
  while (!done) {
    const int seen = gInterrupts.load();
    if (seen > 0 && noticed && !told) {
      told = true;
      Arm();  // the next Ctrl-C aborts, and does not end the program
      (*noticed)();
    }
    if (seen > (noticed ? 1 : 0) && !aborted) {
      component.Abort();
      aborted = true;
    }
    std::this_thread::sleep_for(kTick);
  }
  worker.join();
  if (raised) std::rethrow_exception(raised);
  return ok;
}

}  // namespace

void InstallInterruptHandler() { Arm(); }

bool Interrupted() noexcept { return gInterrupts.load() > 0; }

bool RunInterruptible(TeBay& component) {
  return Run(component, [&] { return component.Call(); }, nullptr);
}

bool RunInterruptible(TeBay& component, const std::function<bool()>& work, const std::function<void()>& noticed) {
  return Run(component, work, &noticed);
}

bool SleepInterruptible(int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (Interrupted()) return false;
    std::this_thread::sleep_for(kTick);
  }
  return !Interrupted();
}

}  // namespace orvo::cli
