/*
 * Maps shared libraries as packages, runs their start-up and unload entries, and keeps one list of
 * loaded modules and one log of events. A package normally goes through LoadPackage,
 * InitializePackage, FinalizePackage and UnloadPackage, and the middle two act on the `started`
 * flag, so a repeated call does nothing. The list, the load counts and the log sit in a single
 * Loader behind one lock. Unloading also calls the palette code, so that registrations go before
 * and after the library is closed.
 */
#include <orvo/platform/ide/packages.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include <orvo/platform/ide/palette.h>

namespace orvo::ide {

namespace {

struct Loaded {
  HMODULE handle;
  std::string path;
  int loads;  // LoadPackage calls not yet balanced by UnloadPackage
  bool started;
};

struct Loader {
  // Recursive because package entries run with the lock held and may call the loader again on the
  // same thread.
  std::recursive_mutex lock;
  std::vector<Loaded> packages;
  std::vector<PackageEvent> events;
};

Loader& TheLoader() {
  static Loader* l = new Loader;  // lives to the end: packages unload during exit
  return *l;
}

// The pointer goes into the vector, so it holds only under the lock and until the next push_back
// or erase.
Loaded* Find(Loader& l, HMODULE module) {
  auto it = std::find_if(l.packages.begin(), l.packages.end(), [&](const Loaded& p) { return p.handle == module; });
  return it == l.packages.end() ? nullptr : &*it;
}

Loaded& Require(Loader& l, HMODULE module) {
  Loaded* p = Find(l, module);
  if (!p) throw EPackageError("The module is not a loaded package");
  return *p;
}

// dlerror() clears the error it returns, so its result is kept and tested rather than asked for
// twice.
std::string DlError() {
  const char* e = dlerror();
  return e ? e : "unknown error";
}

using Entry = void (*)();

}  // namespace

HMODULE LoadPackage(const std::string& path) {
  if (path.empty() || path.front() != '/') throw EPackageError("Package " + path + " is not named by an absolute path");
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw EPackageError("Package " + path + " not found");
  Loader& l = TheLoader();
  std::lock_guard g(l.lock);
  // Clears an older error, so that DlError() reports the one from dlopen.
  dlerror();
  HMODULE h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) throw EPackageError("Cannot load package " + path + ": " + DlError());
  // dlopen gives the same handle for a library that is already open. Two loads leave one entry
  // with loads 2 and the first path; the first unload brings it to 1, the second to 0.
  if (Loaded* p = Find(l, h)) {
    ++p->loads;
  } else {
    l.packages.push_back(Loaded{h, path, 1, false});
  }
  l.events.push_back(PackageEvent{PackageEvent::kLoaded, path});
  return h;
}

void InitializePackage(HMODULE module) {
  Loader& l = TheLoader();
  std::lock_guard g(l.lock);
  Loaded& p = Require(l, module);
  if (p.started) return;
  auto init = reinterpret_cast<Entry>(ModuleOwnSymbol(module, kPackageInitializeEntry));
  if (!init) throw EPackageError("Module " + p.path + " is not a package: it has no start-up entry");
  std::string path = p.path;
  init();  // may load further packages: `p` is not used after this
  // Looked up again because a load made by init() can move the vector's elements.
  Require(l, module).started = true;
  l.events.push_back(PackageEvent{PackageEvent::kInitialized, path});
}

void FinalizePackage(HMODULE module) {
  Loader& l = TheLoader();
  std::lock_guard g(l.lock);
  Loaded& p = Require(l, module);
  if (!p.started) return;
  // Cleared before the entry runs, so neither a nested call nor a retry after an exception runs it
  // twice.
  p.started = false;
  std::string path = p.path;
  if (auto fini = reinterpret_cast<Entry>(ModuleOwnSymbol(module, kPackageFinalizeEntry))) fini();
  l.events.push_back(PackageEvent{PackageEvent::kFinalized, path});
}

void UnloadPackage(HMODULE module) {
  Loader& l = TheLoader();
  std::lock_guard g(l.lock);
  Loaded& p = Require(l, module);
  // Copied because erasing the entry below ends the life of `p`, while the error text and the
  // event still need the path.
  std::string path = p.path;
  if (--p.loads == 0) {
    DropModuleRegistrations(module);
    std::erase_if(l.packages, [&](const Loaded& x) { return x.handle == module; });
  }
  dlerror();
  if (dlclose(module) != 0) throw EPackageError("Cannot unload package " + path + ": " + DlError());
  // Entries that other modules made for classes of this one must not outlive its mapping.
  DropUnmappedRegistrations();
  l.events.push_back(PackageEvent{PackageEvent::kUnloaded, path});
}

void* GetProcAddress(HMODULE module, std::string_view name) {
  // The view need not end in a null character, so a string is built for the C call.
  return ModuleOwnSymbol(module, std::string(name).c_str());
}

const PackageInfo* GetPackageInfo(HMODULE module) {
  return static_cast<const PackageInfo*>(ModuleOwnSymbol(module, kPackageInfoEntry));
}

std::string PackagePath(HMODULE module) {
  Loader& l = TheLoader();
  std::lock_guard g(l.lock);
  Loaded* p = Find(l, module);
  return p ? p->path : std::string();
}

std::vector<HMODULE> LoadedPackages() {
  Loader& l = TheLoader();
  std::lock_guard g(l.lock);
  std::vector<HMODULE> v;
  for (const Loaded& p : l.packages) v.push_back(p.handle);
  return v;
}

std::vector<PackageEvent> PackageEvents() {
  Loader& l = TheLoader();
  std::lock_guard g(l.lock);
  return l.events;
}

void ClearPackageEvents() {
  Loader& l = TheLoader();
  std::lock_guard g(l.lock);
  l.events.clear();
}

}  // namespace orvo::ide
