// Explicit unit initialisation and finalisation with load counters, so that nothing rests on
// the order of static initialisation across translation units or libraries.
//
// A unit's Initialize() first initialises the units it needs, then itself when its counter
// goes from 0 to 1; its Finalize() runs its own finalisation when the counter returns to 0,
// then finalises what it needs, so unloading runs in the reverse order of loading.
#pragma once

#include <cstddef>
#include <mutex>
#include <span>

namespace orvo {

class LoadCounter {
 public:
  // Runs `init` on the first Enter. The counter counts only successful entries.
  template <class F>
  void Enter(F&& init) {
    std::lock_guard g(lock_);
    if (count_ == 0) init();
    ++count_;
  }
  // Enters, running `init`, only when nothing has entered yet; true when it did.
  template <class F>
  bool EnterIfIdle(F&& init) {
    std::lock_guard g(lock_);
    if (count_ != 0) return false;
    init();
    ++count_;
    return true;
  }
  // Runs `fini` on the Leave that balances the first Enter; extra Leaves do nothing.
  template <class F>
  void Leave(F&& fini) {
    std::lock_guard g(lock_);
    if (count_ == 0) return;
    if (--count_ == 0) fini();
  }
  int Count() const {
    std::lock_guard g(lock_);
    return count_;
  }

 private:
  mutable std::recursive_mutex lock_;
  int count_ = 0;
};

// One unit of a package's start-up table: its name and its two counted routines.
struct UnitRoutines {
  const char* name;
  void (*initialize)();
  void (*finalize)();
};

// A package's units in their start-up order, started and unloaded as one. The first Start runs
// the units' initialisations in table order; the Finish that balances it runs the finalisations
// of the started units in reverse. A unit whose start throws stops the start-up there: the units
// before it stay started, the exception reaches the caller and the package is not counted as
// started, so the next Start goes on from the failed unit. A Finish without a counted Start does
// nothing (the units of a failed start-up stay started until a later start-up succeeds and is
// finished).
class UnitTable {
 public:
  explicit UnitTable(std::span<const UnitRoutines> units) : units_(units) {}
  UnitTable(const UnitTable&) = delete;
  UnitTable& operator=(const UnitTable&) = delete;

  void Start() {
    counter_.Enter([this] {
      for (; started_ < units_.size(); ++started_) units_[started_].initialize();
    });
  }
  void Finish() {
    counter_.Leave([this] {
      for (; started_ > 0; --started_) units_[started_ - 1].finalize();
    });
  }
  std::span<const UnitRoutines> Units() const noexcept { return units_; }

 private:
  std::span<const UnitRoutines> units_;
  LoadCounter counter_;  // its lock also guards started_
  size_t started_ = 0;
};

}  // namespace orvo
