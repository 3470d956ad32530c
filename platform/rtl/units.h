// Explicit unit initialisation and finalisation with load counters, so that nothing rests on
// the order of static initialisation across translation units or libraries.
//
// A unit's Initialize() first initialises the units it needs, then itself when its counter
// goes from 0 to 1; its Finalize() runs its own finalisation when the counter returns to 0,
// then finalises what it needs, so unloading runs in the reverse order of loading.
#pragma once

#include <mutex>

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

}  // namespace orvo
