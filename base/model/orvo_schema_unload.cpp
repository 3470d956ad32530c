#include <orvo/base/model/orvo_schema_unload.h>

#include <cxxabi.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/xwsdl_class.h>
#include <orvo/platform/rtl/debuglog.h>

namespace orvo {

namespace {

// The units of the loaded libraries. Never freed: the hooks of libraries unloaded at process
// exit leave it after the statics of this library may be gone.
struct KnownUnits {
  std::mutex lock;
  std::vector<const SchemaLibraryUnload*> units;
};
KnownUnits& Known() {
  static KnownUnits* known = new KnownUnits;
  return *known;
}

}  // namespace

SchemaLibraryUnload::SchemaLibraryUnload(const char* unit, std::span<const ClassInfo* const> classes,
                                         SchemaUnitRoutines routines)
    : library_(unit), classes_(classes), routines_(routines) {
  KnownUnits& k = Known();
  std::lock_guard g(k.lock);
  k.units.push_back(this);
}

SchemaLibraryUnload::~SchemaLibraryUnload() {
  if (routines_.initialize) {
    KnownUnits& k = Known();
    std::lock_guard g(k.lock);
    std::erase(k.units, this);
  }
  ForgetSchemaClasses(library_, classes_);
}

bool StartUnitsIfNotRegistered(const ClassInfo& probe, void (*initialize)()) {
  // Two first uses at once start the units once.
  static std::mutex lock;
  std::lock_guard g(lock);
  if (ClassRegistry::Find(probe.name) == &probe) return false;
  initialize();
  return true;
}

bool StartSchemaUnitOfClass(std::string_view name) {
  const ClassInfo* probe = nullptr;
  SchemaUnitRoutines routines{};
  {
    KnownUnits& k = Known();
    std::lock_guard g(k.lock);
    for (const SchemaLibraryUnload* u : k.units) {
      auto c = std::find_if(u->Classes().begin(), u->Classes().end(),
                            [&](const ClassInfo* c) { return name == c->name; });
      if (c == u->Classes().end()) continue;
      probe = *c;
      routines = u->Routines();
      break;
    }
  }
  if (!probe || !StartUnitsIfNotRegistered(*probe, routines.initialize)) return false;
  // Registered after the start, so that it runs before the destructors of what the start made.
  abi::__cxa_atexit([](void* f) { reinterpret_cast<void (*)()>(f)(); }, reinterpret_cast<void*>(routines.finalize),
                    routines.library);
  return true;
}

void ForgetSchemaClasses(std::string_view library, std::span<const ClassInfo* const> classes) noexcept {
  try {
    TORVORTTICache* cache = ORVORTTICache;
    std::string busy;
    int busyCount = 0;
    for (const ClassInfo* c : classes) {
      ClassRegistry::Unregister(*c);
      ReleaseConstructionPlan(*c);
      if (cache && !cache->dropEntryOf(*c)) busy += (busyCount++ ? ", " : "") + std::string(c->name);
    }
    if (busyCount)
      DebugOutput(std::string(library) + ": unloaded while the property-cache entries of " +
                  std::to_string(busyCount) + " of its classes are in use: " + busy);
  } catch (...) {
    // An unload hook runs from a static destructor: nothing may escape it.
  }
}

}  // namespace orvo
