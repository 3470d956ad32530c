/*
 * Maps class names to window procedures and counts the live windows of each class. Window creation
 * raises the count through AcquireWindowClass, destruction lowers it through ReleaseWindowClass,
 * and UnregisterWindowClass refuses while it is above zero. One mutex guards both the map and the
 * counts.
 */
#include <orvo/platform/msg/window_class.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include <orvo/platform/msg/window_table.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo::msg {
namespace {

struct ClassEntry {
  WindowProc proc = nullptr;
  std::size_t windows = 0;
};

class ClassRegistry {
 public:
  static ClassRegistry& Instance() {
    // Never destroyed, like the window table that calls back into it.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
  }

  std::mutex mutex;
  // The transparent comparator lets find take a string_view without building a string; names
  // compare case-sensitively.
  std::map<std::string, ClassEntry, std::less<>> classes;
};

}  // namespace

RegisterClassResult RegisterWindowClass(std::string_view name, WindowProc proc) {
  if (name.empty()) throw EArgumentError("RegisterWindowClass: empty class name");
  if (proc == nullptr) throw EArgumentError("RegisterWindowClass: no window procedure");
  auto& registry = ClassRegistry::Instance();
  std::lock_guard lock(registry.mutex);
  auto it = registry.classes.find(name);
  if (it != registry.classes.end()) {
    return it->second.proc == proc ? RegisterClassResult::kAlreadyRegistered
                                   : RegisterClassResult::kNameTaken;
  }
  registry.classes.emplace(std::string(name), ClassEntry{proc, 0});
  return RegisterClassResult::kRegistered;
}

// The lookup leaves the count alone, so the class may be unregistered as soon as this returns;
// window creation uses AcquireWindowClass instead.
WindowProc LookupWindowClass(std::string_view name) {
  auto& registry = ClassRegistry::Instance();
  std::lock_guard lock(registry.mutex);
  auto it = registry.classes.find(name);
  return it == registry.classes.end() ? nullptr : it->second.proc;
}

bool UnregisterWindowClass(std::string_view name) {
  auto& registry = ClassRegistry::Instance();
  std::lock_guard lock(registry.mutex);
  auto it = registry.classes.find(name);
  if (it == registry.classes.end() || it->second.windows != 0) return false;
  registry.classes.erase(it);
  return true;
}

namespace detail {

WindowProc AcquireWindowClass(std::string_view class_name) {
  auto& registry = ClassRegistry::Instance();
  std::lock_guard lock(registry.mutex);
  auto it = registry.classes.find(class_name);
  if (it == registry.classes.end()) return nullptr;
  // Counted under the same lock as the lookup, so no unregistration can slip in between finding
  // the class and holding it.
  ++it->second.windows;
  return it->second.proc;
}

void ReleaseWindowClass(std::string_view class_name) {
  auto& registry = ClassRegistry::Instance();
  std::lock_guard lock(registry.mutex);
  auto it = registry.classes.find(class_name);
  // The zero test keeps the unsigned count from wrapping round on a release without a matching
  // acquire.
  if (it != registry.classes.end() && it->second.windows != 0) --it->second.windows;
}

}  // namespace detail
}  // namespace orvo::msg
