#include "base/xwsdl_class.h"

#include "base/orvo_rtti.h"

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

void TXWSDLClass::BuildChildren() {
  const ClassInfo& cls = ClassType();
  if (cls.rttiId == kNoRTTIID) throw EAbstractError("Abstract Error");
  // Ancestors' properties first, each class's in declaration order. The framework's own
  // classes declare no object properties, so the walk stops at the schema base.
  const ClassInfo* chain[32];
  int depth = 0;
  for (const ClassInfo* c = &cls; c != &TXWSDLClass::kClassInfo && c && depth < 32; c = c->parent)
    if (c->propCount) chain[depth++] = c;
  for (int i = depth - 1; i >= 0; --i) {
    const ClassInfo* c = chain[i];
    for (uint16_t k = 0; k < c->propCount; ++k) {
      const PropInfo& p = c->props[k];
      TObject*& slot = PropSlot(this, p);
      if (slot || !p.type->Has(kClassSchema)) continue;
      TXWSDLClass* child = CreateByClass(*p.type, this);
      child->SetOwnerSlot(static_cast<uint16_t>(p.offset / sizeof(void*)));
      slot = child;
    }
  }
}

void TXWSDLClass::SetProp(const PropInfo& p, TXWSDLClass* obj) {
  if (obj && !obj->InheritsFrom(*p.type)) ThrowInvalidCast(obj, *p.type);
  TObject*& slot = PropSlot(this, p);
  auto* old = static_cast<TXWSDLClass*>(slot);
  if (old == obj) return;
  slot = obj;
  if (old) ReleaseReference(old);
  // An object that is not our own child is watched, so that we never keep a dangling reference.
  if (obj && obj->Owner() != this) FreeNotification(obj);
}

void TXWSDLClass::ReleaseReference(TXWSDLClass* old) {
  if (old->Owner() == this) return;
  // Keep watching while another property still references it.
  for (const PropInfo* q : CollectObjectProps(ClassType()))
    if (PropSlot(this, *q) == old) return;
  RemoveFreeNotification(old);
}

void TXWSDLClass::Notification(TComponent* component, TOperation operation) {
  if (operation != TOperation::opRemove || !component) return;
  TComponent::Notification(component, operation);
  // A referenced object of the application's went away: fall back to our own child.
  for (const PropInfo* q : CollectObjectProps(ClassType())) {
    TObject*& slot = PropSlot(this, *q);
    if (slot != component) continue;
    uint16_t slotTag = static_cast<uint16_t>(q->offset / sizeof(void*));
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
    x.attrs = AttributeList();
    x.attrsOverridden = true;
  }
  x.attrs.emplace_back(name);
}

void TXWSDLClass::SetAttributeAsProperty(std::string_view name) {
  std::vector<std::string> list = AttributeList();
  for (auto& a : list) {
    if (SameTextAscii(a, name)) {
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
    if (const Ext* x = ExtIfAny(); !x || x->xmlns.empty()) return;
  }
  EnsureExt().xmlns.assign(ns);
}

}  // namespace orvo
