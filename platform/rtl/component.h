// Components: objects with an owner that frees what it owns, removal (free) notification
// and the designing/destroying state flags.
//
// Layout is kept small because schema object trees are made of components: a component
// costs 24 bytes (with its vtable pointer) until it is given a name, a tag, a free
// notification link or a component to own, which live in a block allocated on first use; the
// component's one link word then points to that block, which takes over the owner link.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <orvo/platform/rtl/object.h>

namespace orvo {

enum class TOperation { opInsert, opRemove };

// Optional per-object data of a descendant that most objects never need (see ExtraOf).
class TComponentExtension {
 public:
  virtual ~TComponentExtension() = default;
};

class TComponent : public TObject {
  ORVO_DECLARE_CLASS(TComponent)

 public:
  // Inline for the schema trees, whose objects are built without an owner and then linked.
  explicit TComponent(TComponent* owner) {
    if (owner) JoinOwner(owner);
  }
  ~TComponent() override;

  // The owning component; null for none (also while the object is only held, as list items are).
  TComponent* Owner() const noexcept {
    const uint16_t state = state_.load(std::memory_order_relaxed);
    return (state & kHeldNotOwned) ? nullptr : OwnerLink(state);
  }
  std::string Name() const;
  void SetName(std::string name);
  intptr_t Tag() const noexcept;
  void SetTag(intptr_t tag);

  // Owned components, oldest first.
  int ComponentCount() const noexcept;
  TComponent* Components(int index) const;
  // Takes ownership of `c` (removing it from its former owner); `c` is freed with this object.
  // Raises EArgumentError for an object held by a list, or one that owns this object.
  void InsertComponent(TComponent* c);
  // Gives up ownership of `c` without freeing it (also of a component owned through a slot).
  void RemoveComponent(TComponent* c);

  // After this, `other` is told (Notification with opRemove) when this object is destroyed,
  // and this object when `other` is destroyed. Ignored while either is being destroyed.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

  // A holder that is not an owner (a list holds its items): told by Notification with
  // opRemove when the held object is destroyed. Null releases the link (and leaves an owner
  // alone). An object that is owned, or held by another holder, raises EArgumentError.
  void SetHolder(TComponent* holder);
  TComponent* Holder() const noexcept {
    const uint16_t state = state_.load(std::memory_order_relaxed);
    return (state & kHeldNotOwned) ? OwnerLink(state) : nullptr;
  }

  bool IsDesigning() const noexcept { return (state_.load(std::memory_order_acquire) & kDesigning) != 0; }
  void SetDesigning(bool designing) noexcept;
  bool IsDestroying() const noexcept { return (state_.load(std::memory_order_acquire) & kDestroying) != 0; }

 protected:
  // Told when an owned component is inserted or removed and, for subscribed components,
  // when one is destroyed. The base drops its free-notification link to a removed component.
  virtual void Notification(TComponent* component, TOperation operation);

  // Runs before the destructors of an object that asked for it (SetWantsBeforeDestruction):
  // when its owner frees it, and wherever the class itself arranges it. An object whose
  // destruction must first stop work on other threads does it here, while every part of the
  // object is still alive.
  virtual void BeforeDestruction() {}
  // Runs when the object first needs the block of its name, tag, links, owned components or
  // descendant data: from then on something of it lives outside it.
  virtual void ExtraMade() noexcept {}
  void SetWantsBeforeDestruction() noexcept { state_.fetch_or(kWantsBeforeDestruction, std::memory_order_relaxed); }

  // Marks the object as being destroyed and tells every subscriber. A destructor that frees
  // state which subscribers may still be using calls this first; the base destructor calls
  // it in any case. Runs once.
  void Destroying();

  // Small per-object bits for descendants (schema values keep their flags here).
  uint16_t& UserFlags() noexcept { return userFlags_; }
  uint16_t UserFlags() const noexcept { return userFlags_; }
  // A word of the descendant's own (schema objects keep where their storage is).
  uint16_t HostWord() const noexcept { return hostWord_; }
  void SetHostWord(uint16_t w) noexcept { hostWord_ = w; }
  // Slot tag: set by an owner that created this object for one of its properties.
  uint16_t OwnerSlot() const noexcept { return ownerSlot_; }
  void SetOwnerSlot(uint16_t slot) noexcept { ownerSlot_ = slot; }
  // Ownership through a property slot rather than the list of owned components: `c`, just made
  // without owner, is owned by this object, which frees it itself (after ReleaseSlotChild). No
  // checks and no notification: for owners that build children of their own (schema objects).
  void AdoptSlotChild(TComponent* c) noexcept {
    c->SetOwnerLink(this);
    if (state_.load(std::memory_order_relaxed) & kDesigning) c->SetDesigning(true);
  }
  // No name, tag, notification link, descendant data or owned component: nothing of the object
  // lives outside it.
  bool IsPlainComponent() const noexcept { return (state_.load(std::memory_order_relaxed) & kHasExtra) == 0; }
  // Drops the owner link of a slot child about to be freed by this object.
  void ReleaseSlotChild(TComponent* c) noexcept {
    if (c->OwnerLink() == this) c->SetOwnerLink(nullptr);
  }
  // The descendant's extension, created on first request when `create` is true.
  TComponentExtension* Extension(bool create, std::unique_ptr<TComponentExtension> (*make)());
  static constexpr uint16_t kDesigning = 1u << 0;
  static constexpr uint16_t kDestroying = 1u << 1;
  static constexpr uint16_t kHeldNotOwned = 1u << 2;  // the owner link is a holder, not an owner
  static constexpr uint16_t kWantsBeforeDestruction = 1u << 3;
  static constexpr uint16_t kHasExtra = 1u << 4;  // link_ is the Extra, which holds the owner link
  std::atomic<uint16_t>& State() noexcept { return state_; }

 private:
  // The start of Extra: the owner link moves there when the block is made.
  struct ExtraHead {
    TComponent* owner = nullptr;
  };
  struct Extra;
  // The owner or holder.
  TComponent* OwnerLink(uint16_t state) const noexcept {
    return (state & kHasExtra) ? static_cast<const ExtraHead*>(link_)->owner : static_cast<TComponent*>(link_);
  }
  TComponent* OwnerLink() const noexcept { return OwnerLink(state_.load(std::memory_order_relaxed)); }
  void SetOwnerLink(TComponent* o) noexcept {
    if (state_.load(std::memory_order_relaxed) & kHasExtra)
      static_cast<ExtraHead*>(link_)->owner = o;
    else
      link_ = o;
  }
  Extra* ExtraIfAny() const noexcept;
  Extra& EnsureExtra();
  // Construction with an owner: the owner takes the new object (InsertComponent).
  void JoinOwner(TComponent* owner);
  bool UnlinkChild(TComponent* c) noexcept;
  void AddNotify(TComponent* other);
  void RemoveNotify(TComponent* other) noexcept;

  // The owner or holder; once the object has its Extra (name, tag, notification links, owned
  // components, descendant data), that block, which holds the owner link instead.
  void* link_ = nullptr;
  std::atomic<uint16_t> state_{0};
  uint16_t hostWord_ = 0;
  uint16_t ownerSlot_ = 0xFFFF;
  uint16_t userFlags_ = 0;
};

}  // namespace orvo
