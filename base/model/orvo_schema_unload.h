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

// The unit of a library: a unit's hook also makes the unit known while its library is loaded,
// so that the first lookup of one of its classes by name (a list making its items, when a schema
// object of the unit is read or built before anything started the unit) starts the unit as its
// first component would. A start made so is balanced when the library is unloaded or at process
// exit, whichever comes first.
struct SchemaUnitRoutines {
  void (*initialize)();
  void (*finalize)();
  void* library;  // the handle of the library holding the unit (its __dso_handle)
};

class SchemaLibraryUnload {
 public:
  constexpr SchemaLibraryUnload(const char* library, std::span<const ClassInfo* const> classes) noexcept
      : library_(library), classes_(classes) {}
  // The hook of a unit: `unit` names it, its routines start and end it.
  SchemaLibraryUnload(const char* unit, std::span<const ClassInfo* const> classes, SchemaUnitRoutines routines);
  ~SchemaLibraryUnload();
  SchemaLibraryUnload(const SchemaLibraryUnload&) = delete;
  SchemaLibraryUnload& operator=(const SchemaLibraryUnload&) = delete;

  const char* Name() const noexcept { return library_; }
  std::span<const ClassInfo* const> Classes() const noexcept { return classes_; }
  const SchemaUnitRoutines& Routines() const noexcept { return routines_; }

 private:
  const char* library_;
  std::span<const ClassInfo* const> classes_;
  SchemaUnitRoutines routines_{};
};

// Starts the unit of a loaded library that holds a class named `name` when that class is not
// registered: true when this call started it. A call made while another thread starts the unit
// returns once that start is done (false). False too when no known unit holds such a class or
// the class is registered already. An exception of the unit's start (a name taken by another
// class) reaches the caller.
bool StartSchemaUnitOfClass(std::string_view name);

// Runs `initialize` as a counted start when `probe`, a class of the units it starts, is not
// registered yet, and returns true: the caller then owns that start. False when the units run
// already (started by the application or before).
bool StartUnitsIfNotRegistered(const ClassInfo& probe, void (*initialize)());

}  // namespace orvo
