// The unload hook of a library that holds schema classes.
//
// Units never take their classes out of the class registry: after the balancing finalisation
// they are still found by name. What forgets them is the library itself when it is unloaded
// (dlclose, or the end of the process): each schema library holds one SchemaLibraryUnload
// object, whose destructor takes exactly that library's classes out of the registry (a name now
// held by another class is left alone) and drops the property-cache entries and construction
// plans built from them. Without it a name or cache slot would point into unmapped code, and
// loading the library again would find its names and ids taken.
#pragma once

#include <span>
#include <string_view>

#include <orvo/platform/rtl/object.h>

namespace orvo {

// Forgets the classes of a library being unloaded. A cache entry that still has users (objects
// of the library outlived it) is left in place and reported once through the debug output.
// Never throws.
void ForgetSchemaClasses(std::string_view library, std::span<const ClassInfo* const> classes) noexcept;

class SchemaLibraryUnload {
 public:
  constexpr SchemaLibraryUnload(const char* library, std::span<const ClassInfo* const> classes) noexcept
      : library_(library), classes_(classes) {}
  ~SchemaLibraryUnload() { ForgetSchemaClasses(library_, classes_); }
  SchemaLibraryUnload(const SchemaLibraryUnload&) = delete;
  SchemaLibraryUnload& operator=(const SchemaLibraryUnload&) = delete;

 private:
  const char* library_;
  std::span<const ClassInfo* const> classes_;
};

}  // namespace orvo
