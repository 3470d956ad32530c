/*
 * Undoes a library's class registrations one class at a time: registry name, construction plan,
 * then cache entry. Classes whose entry is not dropped are gathered by name and reported together
 * after the loop, so one of them does not hold up the rest.
 */
#include <orvo/base/orvo_schema_unload.h>

#include <string>

#include <orvo/base/orvo_rtti.h>
#include <orvo/base/xwsdl_class.h>
#include <orvo/platform/rtl/debuglog.h>

namespace orvo {

void ForgetSchemaClasses(std::string_view library, std::span<const ClassInfo* const> classes) noexcept {
  try {
    TORVORTTICache* cache = ORVORTTICache;
    std::string busy;
    int busyCount = 0;
    for (const ClassInfo* c : classes) {
      ClassRegistry::Unregister(*c);
      ReleaseConstructionPlan(*c);
      // Without a cache there is no entry to drop.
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
