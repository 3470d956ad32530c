#include <orvo/base/model/xwsdl_class.h>

#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace orvo {

constinit const ClassInfo TXWSDLClass::kClassInfo{
    .name = "TXWSDLClass",
    .parent = &TComponent::kClassInfo,
    .create = nullptr,
    .flags = kClassComponent | kClassSchema | kClassAbstract,
};

namespace {

constexpr uint16_t SlotIndex(const PropInfo& p) noexcept { return static_cast<uint16_t>(p.offset / sizeof(void*)); }

TObject*& SlotAt(TXWSDLClass* obj, uint32_t offset) noexcept {
  return *reinterpret_cast<TObject**>(reinterpret_cast<char*>(obj) + offset);
}

// The schema-typed object properties of a class, ancestors' first, computed once per class:
// what destruction, the fall-back of a released reference and the reference checks walk.
struct ChildPlan : TXWSDLClass::PlanHead {
  // PlanHead::absent: the class's absent stand-in, made on first use.
  std::vector<const PropInfo*> children;
  bool leafValue = false;  // a plain value class without schema-typed properties
};

// ClassInfo::derived holds the plan as its head.
inline const ChildPlan* AsPlan(const void* derived) noexcept {
  return static_cast<const ChildPlan*>(static_cast<const TXWSDLClass::PlanHead*>(derived));
}

const ChildPlan& MakePlan(const ClassInfo& cls) {
  auto plan = std::make_unique<ChildPlan>();
  for (const PropInfo* p : CollectObjectProps(cls))
    if (p->type->Has(kClassSchema)) plan->children.push_back(p);
  plan->leafValue = cls.Has(kClassValue) && cls.Has(kClassPlain) && plan->children.empty();
  const void* expected = nullptr;
  if (cls.derived.compare_exchange_strong(expected, static_cast<const TXWSDLClass::PlanHead*>(plan.get()),
                                          std::memory_order_acq_rel))
    return *plan.release();  // kept while the class's library is loaded
  return *AsPlan(expected);
}

inline const ChildPlan& PlanOf(const ClassInfo& cls) {
  if (const void* p = cls.derived.load(std::memory_order_acquire)) return *AsPlan(p);
  return MakePlan(cls);
}

// The region a child about to be constructed goes into (set around the class's virtual
// constructor by the object building it).
// `concurrent`: under the region's lock, taken here; `held`: under the lock the builder holds.
struct ChildRequest {
  MemoryRegion* region = nullptr;
  bool concurrent = false;
  bool held = false;
};
__attribute__((tls_model("initial-exec"))) thread_local ChildRequest tChild;
// The region whose lock this thread holds while it builds a child on first use: a constructor
// that builds in the same tree meanwhile allocates under that hold instead of waiting for it.
__attribute__((tls_model("initial-exec"))) thread_local MemoryRegion* tRegionHeld = nullptr;
// The class of the object last given its storage in a tree: what MakeInRegion made, known
// without asking the new object (a virtual call whose target changes with every class).
struct Made {
  const TXWSDLClass* object = nullptr;
  const ClassInfo* cls = nullptr;
};
__attribute__((tls_model("initial-exec"))) thread_local Made tMade;

std::atomic<size_t> gAbsentCount{0};

bool Contains(const std::vector<uint16_t>& v, uint16_t index) noexcept {
  return std::find(v.begin(), v.end(), index) != v.end();
}

void Remove(std::vector<uint16_t>& v, uint16_t index) noexcept { v.erase(std::remove(v.begin(), v.end(), index), v.end()); }

}  // namespace

void ReleaseConstructionPlan(const ClassInfo& cls) noexcept {
  if (!cls.Has(kClassSchema)) return;
  // The stand-in goes first: freeing it reads the plan.
  if (const void* p = cls.derived.load(std::memory_order_acquire))
    if (TXWSDLClass* a = AsPlan(p)->absent.exchange(nullptr, std::memory_order_acq_rel)) {
      delete a;
      gAbsentCount.fetch_sub(1, std::memory_order_relaxed);
    }
  delete AsPlan(cls.derived.exchange(nullptr, std::memory_order_acq_rel));
}

// Rarely needed per-object data: an element namespace, an attribute list changed from the
// class's own, and the slots whose property no longer holds the object's own child.
struct TXWSDLClass::Ext : TComponentExtension {
  std::string xmlns;
  std::vector<std::string> attrs;
  // Own children displaced from their slot by SetProp, by slot index; they come back when the
  // object that replaced them goes.
  std::vector<std::pair<uint16_t, TXWSDLClass*>> displaced;
  std::vector<uint16_t> nulled;  // slots holding null on purpose: not built on demand
  std::vector<uint16_t> lost;    // slots whose own child went (freed or given away)
  std::optional<EnumClassData> enumTable;  // an enumeration's own value table

  TXWSDLClass* TakeDisplaced(uint16_t index) noexcept {
    for (auto it = displaced.begin(); it != displaced.end(); ++it) {
      if (it->first == index) {
        TXWSDLClass* c = it->second;
        displaced.erase(it);
        return c;
      }
    }
    return nullptr;
  }
};

const TXWSDLClass::Ext* TXWSDLClass::ExtIfAny() const noexcept {
  if (IsPlainComponent()) return nullptr;  // nearly every object: no call
  return static_cast<const Ext*>(const_cast<TXWSDLClass*>(this)->Extension(false, nullptr));
}

TXWSDLClass::Ext& TXWSDLClass::EnsureExt() { return *static_cast<Ext*>(Extension(true, &MakeExt)); }

const EnumClassData* TXWSDLClass::OwnEnumTable() const noexcept {
  const Ext* x = ExtIfAny();
  return x && x->enumTable ? &*x->enumTable : nullptr;
}

void TXWSDLClass::SetOwnEnumTable(const EnumClassData* table) {
  if (table)
    EnsureExt().enumTable = *table;
  else if (ExtIfAny())
    EnsureExt().enumTable.reset();
}

std::unique_ptr<TComponentExtension> TXWSDLClass::MakeExt() { return std::make_unique<Ext>(); }

void TXWSDLClass::RegisterClass(const ClassInfo& cls) { ClassRegistry::Register(cls); }

TXWSDLClass* TXWSDLClass::CreateByClass(const ClassInfo& cls, TComponent* owner) {
  if (!cls.Has(kClassSchema) || !cls.create)
    throw EAbstractError("Class " + std::string(cls.name) + " cannot be created as a schema object");
  return static_cast<TXWSDLClass*>(cls.create(owner));
}

// ---- storage --------------------------------------------------------------------------------

TXWSDLClass::Storage TXWSDLClass::TakeStorage(const ClassInfo& cls, size_t size) {
  // A child of a tree that one thread builds (a read, a list's New): the common case first.
  if (MemoryRegion* r = tChild.region; r && !tChild.concurrent && !tChild.held && cls.rttiId != kNoRTTIID) {
    tChild.region = nullptr;
    uint16_t place;
    void* memory = r->AllocateObject(size, place);
    return {memory, r, place, false, false};
  }
  if (cls.rttiId == kNoRTTIID) throw EAbstractError("Abstract Error");
  if (MemoryRegion* r = tChild.region) {
    const ChildRequest request = tChild;
    tChild = {};
    uint16_t place;
    void* memory = request.held         ? r->AllocateObjectHeld(size, place)
                   : request.concurrent ? r->AllocateObjectLocked(size, place)
                                        : r->AllocateObject(size, place);
    // A block taken under a lock is not handed back if the construction fails: it stays in the
    // region (another thread may have taken blocks after it).
    return {memory, r, place, false, request.concurrent || request.held};
  }
  MemoryRegion* r = MemoryRegion::Create(size);
  try {
    uint16_t place;
    void* memory = r->AllocateObject(size, place);
    return {memory, r, place, true, false};
  } catch (...) {
    r->Release();
    throw;
  }
}

void TXWSDLClass::DropStorage(const Storage& at, size_t size) noexcept {
  if (at.root)
    at.region->Release();
  else if (!at.concurrent)
    at.region->FreeObject(at.memory, size, at.place);
}

void TXWSDLClass::AttachStorage(const Storage& at, const ClassInfo& cls) noexcept {
  SetHostWord(at.place);
  // Noted for the builder on first use only (storage taken under the lock): a read building
  // its tree pays nothing for it.
  if (at.concurrent) tMade = {this, &cls};
  if (at.root)
    UserFlags() |= kFlagHoldsRegion;
  else if (!cls.Has(kClassPlain) || !IsPlainComponent())
    at.region->SetNeedsWalk();  // its destructor has work to do when the tree goes
}

inline bool TXWSDLClass::PlainLeaf(const TXWSDLClass* obj) noexcept {
  return PlanOf(obj->ClassType()).leafValue && !(obj->UserFlags() & kFlagHoldsRegion) && obj->IsPlainComponent();
}

inline bool TXWSDLClass::IsOwnChild(const TXWSDLClass* child, const PropInfo& p) const noexcept {
  return child->Owner() == this && child->OwnerSlot() == SlotIndex(p);
}

void TXWSDLClass::operator delete(TXWSDLClass* p, std::destroying_delete_t, size_t size) noexcept {
  MemoryRegion* region = &p->TreeRegion();
  const uint16_t place = p->HostWord();
  const bool holds = (p->UserFlags() & kFlagHoldsRegion) != 0;
  // A tree going as a whole hands nothing back one by one.
  if (holds && !region->HasOtherHolders()) region->SetDiscarding();
  // Subscribers are told first, while the whole tree is there; then the own children go, while
  // the object still knows its class.
  p->Destroying();
  const ChildPlan& plan = PlanOf(p->ClassType());
  const bool discarding = region->IsDiscarding();
  // A tree of plain objects only goes with its region: nothing below the root needs a visit.
  if (!discarding || region->NeedsWalk()) {
    p->KeepOwnChildrenOnly(plan.children);
    for (const PropInfo* c : plan.children) {
      TObject* slot = SlotAt(p, c->offset);
      // A stand-in's reference to another stand-in, which may be gone already (its library's
      // classes go one by one): not looked at.
      if (!Unmarked(slot) || IsStandInRef(slot)) continue;
      auto* child = static_cast<TXWSDLClass*>(Unmarked(slot));
      if (!discarding)
        p->DestroyChild(child);
      else if (!IsFreshMark(slot) && !PlainLeaf(child))
        DiscardBelow(child);
    }
  }
  if (const Ext* x = p->ExtIfAny())
    for (const auto& [index, child] : x->displaced) p->DestroyChild(child);
  p->~TXWSDLClass();
  if (holds)
    region->Release();
  else
    region->FreeObject(p, size, place);
}

TXWSDLClass::~TXWSDLClass() = default;

void TXWSDLClass::Discard(TXWSDLClass* obj) noexcept {
  if (!PlainLeaf(obj)) DiscardBelow(obj);
}

void TXWSDLClass::DiscardBelow(TXWSDLClass* obj) noexcept {
  const ClassInfo& cls = obj->ClassType();
  if (!cls.Has(kClassPlain) || !obj->IsPlainComponent() || (obj->UserFlags() & kFlagHoldsRegion)) {
    // Its destructor has work to do; it leaves its holder or owner first, who is not told.
    if (obj->Holder())
      obj->SetHolder(nullptr);
    else if (TComponent* owner = obj->Owner())
      static_cast<TXWSDLClass*>(owner)->ReleaseSlotChild(obj);
    delete obj;
    return;
  }
  // A plain object's storage goes with the region; only what lies below it may need more.
  if (cls.Has(kClassArray)) {
    auto* list = static_cast<TXWSDLArray*>(obj);
    for (int32_t i = 0; i < list->count_; ++i)
      if (!PlainLeaf(list->items_[i])) DiscardBelow(list->items_[i]);
  }
  const std::vector<const PropInfo*>& children = PlanOf(cls).children;
  obj->KeepOwnChildrenOnly(children);
  // A fresh child and all below it are plain objects: they go with the region.
  for (const PropInfo* c : children) {
    TObject* slot = SlotAt(obj, c->offset);
    if (slot && !IsFreshMark(slot) && !PlainLeaf(static_cast<TXWSDLClass*>(slot)))
      DiscardBelow(static_cast<TXWSDLClass*>(slot));
  }
}

void TXWSDLClass::KeepOwnChildrenOnly(const std::vector<const PropInfo*>& children) noexcept {
  // Only SetProp puts anything but the own child into a slot, and it gives the object its
  // extension: an object without one holds its own children only.
  if (IsPlainComponent()) return;
  // Each own child sits at its own slot at most once, wherever else it is referenced too (an
  // object's own child set into a later property); what is sorted out here while every child is
  // still there is never looked at again once the first of them goes.
  for (const PropInfo* c : children) {
    TObject*& slot = SlotAt(this, c->offset);
    if (slot && !IsOwnChild(static_cast<TXWSDLClass*>(Unmarked(slot)), *c)) slot = nullptr;
  }
}

void TXWSDLClass::DestroyChild(TXWSDLClass* child) noexcept {
  ReleaseSlotChild(child);
  delete child;
}

// ---- children -------------------------------------------------------------------------------

// Inline: every child a read builds comes this way.
[[gnu::always_inline]] inline TXWSDLClass* TXWSDLClass::MakeInRegion(const ClassInfo& cls, bool concurrent, bool held,
                                                                     const ClassInfo** madeClass) const {
  if (!cls.Has(kClassSchema) || !cls.create)
    throw EAbstractError("Class " + std::string(cls.name) + " cannot be created as a schema object");
  tChild = {&TreeRegion(), concurrent, held};
  TComponent* made;
  try {
    made = cls.create(nullptr);
  } catch (...) {
    tChild = {};
    throw;
  }
  tChild = {};
  if (madeClass) *madeClass = tMade.object == made ? tMade.cls : &made->ClassType();
  return static_cast<TXWSDLClass*>(made);
}

TXWSDLClass* TXWSDLClass::NewMember(const ClassInfo& cls) { return MakeInRegion(cls, false); }

TXWSDLClass* TXWSDLClass::BuildOnDemand(const PropInfo& p, bool concurrent) {
  if (!p.type->Has(kClassSchema)) return nullptr;
  RefuseIfAbsent();
  TXWSDLClass* self = this;
  const uint16_t index = SlotIndex(p);
  if (!IsPlainComponent())
    if (const Ext* x = ExtIfAny(); x && Contains(x->nulled, index)) return nullptr;
  TObject*& slot = PropSlot(self, p);
  if (!concurrent) {
    TXWSDLClass* child = MakeInRegion(*p.type, false, false);
    child->SetOwnerSlot(index);
    self->AdoptSlotChild(child);
    slot = child;
    return child;
  }
  // Readers on several threads may ask for the same child at once: the child is allocated,
  // constructed and published under the region's one lock, and a thread that waited for it finds
  // it in the slot. (One locked operation per child: a lock for the block and a compare-and-swap
  // for the slot cost twice that.)
  MemoryRegion& region = TreeRegion();
  struct Hold {
    MemoryRegion* region;  // null when this thread held the lock already (a nested build)
    void Release() noexcept {
      if (!region) return;
      tRegionHeld = nullptr;
      region->UnlockForBuild();
      region = nullptr;
    }
    ~Hold() { Release(); }
  } hold{tRegionHeld == &region ? nullptr : &region};
  if (hold.region) {
    region.LockForBuild();
    tRegionHeld = &region;
  }
  if (TObject* c = std::atomic_ref<TObject*>(slot).load(std::memory_order_relaxed))
    return static_cast<TXWSDLClass*>(Unmarked(c));
  const ClassInfo* made;
  TXWSDLClass* child = MakeInRegion(*p.type, false, true, &made);
  child->SetOwnerSlot(index);
  self->AdoptSlotChild(child);
  // A child whose fresh state is null and quiet is marked as such; any other makes its walks
  // count, and so ours. Its null test is its family's: a value's flag, a list's count. One that
  // its constructor gave something outside it (an enumeration bound to a table of its own) is no
  // plain object: its destructor must run when the tree goes.
  const ClassInfo& cls = *made;
  const bool quiet = (child->UserFlags() & kFlagQuietWhenFresh) != 0 && cls.Has(kClassPlain) &&
                     child->IsPlainComponent() &&
                     (cls.Has(kClassValue)   ? (child->UserFlags() & kFlagIsNull) != 0
                      : cls.Has(kClassArray) ? static_cast<TXWSDLArray*>(child)->Count() == 0
                                             : true);
  std::atomic_ref<TObject*>(slot).store(quiet ? WithFreshMark(child) : child, std::memory_order_release);
  hold.Release();
  if (!quiet) self->MarkChanged();
  return child;
}

const TXWSDLClass* TXWSDLClass::AbsentChild(const PropInfo& p) const {
  const ClassInfo& cls = *p.type;
  if (!cls.Has(kClassSchema)) return nullptr;
  if (!IsPlainComponent())
    if (const Ext* x = ExtIfAny(); x && Contains(x->nulled, SlotIndex(p))) return nullptr;
  const TXWSDLClass* a = nullptr;
  if (const void* plan = cls.derived.load(std::memory_order_acquire))
    a = AsPlan(plan)->absent.load(std::memory_order_acquire);
  if (!a) a = &Absent(cls);
  // A stand-in keeps its child's stand-in where a child would be: every later read is the inline
  // load. Threads storing at once store the same.
  if (IsAbsent()) {
    TObject* expected = nullptr;
    std::atomic_ref<TObject*>(PropSlot(const_cast<TXWSDLClass*>(this), p))
        .compare_exchange_strong(expected,
                                 reinterpret_cast<TObject*>(reinterpret_cast<uintptr_t>(a) | kFreshMark | kStandInMark),
                                 std::memory_order_release, std::memory_order_relaxed);
  }
  return a;
}

const TXWSDLClass& TXWSDLClass::Absent(const ClassInfo& cls) {
  const ChildPlan& plan = PlanOf(cls);
  if (TXWSDLClass* a = plan.absent.load(std::memory_order_acquire)) return *a;
  if (!cls.Has(kClassSchema) || !cls.create)
    throw EAbstractError("Class " + std::string(cls.name) + " cannot be created as a schema object");
  // Every stand-in lives in one region of the process, taken under its lock (any thread may make
  // one); each goes with its class's library, and the region with the process.
  static MemoryRegion* const region = [] {
    MemoryRegion* r = MemoryRegion::Create();
    r->SetShared();
    return r;
  }();
  tChild = {region, true};
  std::unique_ptr<TXWSDLClass> made;
  try {
    made.reset(static_cast<TXWSDLClass*>(cls.create(nullptr)));
  } catch (...) {
    tChild = {};
    throw;
  }
  tChild = {};
  made->UserFlags() |= kFlagAbsent;
  TXWSDLClass* expected = nullptr;
  if (!plan.absent.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return *expected;  // another thread made it first; ours goes
  gAbsentCount.fetch_add(1, std::memory_order_relaxed);
  return *made.release();
}

size_t TXWSDLClass::AbsentCount() noexcept { return gAbsentCount.load(std::memory_order_relaxed); }

void TXWSDLClass::RaiseAbsentWrite() const {
  throw Exception(std::string(ClassName()) + " read through a const object stands for an absent child and cannot be "
                  "changed: change the child through a non-const object");
}

TXWSDLClass* TXWSDLClass::ChildForWritingSlow(const PropInfo& p) {
  RefuseIfAbsent();
  if (TObject* c = PropSlot(this, p)) {
    auto* child = static_cast<TXWSDLClass*>(Unmarked(c));
    child->MarkChanged();
    return child;
  }
  // A fresh object gets a child to be written: it is fresh no longer.
  MarkChanged();
  return BuildOnDemand(p, false);
}

void TXWSDLClass::MarkChangedUp() noexcept {
  // A marked child's own children are marked too, or were never built: the first slot without
  // the mark ends the way up.
  for (TXWSDLClass* c = this;;) {
    TComponent* owner = c->Owner();
    const uint16_t index = c->OwnerSlot();
    if (!owner || index == 0xFFFF) return;
    std::atomic_ref<TObject*> slot(reinterpret_cast<TObject**>(owner)[index]);
    TObject* marked = WithFreshMark(c);
    if (!slot.compare_exchange_strong(marked, c, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
    c = static_cast<TXWSDLClass*>(owner);
  }
}

void TXWSDLClass::SetProp(const PropInfo& p, TXWSDLClass* obj) {
  RefuseIfAbsent();
  if (obj && !obj->InheritsFrom(*p.type)) ThrowInvalidCast(obj, *p.type);
  TObject*& slot = PropSlot(this, p);
  auto* old = static_cast<TXWSDLClass*>(Unmarked(slot));
  const uint16_t index = SlotIndex(p);
  const Ext* x = ExtIfAny();
  const bool nulled = x && Contains(x->nulled, index);
  if (old == obj && (obj || nulled)) {
    if (obj && IsFreshMark(slot)) obj->MarkChanged();
    return;
  }
  Ext& ext = EnsureExt();
  MarkChanged();
  if (obj) obj->MarkChanged();
  if (old) old->MarkChanged();
  const bool oldIsOwn = old && IsOwnChild(old, p);
  if (oldIsOwn) ext.displaced.emplace_back(index, old);
  if (obj && IsOwnChild(obj, p)) ext.TakeDisplaced(index);
  if (obj)
    Remove(ext.nulled, index);
  else if (!nulled)
    ext.nulled.push_back(index);
  slot = obj;
  if (old && !oldIsOwn) ReleaseReference(old);
  // An object that is not our own child is watched, so that we never keep a dangling reference.
  if (obj && obj->Owner() != this) FreeNotification(obj);
}

void TXWSDLClass::ReleaseReference(TXWSDLClass* old) {
  if (old->Owner() == this) return;
  // Keep watching while another property still references it.
  for (const PropInfo* c : PlanOf(ClassType()).children)
    if (Unmarked(SlotAt(this, c->offset)) == old) return;
  RemoveFreeNotification(old);
}

void TXWSDLClass::Notification(TComponent* component, TOperation operation) {
  if (operation != TOperation::opRemove || !component) return;
  TComponent::Notification(component, operation);
  // An own child given up (RemoveComponent, or InsertComponent into another owner) keeps the
  // region it lives in; one that is being freed just goes.
  const bool ownGoing = component->Owner() == this;
  auto* schemaChild = ownGoing ? DynCast<TXWSDLClass>(component) : nullptr;
  Ext* x = static_cast<Ext*>(Extension(false, nullptr));
  if (x) {
    x->displaced.erase(std::remove_if(x->displaced.begin(), x->displaced.end(),
                                      [&](const auto& d) { return d.second == component; }),
                       x->displaced.end());
  }
  for (const PropInfo* c : PlanOf(ClassType()).children) {
    TObject*& slot = SlotAt(this, c->offset);
    const uint16_t index = SlotIndex(*c);
    if (schemaChild && schemaChild->OwnerSlot() == index && !(x && Contains(x->lost, index))) {
      x = &EnsureExt();
      x->lost.push_back(index);
    }
    if (Unmarked(slot) != component) continue;
    // A referenced object went away: fall back to our own child, as if the property had never
    // been assigned; without one left, the property is null from now on.
    TXWSDLClass* own = x ? x->TakeDisplaced(index) : nullptr;
    slot = own;
    if (!own && x && Contains(x->lost, index) && !Contains(x->nulled, index)) x->nulled.push_back(index);
  }
  if (schemaChild && !component->IsDestroying() && &schemaChild->TreeRegion() == &TreeRegion() &&
      !(schemaChild->UserFlags() & kFlagHoldsRegion))
    schemaChild->LeaveTree();
}

void TXWSDLClass::LeaveTree() noexcept {
  MemoryRegion& region = TreeRegion();
  region.Retain();
  // Two trees now allocate from the region, perhaps on two threads.
  region.SetShared();
  UserFlags() |= kFlagHoldsRegion;
  SetOwnerSlot(0xFFFF);
}

// ---- walks ----------------------------------------------------------------------------------

void TXWSDLClass::Clear() {
  SetXmlns({});
  RTTIEntry e(this, getRTTIID());
  for (int i = 0; i < e->PropCnt; ++i) {
    const PropInfo& p = *e->PropList[static_cast<size_t>(i)];
    if (!p.type->Has(kClassSchema)) continue;
    if (TXWSDLClass* child = BuiltChild(this, p)) child->Clear();
  }
  // Own children set aside by SetProp too: they come back when the object assigned goes.
  if (const Ext* x = ExtIfAny())
    for (const auto& [index, child] : x->displaced) child->Clear();
}

bool TXWSDLClass::IsNull() const {
  RTTIEntry e(this, getRTTIID());
  for (int i = 0; i < e->PropCnt; ++i) {
    const PropInfo& p = *e->PropList[static_cast<size_t>(i)];
    if (!p.type->Has(kClassSchema) || IsAttributeProp(p)) continue;
    const TXWSDLClass* child = BuiltChild(this, p);
    if (child && !child->IsNull()) return false;
  }
  return true;
}

// ---- attributes and namespace ---------------------------------------------------------------

bool TXWSDLClass::IsAttributeProp(const PropInfo& p) const {
  if (UserFlags() & kFlagOwnAttrs) return PropertyIsAttribute(p.name);
  return (p.flags & kPropAttribute) != 0;
}

bool TXWSDLClass::PropertyIsAttribute(std::string_view name) const {
  if (UserFlags() & kFlagOwnAttrs) {
    for (const auto& a : ExtIfAny()->attrs)
      if (SameTextAscii(a, name)) return true;
    return false;
  }
  uint16_t n;
  const char* const* attrs = ClassType().InheritedAttrs(&n);
  for (uint16_t i = 0; i < n; ++i)
    if (SameTextAscii(attrs[i], name)) return true;
  return false;
}

std::vector<std::string> TXWSDLClass::AttributeList() const {
  if (UserFlags() & kFlagOwnAttrs) return ExtIfAny()->attrs;
  uint16_t n;
  const char* const* attrs = ClassType().InheritedAttrs(&n);
  return std::vector<std::string>(attrs, attrs + n);
}

void TXWSDLClass::SetPropertyAsAttribute(std::string_view name) {
  RefuseIfAbsent();
  std::vector<std::string> list = AttributeList();
  list.emplace_back(name);
  EnsureExt().attrs = std::move(list);
  UserFlags() |= kFlagOwnAttrs;
  MarkChanged();
}

void TXWSDLClass::SetAttributeAsProperty(std::string_view name) {
  RefuseIfAbsent();
  std::vector<std::string> list = AttributeList();
  for (auto& a : list) {
    if (SameTextAscii(a, name)) {
      a.clear();
      EnsureExt().attrs = std::move(list);
      UserFlags() |= kFlagOwnAttrs;
      MarkChanged();
      return;
    }
  }
}

std::string_view TXWSDLClass::OwnXmlns() const noexcept {
  const Ext* x = ExtIfAny();
  return x ? std::string_view(x->xmlns) : std::string_view();
}

void TXWSDLClass::SetXmlns(std::string_view ns) {
  if (ns.empty()) {
    if (const Ext* x = ExtIfAny(); !x || x->xmlns.empty()) return;
  }
  RefuseIfAbsent();
  EnsureExt().xmlns.assign(ns);
  if (!ns.empty()) MarkChanged();
}

}  // namespace orvo
