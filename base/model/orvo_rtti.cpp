/*
 * Keeps one shared entry per schema class id that lists the class's object-typed properties, so
 * that walkers need not go through the ancestor chain again. RTTICache() finds the process-wide
 * cache, running the registered start routine when there is none yet; enterRTTI then builds or
 * reuses an entry and counts a user, and leaveRTTI uncounts it. One mutex guards the slots and
 * their user counts. The static accessors take no lock: they read the entry they are given, so the
 * caller must hold a user on it meanwhile.
 */
#include <orvo/base/model/orvo_rtti.h>

#include <orvo/base/model/xwsdl_class.h>

namespace orvo {

std::atomic<TORVORTTICache*> ORVORTTICache{nullptr};

namespace {
std::atomic<void (*)()> gCacheStart{nullptr};
}  // namespace

void SetPropertyCacheStart(void (*start)()) noexcept { gCacheStart.store(start, std::memory_order_release); }

TORVORTTICache& RTTICache() {
  if (TORVORTTICache* cache = ORVORTTICache.load(std::memory_order_acquire)) [[likely]]
    return *cache;
  if (void (*start)() = gCacheStart.load(std::memory_order_acquire)) start();
  // The start routine returns nothing, so its effect is seen only by loading the pointer again.
  TORVORTTICache* cache = ORVORTTICache.load(std::memory_order_acquire);
  if (!cache)
    throw Exception("The property cache does not exist: the base run-time is not started (orvo::InitializeBaseUnit)");
  return *cache;
}

std::vector<const PropInfo*> CollectObjectProps(const ClassInfo& cls) {
  const ClassInfo* chain[32];
  int depth = 0;
  for (const ClassInfo* c = &cls; c && depth < 32; c = c->parent) chain[depth++] = c;
  size_t n = 0;
  for (int i = 0; i < depth; ++i) n += chain[i]->propCount;
  std::vector<const PropInfo*> list;
  list.reserve(n);
  // The chain was gathered from the class upwards, so it is read backwards: for C derived from B
  // derived from A it holds C, B, A, and the list gets A's properties first.
  for (int i = depth - 1; i >= 0; --i)
    for (uint16_t k = 0; k < chain[i]->propCount; ++k) list.push_back(&chain[i]->props[k]);
  return list;
}

namespace {

// FNV-1a over the bytes with A to Z lowered. The folding has to agree with SameTextAscii, or names
// equal to it could start probing at different places.
uint32_t FoldedHash(std::string_view s) noexcept {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h = (h ^ c) * 16777619u;
  }
  return h;
}

// Index table for ByName: the first property of each folded name, -1 in empty places.
void BuildNameTable(TORVORTTIInfo& info) {
  // The size is a power of two, so that size - 1 serves as a mask, and at least twice the name
  // count: 5 names need 10 and get 16. At least half the places stay empty, which ends every
  // probe.
  size_t size = 8;
  while (size < info.Names.size() * 2) size *= 2;
  info.NameTable.assign(size, -1);
  for (size_t i = 0; i < info.Names.size(); ++i) {
    size_t at = FoldedHash(info.Names[i]) & (size - 1);
    bool duplicate = false;
    while (info.NameTable[at] >= 0) {
      if (SameTextAscii(info.Names[static_cast<size_t>(info.NameTable[at])], info.Names[i])) duplicate = true;
      at = (at + 1) & (size - 1);
    }
    // A repeated name is not entered, so ByName answers the lower index, an ancestor's property
    // before a descendant's.
    if (!duplicate) info.NameTable[at] = static_cast<int16_t>(i);
  }
}

}  // namespace

TORVORTTICache::TORVORTTICache() = default;

TORVORTTICache::~TORVORTTICache() {
  std::lock_guard g(Sync);
  for (auto& slot : RTTIArray) {
    delete slot;
    slot = nullptr;
  }
}

PORVORTTIInfo TORVORTTICache::enterRTTI(const TObject* instance, uint16_t id) {
  if (id >= kRTTISlots)
    throw EArgumentError("RTTI id " + std::to_string(id) + " of " + std::string(instance->ClassName()) +
                         " is outside the property cache (0 to 19999)");
  const ClassInfo& cls = instance->ClassType();
  std::lock_guard g(Sync);
  TORVORTTIInfo*& slot = RTTIArray[id];
  if (!slot) {
    auto* info = new TORVORTTIInfo;
    info->TypeData = &cls;
    info->PropList = CollectObjectProps(cls);
    info->PropCnt = static_cast<int32_t>(info->PropList.size());
    info->Names.reserve(info->PropList.size());
    // The views point at the characters of PropInfo::name and copy nothing, so the property tables
    // must outlive the entry.
    for (const PropInfo* p : info->PropList) info->Names.emplace_back(p->name);
    BuildNameTable(*info);
    slot = info;
  } else if (slot->TypeData != &cls) {
    throw Exception("RTTI id " + std::to_string(id) + " of " + std::string(cls.name) + " is already held by " +
                    slot->TypeData->name);
  }
  ++slot->Icpt;
  return slot;
}

void TORVORTTICache::leaveRTTI(uint16_t id) {
  std::lock_guard g(Sync);
  // The range test comes first because the others index the array. An entry whose count is already
  // 0 raises as well, which keeps the count from going negative.
  if (id >= kRTTISlots || !RTTIArray[id] || RTTIArray[id]->Icpt <= 0)
    throw Exception("leaveRTTI without a matching enterRTTI for id " + std::to_string(id));
  --RTTIArray[id]->Icpt;
}

// A forced flush also frees entries with users, so no RTTIEntry may be alive then: its pointer
// would dangle and its leaveRTTI would find an empty slot.
void TORVORTTICache::flush(bool forced) {
  std::lock_guard g(Sync);
  for (auto& slot : RTTIArray) {
    if (slot && (forced || slot->Icpt == 0)) {
      delete slot;
      slot = nullptr;
    }
  }
}

bool TORVORTTICache::dropEntryOf(const ClassInfo& cls) {
  if (cls.rttiId >= kRTTISlots) return true;
  std::lock_guard g(Sync);
  TORVORTTIInfo*& slot = RTTIArray[cls.rttiId];
  // True means that no entry of this class remains, also when the slot was empty or belongs to
  // another class.
  if (!slot || slot->TypeData != &cls) return true;
  if (slot->Icpt > 0) return false;
  delete slot;
  slot = nullptr;
  return true;
}

int TORVORTTICache::EntryCount() {
  std::lock_guard g(Sync);
  int n = 0;
  for (auto* slot : RTTIArray) n += slot != nullptr;
  return n;
}

const ClassInfo* TORVORTTICache::EntryClass(uint16_t id) {
  std::lock_guard g(Sync);
  return id < kRTTISlots && RTTIArray[id] ? RTTIArray[id]->TypeData : nullptr;
}

TTypeKind TORVORTTICache::Kind(PORVORTTIInfo, int) noexcept { return TTypeKind::tkClass; }

TObject* TORVORTTICache::AsObject(PORVORTTIInfo r, int ppid, TObject* obj) {
  // The index is not checked, so a -1 from ByName must be caught by the caller.
  const PropInfo& p = *r->PropList[static_cast<size_t>(ppid)];
  // A schema object answers its own child as its accessor does, built on first use.
  if (p.type->Has(kClassSchema))
    if (auto* owner = DynCast<TXWSDLClass>(obj)) return owner->GetProp(p);
  return PropSlot(obj, p);
}

const TObject* TORVORTTICache::AsObject(PORVORTTIInfo r, int ppid, const TObject* obj) {
  const PropInfo& p = *r->PropList[static_cast<size_t>(ppid)];
  if (p.type->Has(kClassSchema))
    if (auto* owner = DynCast<TXWSDLClass>(obj)) return owner->GetProp(p);
  return PropSlot(obj, p);
}

const ClassInfo* TORVORTTICache::ClassType(PORVORTTIInfo r, int ppid) noexcept {
  return r->PropList[static_cast<size_t>(ppid)]->type;
}

void TORVORTTICache::SetObject(PORVORTTIInfo r, int ppid, TObject* instance, TObject* newObj) {
  const PropInfo& p = *r->PropList[static_cast<size_t>(ppid)];
  // This test is what permits the static_cast below; null passes it and reaches SetProp.
  if (newObj && !newObj->InheritsFrom(*p.type)) return;
  // Schema properties change only through their object, which keeps its links right.
  if (auto* owner = DynCast<TXWSDLClass>(instance); owner && p.type->Has(kClassSchema))
    owner->SetProp(p, static_cast<TXWSDLClass*>(newObj));
}

const char* TORVORTTICache::Name(PORVORTTIInfo r, int ppid) noexcept {
  return r->PropList[static_cast<size_t>(ppid)]->name;
}

Variant TORVORTTICache::AsVariant(PORVORTTIInfo r, int ppid, const TObject* instance) {
  const ScalarPropInfo* sp = FindScalarProp(instance->ClassType(), Name(r, ppid));
  return sp ? sp->get(*instance) : Variant{};
}

int TORVORTTICache::ByName(PORVORTTIInfo r, std::string_view name, bool* isValid) noexcept {
  // Equal names fold to one place of the table, which keeps the first of them.
  const auto& table = r->NameTable;
  // Without this guard an empty table would give a mask of all ones and a read outside the table.
  if (!table.empty()) {
    size_t mask = table.size() - 1;
    for (size_t at = FoldedHash(name) & mask; table[at] >= 0; at = (at + 1) & mask) {
      int i = table[at];
      if (SameTextAscii(r->Names[static_cast<size_t>(i)], name)) {
        if (isValid) *isValid = true;
        return i;
      }
    }
  }
  if (isValid) *isValid = false;
  return -1;
}

}  // namespace orvo
