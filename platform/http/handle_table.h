// Internal: the handles of the function surfaces. A handle is a number from a process-wide
// 64-bit counter (never reused, so a stale handle names nothing) that maps to a shared object;
// a call holds the object for its whole run, so closing the handle on another thread never
// frees an object under a running call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace orvo::http::detail {

uint64_t NextHandleValue();

template <typename Object>
class HandleTable {
 public:
  uint64_t Add(std::shared_ptr<Object> object) {
    uint64_t handle = NextHandleValue();
    std::lock_guard guard(lock_);
    objects_.emplace(handle, std::move(object));
    return handle;
  }
  std::shared_ptr<Object> Find(uint64_t handle) const {
    std::lock_guard guard(lock_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }
  // Takes the handle out of the table; the first caller gets the object, later ones nothing.
  std::shared_ptr<Object> Remove(uint64_t handle) {
    std::lock_guard guard(lock_);
    auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    auto object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  mutable std::mutex lock_;
  std::map<uint64_t, std::shared_ptr<Object>> objects_;
};

}  // namespace orvo::http::detail
