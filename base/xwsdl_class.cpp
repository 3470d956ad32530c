/*
 * Builds and maintains the child objects behind a schema object's properties. A plan of slot
 * offsets and classes, computed once per class, drives construction, the release of references and
 * the fallback when a referenced object goes away; the property cache drives Clear and IsNull.
 * Each child built here carries the tag of its slot, by which the fallback finds it again after
 * SetProp has put another object there. The namespace and a changed attribute list live in an
 * extension made on first need.
 */
#include "base/xwsdl_class.h"

#include "base/orvo_rtti.h"

#include <memory>
#include <vector>

namespace orvo {

constinit const ClassInfo TXWSDLClass::kClassInfo{
    .name = "TXWSDLClass",
    .parent = &TComponent::kClassInfo,
    .create = nullptr,
    .flags = kClassComponent | kClassSchema | kClassAbstract,
};

// Rarely needed per-object data: an element namespace and an attribute list changed from the
// class's own.
struct TXWSDLClass::Ext : TComponentExtension {
  std::string xmlns;
  // Tells a changed list that is empty from no change at all; while set, attrs replaces the
  // class's list instead of adding to it.
  bool attrsOverridden = false;
  std::vector<std::string> attrs;
};

const TXWSDLClass::Ext* TXWSDLClass::ExtIfAny() const noexcept {
  return static_cast<const Ext*>(const_cast<TXWSDLClass*>(this)->Extension(false, nullptr));
}

TXWSDLClass::Ext& TXWSDLClass::EnsureExt() { return *static_cast<Ext*>(Extension(true, &MakeExt)); }

std::unique_ptr<TComponentExtension> TXWSDLClass::MakeExt() { return std::make_unique<Ext>(); }

void TXWSDLClass::RegisterClass(const ClassInfo& cls) { ClassRegistry::Register(cls); }

TXWSDLClass* TXWSDLClass::CreateByClass(const ClassInfo& cls, TComponent* owner) {
  if (!cls.Has(kClassSchema) || !cls.create)
    throw EAbstractError("Class " + std::string(cls.name) + " cannot be created as a schema object");
  return static_cast<TXWSDLClass*>(cls.create(owner));
}

namespace {

// What the construction of a class creates: the slot offset and declared class of every
// schema-typed object property, ancestors' first, computed once per class.
struct ChildPlan {
  std::vector<std::pair<uint32_t, const ClassInfo*>> children;
};

const ChildPlan& PlanOf(const ClassInfo& cls) {
  if (const void* p = cls.derived.load(std::memory_order_acquire)) return *static_cast<const ChildPlan*>(p);
  auto plan = std::make_unique<ChildPlan>();
  for (const PropInfo* p : CollectObjectProps(cls))
    if (p->type->Has(kClassSchema)) plan->children.emplace_back(p->offset, p->type);
  const void* expected = nullptr;
  // Several threads may compute the plan at once: the first to store it wins, and a loser returns
  // the winner's while its unique_ptr frees its own copy.
  if (cls.derived.compare_exchange_strong(expected, plan.get(), std::memory_order_acq_rel))
    return *plan.release();  // kept while the class's library is loaded
  return *static_cast<const ChildPlan*>(expected);
}

}  // namespace

void ReleaseConstructionPlan(const ClassInfo& cls) noexcept {
  if (!cls.Has(kClassSchema)) return;
  delete static_cast<const ChildPlan*>(cls.derived.exchange(nullptr, std::memory_order_acq_rel));
}

void TXWSDLClass::BuildChildren() {
  const ClassInfo& cls = ClassType();
  if (cls.rttiId == kNoRTTIID) throw EAbstractError("Abstract Error");
  for (const auto& [offset, type] : PlanOf(cls).children) {
    TObject*& slot = *reinterpret_cast<TObject**>(reinterpret_cast<char*>(this) + offset);
    if (slot) continue;
    if (!type->create) throw EAbstractError("Class " + std::string(type->name) + " cannot be created as a schema object");
    // The factory runs the child's own BuildChildren, so its whole subtree exists on return. The
    // recursion ends only if no class reaches itself through such properties.
    auto* child = static_cast<TXWSDLClass*>(type->create(nullptr));
    // The tag is the slot's index in pointer-sized units: offset 48 gives 6 with 8-byte pointers.
    // Notification computes it the same way, so the two must change together.
    child->SetOwnerSlot(static_cast<uint16_t>(offset / sizeof(void*)));
    AdoptNewComponent(child);
    slot = child;
  }
}

void TXWSDLClass::SetProp(const PropInfo& p, TXWSDLClass* obj) {
  if (obj && !obj->InheritsFrom(*p.type)) ThrowInvalidCast(obj, *p.type);
  TObject*& slot = PropSlot(this, p);
  auto* old = static_cast<TXWSDLClass*>(slot);
  if (old == obj) return;
  // Stored before the release, because ReleaseReference looks for properties still holding the old
  // object and would otherwise find this one. A null `obj` leaves the property null; the
  // constructor's child is not put back.
  slot = obj;
  if (old) ReleaseReference(old);
  // An object that is not our own child is watched, so that we never keep a dangling reference.
  if (obj && obj->Owner() != this) FreeNotification(obj);
}

void TXWSDLClass::ReleaseReference(TXWSDLClass* old) {
  if (old->Owner() == this) return;
  // Keep watching while another property still references it.
  for (const auto& [offset, type] : PlanOf(ClassType()).children)
    if (*reinterpret_cast<TObject**>(reinterpret_cast<char*>(this) + offset) == old) return;
  RemoveFreeNotification(old);
}

void TXWSDLClass::Notification(TComponent* component, TOperation operation) {
  if (operation != TOperation::opRemove || !component) return;
  TComponent::Notification(component, operation);
  // A referenced object of the application's went away: fall back to our own child.
  for (const auto& [offset, type] : PlanOf(ClassType()).children) {
    TObject*& slot = *reinterpret_cast<TObject**>(reinterpret_cast<char*>(this) + offset);
    // The loop goes on after a match, since several properties can hold the same object.
    if (slot != component) continue;
    uint16_t slotTag = static_cast<uint16_t>(offset / sizeof(void*));
    // Stays null when the removed component is itself the constructor's child, and the property
    // then becomes null.
    TObject* own = nullptr;
    ForEachOwned([&](TComponent* c) {
      if (!own && c != component && c->Is<TXWSDLClass>() && static_cast<TXWSDLClass*>(c)->OwnerSlot() == slotTag)
        own = c;
    });
    slot = own;
  }
}

void TXWSDLClass::Clear() {
  SetXmlns({});
  RTTIEntry e(this, getRTTIID());
  for (int i = 0; i < e->PropCnt; ++i) {
    const PropInfo& p = *e->PropList[static_cast<size_t>(i)];
    if (!p.type->Has(kClassSchema)) continue;
    // An application's object held by the property is cleared as well, not just our own children.
    if (auto* child = static_cast<TXWSDLClass*>(PropSlot(this, p))) child->Clear();
  }
}

bool TXWSDLClass::IsNull() const {
  RTTIEntry e(this, getRTTIID());
  for (int i = 0; i < e->PropCnt; ++i) {
    const PropInfo& p = *e->PropList[static_cast<size_t>(i)];
    if (!p.type->Has(kClassSchema) || PropertyIsAttribute(p.name)) continue;
    auto* child = static_cast<const TXWSDLClass*>(PropSlot(this, p));
    if (child && !child->IsNull()) return false;
  }
  return true;
}

bool TXWSDLClass::PropertyIsAttribute(std::string_view name) const {
  if (const Ext* x = ExtIfAny(); x && x->attrsOverridden) {
    for (const auto& a : x->attrs)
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
  if (const Ext* x = ExtIfAny(); x && x->attrsOverridden) return x->attrs;
  uint16_t n;
  const char* const* attrs = ClassType().InheritedAttrs(&n);
  return std::vector<std::string>(attrs, attrs + n);
}

void TXWSDLClass::SetPropertyAsAttribute(std::string_view name) {
  Ext& x = EnsureExt();
  if (!x.attrsOverridden) {
    // Copied before the flag is set: with the flag on, AttributeList would return the still empty
    // attrs and the class's names would be lost.
    x.attrs = AttributeList();
    x.attrsOverridden = true;
  }
  x.attrs.emplace_back(name);
}

void TXWSDLClass::SetAttributeAsProperty(std::string_view name) {
  std::vector<std::string> list = AttributeList();
  for (auto& a : list) {
    if (SameTextAscii(a, name)) {
      // Blanked, not erased, so the other entries keep their positions: "a", "b" less "a" becomes
      // "", "b".
      a.clear();
      Ext& x = EnsureExt();
      x.attrs = std::move(list);
      x.attrsOverridden = true;
      return;
    }
  }
}

std::string_view TXWSDLClass::Xmlns() const noexcept {
  const Ext* x = ExtIfAny();
  return x ? std::string_view(x->xmlns) : std::string_view();
}

void TXWSDLClass::SetXmlns(std::string_view ns) {
  if (ns.empty()) {
    // Emptying a namespace that is not set returns without making the extension, which matters
    // because Clear comes through here for the objects of a whole tree.
    if (const Ext* x = ExtIfAny(); !x || x->xmlns.empty()) return;
  }
  EnsureExt().xmlns.assign(ns);
}

}  // namespace orvo
