// The property cache: per schema class id, the class's object-typed published properties in
// declaration order (ancestors first), built on first use and shared by every walker.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include <orvo/platform/rtl/object.h>

namespace orvo {

inline constexpr uint32_t kRTTISlots = 20000;

enum class TTypeKind { tkUnknown, tkClass };

struct TORVORTTIInfo {
  int32_t Icpt = 0;                  // current users
  const ClassInfo* TypeData = nullptr;  // the class the entry was built from
  std::vector<const PropInfo*> PropList;
  int32_t PropCnt = 0;
  std::vector<std::string_view> Names;  // the property names, for ByName without strlen
  std::vector<int16_t> NameTable;       // open-addressing table of the names folded to lower case
};
using PORVORTTIInfo = TORVORTTIInfo*;

class TORVORTTICache {
 public:
  TORVORTTICache();
  ~TORVORTTICache();  // forced flush
  TORVORTTICache(const TORVORTTICache&) = delete;
  TORVORTTICache& operator=(const TORVORTTICache&) = delete;

  // Builds the entry of slot `id` from the instance's class when the slot is empty, counts
  // one user and returns the entry. An id of 20000 or more raises EArgumentError; a slot
  // built from another class raises Exception (two classes share an id).
  PORVORTTIInfo enterRTTI(const TObject* instance, uint16_t id);
  // Uncounts one user; an empty slot (no matching enterRTTI) raises Exception.
  void leaveRTTI(uint16_t id);
  // Frees every entry (forced) or every entry without users, emptying their slots.
  void flush(bool forced);
  // Frees the entry built from `cls` in its slot, if any; false (and nothing freed) while the
  // entry has users. Entries of other classes are not touched.
  bool dropEntryOf(const ClassInfo& cls);

  static TTypeKind Kind(PORVORTTIInfo r, int ppid) noexcept;
  // The object the property holds, as the object's accessor answers it: a schema object's own
  // child is built on first use; through a const object nothing is built and a child never
  // built is the absent stand-in of its class.
  static TObject* AsObject(PORVORTTIInfo r, int ppid, TObject* obj);
  static const TObject* AsObject(PORVORTTIInfo r, int ppid, const TObject* obj);
  static const ClassInfo* ClassType(PORVORTTIInfo r, int ppid) noexcept;
  // Stores `newObj` when it is null or of the declared class; otherwise nothing is stored.
  static void SetObject(PORVORTTIInfo r, int ppid, TObject* instance, TObject* newObj);
  static const char* Name(PORVORTTIInfo r, int ppid) noexcept;
  // The scalar property of the same name of `instance`, or null when there is none.
  static Variant AsVariant(PORVORTTIInfo r, int ppid, const TObject* instance);
  // First property whose name equals `name` without regard to ASCII case, or -1.
  static int ByName(PORVORTTIInfo r, std::string_view name, bool* isValid = nullptr) noexcept;

  // Number of slots holding an entry, and the class an entry was built from (null for an empty
  // slot), for tests and statistics.
  int EntryCount();
  const ClassInfo* EntryClass(uint16_t id);

 private:
  std::mutex Sync;
  std::array<TORVORTTIInfo*, kRTTISlots> RTTIArray{};
};

// The process-wide cache, created by the base unit's initialisation and freed by its
// finalisation (null while the unit is not loaded). Walkers reach it through RTTICache(), which
// starts the base run-time when nothing has started it yet (a schema object read, written or
// walked before any component was made or any unit started), as the first component does: once
// for any number of threads, counted and balanced at process exit.
extern std::atomic<TORVORTTICache*> ORVORTTICache;
TORVORTTICache& RTTICache();
// What RTTICache() runs to start the base run-time. The call engine's base unit, in the same
// library, sets it while the library loads, before any other static initialiser of the library
// and so before anything can use the cache; the object model itself knows nothing above it.
void SetPropertyCacheStart(void (*start)()) noexcept;

// Holds one user of an entry for a scope (leave on every path).
class RTTIEntry {
 public:
  RTTIEntry(const TObject* instance, uint16_t id) : cache_(RTTICache()), id_(id), info_(cache_.enterRTTI(instance, id)) {}
  ~RTTIEntry() { cache_.leaveRTTI(id_); }
  RTTIEntry(const RTTIEntry&) = delete;
  RTTIEntry& operator=(const RTTIEntry&) = delete;
  PORVORTTIInfo operator->() const noexcept { return info_; }
  PORVORTTIInfo get() const noexcept { return info_; }

 private:
  TORVORTTICache& cache_;
  uint16_t id_;
  PORVORTTIInfo info_;
};

// The flattened object-typed properties of a class, ancestors first (what an entry holds).
std::vector<const PropInfo*> CollectObjectProps(const ClassInfo& cls);

}  // namespace orvo
