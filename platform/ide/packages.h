// The IDE's package loader.
//
// A package is a shared library that exports the C entries `orvo_package_initialize` (its
// start-up, run by InitializePackage) and `orvo_package_finalize` (its unload work, run by
// FinalizePackage), and describes itself with the exported data `orvo_package_info`. Loading
// and starting are separate steps: nothing of a package registers while it is being mapped.
// Packages are only ever loaded from absolute paths, never found through a search path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/ide/resources.h>

namespace orvo::ide {

// A package that cannot be loaded, started, stopped or unloaded; the text names the path.
class EPackageError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr char kPackageInitializeEntry[] = "orvo_package_initialize";
inline constexpr char kPackageFinalizeEntry[] = "orvo_package_finalize";
inline constexpr char kPackageInfoEntry[] = "orvo_package_info";

// A package's description, exported as data.
struct PackageInfo {
  const char* description;
  bool designOnly;
  bool neverBuild;
  const char* const* requiredPackages;  // the packages it requires, ended by a null
};

// Refuses a path that is not absolute or a file that is not there; otherwise maps the library
// (all symbols bound now, kept local to it). Raises EPackageError with the path and the reason.
HMODULE LoadPackage(const std::string& path);
// Runs the package's start-up entry once per load; a module without one is not a package and is
// refused. An exception of the start-up passes to the caller, the package then not started.
void InitializePackage(HMODULE module);
// Runs the package's unload entry when it was started; an exception passes to the caller.
void FinalizePackage(HMODULE module);
// Drops what the module owns on the palette, then closes it.
void UnloadPackage(HMODULE module);
// The module's own export of that name (dlsym, not counting the modules it depends on), or null.
void* GetProcAddress(HMODULE module, std::string_view name);

// The package's description, or null when it exports none.
const PackageInfo* GetPackageInfo(HMODULE module);
// The path a loaded package was loaded from, empty for another handle.
std::string PackagePath(HMODULE module);
// The packages loaded now, in the order they were loaded.
std::vector<HMODULE> LoadedPackages();

struct PackageEvent {
  enum Kind { kLoaded, kInitialized, kFinalized, kUnloaded } kind;
  std::string path;
};
// What the loader did, in order.
std::vector<PackageEvent> PackageEvents();
void ClearPackageEvents();

}  // namespace orvo::ide
