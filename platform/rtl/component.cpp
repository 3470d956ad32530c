#include <orvo/platform/rtl/component.h>

#include <algorithm>

namespace orvo {

constinit const ClassInfo TComponent::kClassInfo{
    .name = "TComponent", .parent = &TObject::kClassInfo, .create = nullptr, .flags = kClassComponent};

struct TComponent::Extra : ExtraHead {
  std::string name;
  intptr_t tag = 0;
  std::vector<TComponent*> notifies;  // both directions of every free-notification link
  std::vector<TComponent*> owned;     // owned components (InsertComponent), oldest first
  std::unique_ptr<TComponentExtension> extension;
};

inline TComponent::Extra* TComponent::ExtraIfAny() const noexcept {
  return (state_.load(std::memory_order_relaxed) & kHasExtra) ? static_cast<Extra*>(static_cast<ExtraHead*>(link_))
                                                               : nullptr;
}

void TComponent::JoinOwner(TComponent* owner) {
  try {
    owner->InsertComponent(this);
  } catch (...) {
    // The owner's handler refused: no destructor runs for this object, so leave no link behind.
    owner->UnlinkChild(this);
    throw;
  }
}

TComponent::~TComponent() {
  Destroying();
  // Owned components go newest first; one that goes may take others with it, so the list is
  // read again each time.
  for (Extra* x; (x = ExtraIfAny()) && !x->owned.empty();) {
    TComponent* c = x->owned.back();
    x->owned.pop_back();
    if (c->state_.load(std::memory_order_relaxed) & kWantsBeforeDestruction) c->BeforeDestruction();
    c->SetOwnerLink(nullptr);
    delete c;
  }
  if (TComponent* owner = OwnerLink()) {
    if (state_.load(std::memory_order_relaxed) & kHeldNotOwned) {
      SetOwnerLink(nullptr);
      owner->Notification(this, TOperation::opRemove);
    } else {
      owner->RemoveComponent(this);
    }
  }
  delete ExtraIfAny();
}

void TComponent::Destroying() {
  // Only the destroying thread writes the state from here on; a plain store is enough.
  const uint16_t prev = state_.load(std::memory_order_relaxed);
  if (prev & kDestroying) return;
  state_.store(static_cast<uint16_t>(prev | kDestroying), std::memory_order_release);
  // Tell the subscribers one at a time, taking each from the live list and dropping both ends
  // of its link first: a handler cannot reach back through the link, and a subscriber that a
  // handler frees takes itself off the list before it would be told.
  for (Extra* x; (x = ExtraIfAny()) && !x->notifies.empty();) {
    TComponent* s = x->notifies.front();
    x->notifies.erase(x->notifies.begin());
    s->RemoveNotify(this);
    s->Notification(this, TOperation::opRemove);
  }
}

TComponent::Extra& TComponent::EnsureExtra() {
  if (Extra* x = ExtraIfAny()) return *x;
  auto* x = new Extra;
  x->owner = static_cast<TComponent*>(link_);
  link_ = static_cast<ExtraHead*>(x);
  state_.fetch_or(kHasExtra, std::memory_order_release);
  ExtraMade();
  return *x;
}

std::string TComponent::Name() const {
  const Extra* x = ExtraIfAny();
  return x ? x->name : std::string();
}

void TComponent::SetName(std::string name) { EnsureExtra().name = std::move(name); }

intptr_t TComponent::Tag() const noexcept {
  const Extra* x = ExtraIfAny();
  return x ? x->tag : 0;
}

void TComponent::SetTag(intptr_t tag) { EnsureExtra().tag = tag; }

int TComponent::ComponentCount() const noexcept {
  const Extra* x = ExtraIfAny();
  return x ? static_cast<int>(x->owned.size()) : 0;
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError::IndexOutOfBounds(index);
  return ExtraIfAny()->owned[static_cast<size_t>(index)];
}

bool TComponent::UnlinkChild(TComponent* c) noexcept {
  Extra* x = ExtraIfAny();
  if (!x) return false;
  auto& v = x->owned;
  // The newest are the likeliest to go.
  for (size_t i = v.size(); i-- > 0;) {
    if (v[i] == c) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      c->SetOwnerLink(nullptr);
      return true;
    }
  }
  return false;
}

void TComponent::InsertComponent(TComponent* c) {
  if (!c || c == this) return;
  for (const TComponent* o = Owner(); o; o = o->Owner())
    if (o == c) throw EArgumentError("Component " + std::string(c->ClassName()) + " cannot own its own owner");
  if (c->OwnerLink()) {
    if (c->state_.load(std::memory_order_relaxed) & kHeldNotOwned)
      throw EArgumentError("Component " + std::string(c->ClassName()) + " is held by another object");
  }
  // Room in the list first: once taken from its former owner, the component is linked for sure.
  std::vector<TComponent*>& owned = EnsureExtra().owned;
  owned.reserve(owned.size() + 1);
  if (TComponent* former = c->OwnerLink()) former->RemoveComponent(c);
  owned.push_back(c);
  c->SetOwnerLink(this);
  if (IsDesigning()) c->SetDesigning(true);
  Notification(c, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  if (!c || c->OwnerLink() != this || (c->state_.load(std::memory_order_relaxed) & kHeldNotOwned)) return;
  Notification(c, TOperation::opRemove);
  UnlinkChild(c);
  c->SetOwnerLink(nullptr);
}

void TComponent::SetHolder(TComponent* holder) {
  bool held = (state_.load(std::memory_order_relaxed) & kHeldNotOwned) != 0;
  if (!holder) {
    // Only a holder link is released; an owner keeps what it owns.
    if (held) {
      state_.fetch_and(static_cast<uint16_t>(~kHeldNotOwned), std::memory_order_relaxed);
      SetOwnerLink(nullptr);
    }
    return;
  }
  if (OwnerLink() == holder && held) return;
  if (OwnerLink())
    throw EArgumentError("Component " + std::string(ClassName()) +
                         (held ? " is held by another object" : " is owned by another object and cannot be held"));
  SetOwnerLink(holder);
  state_.fetch_or(kHeldNotOwned, std::memory_order_relaxed);
}

void TComponent::AddNotify(TComponent* other) {
  auto& v = EnsureExtra().notifies;
  if (std::find(v.begin(), v.end(), other) == v.end()) v.push_back(other);
}

void TComponent::RemoveNotify(TComponent* other) noexcept {
  Extra* x = ExtraIfAny();
  if (!x) return;
  auto& v = x->notifies;
  v.erase(std::remove(v.begin(), v.end(), other), v.end());
}

void TComponent::FreeNotification(TComponent* other) {
  if (!other || other == this) return;
  // A component being destroyed has told (or is telling) its subscribers; a new link would dangle.
  if (IsDestroying() || other->IsDestroying()) return;
  AddNotify(other);
  other->AddNotify(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  if (!other) return;
  RemoveNotify(other);
  other->RemoveNotify(this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) RemoveFreeNotification(component);
}

void TComponent::SetDesigning(bool designing) noexcept {
  if (designing)
    state_.fetch_or(kDesigning, std::memory_order_acq_rel);
  else
    state_.fetch_and(static_cast<uint16_t>(~kDesigning), std::memory_order_acq_rel);
}

TComponentExtension* TComponent::Extension(bool create, std::unique_ptr<TComponentExtension> (*make)()) {
  if (IsPlainComponent() && !create) return nullptr;
  Extra& x = EnsureExtra();
  if (!x.extension && create) x.extension = make();
  return x.extension.get();
}

}  // namespace orvo
