/*
 * Exercises the lifetime rules of TComponent: ownership, free notifications, holders, and the
 * destroying and designing states. Most tests build TProbe objects, which write what they are told
 * and their own end into one log kept by the fixture, and then compare that log with the exact
 * expected order. Take() returns the log and empties it, so a check sees just the events since the
 * previous one. Since the log belongs to the fixture, it outlives the probes that a test body
 * keeps in local variables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <orvo/platform/rtl/component.h>

namespace orvo {
namespace {

// For "destroyed" the teller and the told are the same component, so who is then the one that
// goes.
struct Event {
  std::string who;   // the told component
  std::string what;  // "insert X", "remove X", "destroyed"
  // Lets whole event lists be compared with ==, order included.
  bool operator==(const Event&) const = default;
};
// The test library uses this to print the events when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << e.who << ": " << e.what; }

// A component that writes what it is told and when it goes into a shared log.
class TProbe : public TComponent {
  ORVO_DECLARE_CLASS(TProbe)
 public:
  // The base constructor already puts the probe into the owner's list, so the owner hears of it
  // before log_ and the name are set here.
  TProbe(TComponent* owner, std::string name, std::vector<Event>* log) : TComponent(owner), log_(log) {
    SetName(std::move(name));
  }
  // The base part is still whole in this body, so Name() works. The base destructor runs
  // afterwards, which is why "destroyed" comes before the notifications it sends.
  ~TProbe() override {
    if (callDestroyingFirst) Destroying();
    if (log_) log_->push_back({Name(), "destroyed"});
  }
  // Called with the component being removed; may free other components.
  std::function<void(TComponent*)> onRemove;
  // Makes the destructor call Destroying() itself, so that subscribers are told before "destroyed"
  // is logged.
  bool callDestroyingFirst = false;
  // The refusal is thrown before the log entry is written, so a refused insert leaves no event.
  bool refuseInserts = false;
  using TComponent::Destroying;

 protected:
  // The entry is written before onRemove runs, so events caused by the handler follow the removal
  // that set it off. The name of c is read at once because a removed component may be on its way
  // to being freed.
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == TOperation::opInsert && refuseInserts) throw EArgumentError("refused");
    if (log_) log_->push_back({Name(), (op == TOperation::opInsert ? "insert " : "remove ") + c->Name()});
    if (op == TOperation::opRemove && onRemove) onRemove(c);
  }

 private:
  // Not owned; a null pointer turns logging off.
  std::vector<Event>* log_;
};

}  // namespace

// Stands outside the unnamed namespace, in orvo, which encloses it and may therefore define the
// static member. constinit makes the compiler reject any initialization at run time, so the record
// is ready before other static objects are built.
constinit const ClassInfo TProbe::kClassInfo{
    .name = "TProbe", .parent = &TComponent::kClassInfo, .create = nullptr, .flags = kClassComponent};

namespace {

class Components : public ::testing::Test {
 protected:
  // A probe with an owner is freed by that owner; one made with a null owner must be deleted by
  // the test or put into a unique_ptr.
  TProbe* Make(TComponent* owner, const char* name) { return new TProbe(owner, name, &log); }
  std::vector<Event> Take() {
    std::vector<Event> out;
    // Swapping with an empty vector hands over the events and clears the log in one step.
    out.swap(log);
    return out;
  }
  std::vector<Event> log;
};

TEST_F(Components, NameAndTagStartEmpty) {
  TComponent c(nullptr);
  EXPECT_EQ(c.Name(), "");
  EXPECT_EQ(c.Tag(), 0);
  EXPECT_EQ(c.Owner(), nullptr);
  EXPECT_EQ(c.ComponentCount(), 0);
  c.SetName("DefaultSession");
  c.SetTag(-5);
  EXPECT_EQ(c.Name(), "DefaultSession");
  EXPECT_EQ(c.Tag(), -5);
}

TEST_F(Components, OwnerListsOwnedOldestFirstAndFreesThemNewestFirst) {
  auto* owner = Make(nullptr, "owner");
  TProbe* a = Make(owner, "a");
  TProbe* b = Make(owner, "b");
  TProbe* c = Make(owner, "c");
  // The owner is told during the base construction, before the probe has its name.
  EXPECT_EQ(Take(), (std::vector<Event>{{"owner", "insert "}, {"owner", "insert "}, {"owner", "insert "}}));
  ASSERT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(0), a);
  EXPECT_EQ(owner->Components(1), b);
  EXPECT_EQ(owner->Components(2), c);
  EXPECT_EQ(a->Owner(), owner);
  // Frees a, b and c as well, so the test must not delete them.
  delete owner;
  // The probe logs from its own destructor body, before the component part frees what it owns.
  EXPECT_EQ(Take(), (std::vector<Event>{{"owner", "destroyed"}, {"c", "destroyed"}, {"b", "destroyed"}, {"a", "destroyed"}}));
}

TEST_F(Components, ComponentIndexOutsideTheListRaises) {
  TComponent owner(nullptr);
  // The pointer may be dropped because the owner frees the child at the end of the test. With one
  // child, index 0 is valid and 1 is the first one past the end.
  new TComponent(&owner);
  for (int bad : {-1, 1, 100}) {
    try {
      owner.Components(bad);
      ADD_FAILURE() << bad;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
}

TEST_F(Components, FreeingAnOwnedComponentLeavesItsOwner) {
  std::unique_ptr<TProbe> owner(Make(nullptr, "owner"));
  TProbe* a = Make(owner.get(), "a");
  TProbe* b = Make(owner.get(), "b");
  Take();
  delete a;
  // The owner is told from the base destructor, after the body of a has logged, and the name of a
  // can still be read then.
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", "destroyed"}, {"owner", "remove a"}}));
  ASSERT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), b);
}

TEST_F(Components, RemoveComponentGivesUpOwnershipWithoutFreeing) {
  std::unique_ptr<TProbe> owner(Make(nullptr, "owner"));
  TProbe* a = Make(owner.get(), "a");
  Take();
  owner->RemoveComponent(a);
  EXPECT_EQ(Take(), (std::vector<Event>{{"owner", "remove a"}}));
  EXPECT_EQ(a->Owner(), nullptr);
  EXPECT_EQ(owner->ComponentCount(), 0);
  // Nobody owns the probe after the removal, so the test has to free it.
  std::unique_ptr<TProbe> keep(a);
  // Removing what one does not own, or null, does nothing.
  owner->RemoveComponent(a);
  owner->RemoveComponent(nullptr);
  EXPECT_TRUE(Take().empty());
}

TEST_F(Components, InsertComponentMovesOwnership) {
  std::unique_ptr<TProbe> first(Make(nullptr, "first"));
  std::unique_ptr<TProbe> second(Make(nullptr, "second"));
  TProbe* a = Make(first.get(), "a");
  Take();
  // Moving needs no RemoveComponent call first: the old owner is told of the removal before the
  // new one is told of the insert.
  second->InsertComponent(a);
  EXPECT_EQ(Take(), (std::vector<Event>{{"first", "remove a"}, {"second", "insert a"}}));
  EXPECT_EQ(a->Owner(), second.get());
  EXPECT_EQ(first->ComponentCount(), 0);
  EXPECT_EQ(second->ComponentCount(), 1);
  // Null and self are ignored.
  second->InsertComponent(nullptr);
  second->InsertComponent(second.get());
  EXPECT_EQ(second->ComponentCount(), 1);
  // The former owner goes without freeing a, which now ends together with the second owner.
  first.reset();
  EXPECT_EQ(Take(), (std::vector<Event>{{"first", "destroyed"}}));
  second.reset();
  EXPECT_EQ(Take(), (std::vector<Event>{{"second", "destroyed"}, {"a", "destroyed"}}));
}

// An owner whose insert handler raises must not keep the half-made component in its list.
TEST_F(Components, ConstructionFailingInTheOwnersHandlerLeavesTheOwnerClean) {
  std::unique_ptr<TProbe> owner(Make(nullptr, "owner"));
  owner->refuseInserts = true;
  // When a constructor throws, the new expression releases the storage, so an entry left in the
  // owner's list would point to freed memory.
  EXPECT_THROW(new TComponent(owner.get()), EArgumentError);
  EXPECT_EQ(owner->ComponentCount(), 0);
  owner->refuseInserts = false;
  // The owner must still accept components after the failed attempt.
  new TComponent(owner.get());
  EXPECT_EQ(owner->ComponentCount(), 1);
}

TEST_F(Components, OwnershipCannotFormACycle) {
  std::unique_ptr<TProbe> root(Make(nullptr, "root"));
  TProbe* mid = Make(root.get(), "mid");
  TProbe* leaf = Make(mid, "leaf");
  // Root owns mid and mid owns leaf, so both calls would close a ring in which a component is
  // owned by its own descendant. The refused calls must leave the existing links untouched.
  EXPECT_THROW(leaf->InsertComponent(root.get()), EArgumentError);
  EXPECT_THROW(leaf->InsertComponent(mid), EArgumentError);
  EXPECT_EQ(root->Owner(), nullptr);
  EXPECT_EQ(mid->Owner(), root.get());
  EXPECT_EQ(leaf->Owner(), mid);
}

TEST_F(Components, FreeNotificationWorksInBothDirections) {
  auto* a = Make(nullptr, "a");
  auto* b = Make(nullptr, "b");
  a->FreeNotification(b);
  delete a;
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", "destroyed"}, {"b", "remove a"}}));
  auto* c = Make(nullptr, "c");
  c->FreeNotification(b);
  delete b;  // the link was made by c, but b's end tells c as well
  EXPECT_EQ(Take(), (std::vector<Event>{{"b", "destroyed"}, {"c", "remove b"}}));
  delete c;
  EXPECT_EQ(Take(), (std::vector<Event>{{"c", "destroyed"}}));
}

TEST_F(Components, RemovedFreeNotificationIsSilent) {
  auto* a = Make(nullptr, "a");
  auto* b = Make(nullptr, "b");
  a->FreeNotification(b);
  a->FreeNotification(b);  // registering twice keeps one link
  // The link was made from the side of a and is taken away from the side of b, so it belongs to
  // both.
  b->RemoveFreeNotification(a);
  delete a;
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", "destroyed"}}));
  delete b;
  Take();
}

TEST_F(Components, EverySubscriberIsToldOnce) {
  auto* src = Make(nullptr, "src");
  std::vector<std::unique_ptr<TProbe>> subs;
  for (const char* n : {"s1", "s2", "s3"}) {
    subs.emplace_back(Make(nullptr, n));
    src->FreeNotification(subs.back().get());
    // Subscribing from the other side as well must not produce a second notification.
    subs.back()->FreeNotification(src);
  }
  delete src;
  auto events = Take();
  // One "destroyed" from the source and one removal for each of the three subscribers. The order
  // among the subscribers is left open, so they are counted instead of compared as a list.
  ASSERT_EQ(events.size(), 4u);
  for (const char* n : {"s1", "s2", "s3"})
    EXPECT_EQ(std::count(events.begin(), events.end(), Event{n, "remove src"}), 1) << n;
  EXPECT_EQ(events.front(), (Event{"src", "destroyed"}));
}

// A subscriber freeing another subscriber while being told must not leave a stale entry behind.
TEST_F(Components, SubscriberFreedByAnotherSubscriberIsNotToldAfterwards) {
  auto* src = Make(nullptr, "src");
  auto* first = Make(nullptr, "first");
  auto* second = Make(nullptr, "second");
  src->FreeNotification(first);
  src->FreeNotification(second);
  // Slot 0 is first and slot 1 is second. A handler clears the slot before it deletes the victim,
  // so the cleanup at the end does not delete it again.
  TProbe* alive[2] = {first, second};
  // Whichever is told first frees the other.
  first->onRemove = [&](TComponent*) {
    if (alive[1]) {
      TProbe* victim = alive[1];
      alive[1] = nullptr;
      delete victim;
    }
  };
  second->onRemove = [&](TComponent*) {
    if (alive[0]) {
      TProbe* victim = alive[0];
      alive[0] = nullptr;
      delete victim;
    }
  };
  delete src;
  auto events = Take();
  int told = 0;
  for (const Event& e : events)
    if (e.what == "remove src") ++told;
  // The victim is gone before its turn, so just the subscriber told first has logged the removal.
  EXPECT_EQ(told, 1);
  // Frees the survivor; deleting the cleared slot does nothing.
  for (TProbe* p : alive) delete p;
}

TEST_F(Components, NoLinkCanBeMadeToAComponentBeingDestroyed) {
  auto* src = Make(nullptr, "src");
  auto* sub = Make(nullptr, "sub");
  src->FreeNotification(sub);
  // The subscriber tries to subscribe again while the source is going away.
  sub->onRemove = [&](TComponent* c) { sub->FreeNotification(c); };
  delete src;
  EXPECT_EQ(Take(), (std::vector<Event>{{"src", "destroyed"}, {"sub", "remove src"}}));
  delete sub;  // a stale link would be followed here
  EXPECT_EQ(Take(), (std::vector<Event>{{"sub", "destroyed"}}));
}

TEST_F(Components, OwnedComponentsTellTheirSubscribersWhenTheOwnerGoes) {
  auto owner = std::unique_ptr<TProbe>(Make(nullptr, "owner"));
  TProbe* child = Make(owner.get(), "child");
  std::unique_ptr<TProbe> watcher(Make(nullptr, "watcher"));
  child->FreeNotification(watcher.get());
  owner->FreeNotification(watcher.get());
  Take();
  owner.reset();
  // The owner tells its subscribers before it frees what it owns. The watcher therefore hears of
  // the owner first and of the child second, through two separate links.
  EXPECT_EQ(Take(), (std::vector<Event>{{"owner", "destroyed"},
                                        {"watcher", "remove owner"},
                                        {"child", "destroyed"},
                                        {"watcher", "remove child"}}));
}

TEST_F(Components, DestroyingRunsOnceAndIsVisibleToSubscribers) {
  auto* src = Make(nullptr, "src");
  auto* sub = Make(nullptr, "sub");
  src->callDestroyingFirst = true;
  src->FreeNotification(sub);
  bool sawDestroying = false;
  std::string sawClass;
  sub->onRemove = [&](TComponent* c) {
    sawDestroying = c->IsDestroying();
    // Copied into a string because the component no longer exists when the test looks at it.
    sawClass = std::string(c->ClassName());
  };
  EXPECT_FALSE(src->IsDestroying());
  delete src;
  EXPECT_TRUE(sawDestroying);
  // Destroying() called from the descendant's destructor tells subscribers while the object is whole.
  EXPECT_EQ(sawClass, "TProbe");
  // The reverse of the usual order, since Destroying() ran before the destructor wrote its own
  // entry.
  EXPECT_EQ(Take(), (std::vector<Event>{{"sub", "remove src"}, {"src", "destroyed"}}));
  delete sub;
}

TEST_F(Components, DestroyingTwiceTellsOnce) {
  auto* src = Make(nullptr, "src");
  std::unique_ptr<TProbe> sub(Make(nullptr, "sub"));
  src->FreeNotification(sub.get());
  // Called directly here, so the object lives on in the destroying state; the later delete must
  // not tell the subscriber again.
  src->Destroying();
  EXPECT_TRUE(src->IsDestroying());
  src->Destroying();
  EXPECT_EQ(Take(), (std::vector<Event>{{"sub", "remove src"}}));
  delete src;
  EXPECT_EQ(Take(), (std::vector<Event>{{"src", "destroyed"}}));
}

TEST_F(Components, DesigningIsInheritedFromTheOwner) {
  TComponent form(nullptr);
  EXPECT_FALSE(form.IsDesigning());
  form.SetDesigning(true);
  auto* dropped = new TComponent(&form);
  // The state is taken over during construction, and the next level takes it from this child in
  // turn.
  EXPECT_TRUE(dropped->IsDesigning());
  auto* inner = new TComponent(dropped);
  EXPECT_TRUE(inner->IsDesigning());
  TComponent loose(nullptr);
  EXPECT_FALSE(loose.IsDesigning());
  // Built without an owner, so it can pick up the state only when it is inserted.
  auto* moved = new TComponent(nullptr);
  form.InsertComponent(moved);
  EXPECT_TRUE(moved->IsDesigning());
  form.SetDesigning(false);
  EXPECT_FALSE(form.IsDesigning());
}

TEST_F(Components, HolderIsToldWhenTheHeldObjectGoes) {
  std::unique_ptr<TProbe> list(Make(nullptr, "list"));
  TProbe* item = Make(nullptr, "item");
  // A holder is told when the object goes but does not own it: the owner stays null and the
  // holder's component list stays empty.
  item->SetHolder(list.get());
  EXPECT_EQ(item->Holder(), list.get());
  EXPECT_EQ(item->Owner(), nullptr);
  EXPECT_EQ(list->ComponentCount(), 0);
  delete item;
  EXPECT_EQ(Take(), (std::vector<Event>{{"item", "destroyed"}, {"list", "remove item"}}));
}

TEST_F(Components, ReleasedHolderIsNotTold) {
  std::unique_ptr<TProbe> list(Make(nullptr, "list"));
  TProbe* item = Make(nullptr, "item");
  item->SetHolder(list.get());
  item->SetHolder(nullptr);
  EXPECT_EQ(item->Holder(), nullptr);
  delete item;
  EXPECT_EQ(Take(), (std::vector<Event>{{"item", "destroyed"}}));
}

TEST_F(Components, HeldObjectCannotBeOwned) {
  std::unique_ptr<TProbe> list(Make(nullptr, "list"));
  std::unique_ptr<TProbe> owner(Make(nullptr, "owner"));
  std::unique_ptr<TProbe> item(Make(nullptr, "item"));
  item->SetHolder(list.get());
  // An object has either a holder or an owner. The refused insert must change neither side.
  EXPECT_THROW(owner->InsertComponent(item.get()), EArgumentError);
  EXPECT_EQ(item->Holder(), list.get());
  EXPECT_EQ(owner->ComponentCount(), 0);
  // Locals end in reverse order, so item goes first, and by then it has no holder to tell.
  item->SetHolder(nullptr);
}

TEST_F(Components, OwnedObjectCannotBeHeldOrReleasedAsHeld) {
  std::unique_ptr<TProbe> list(Make(nullptr, "list"));
  std::unique_ptr<TProbe> owner(Make(nullptr, "owner"));
  TProbe* child = Make(owner.get(), "child");
  EXPECT_THROW(child->SetHolder(list.get()), EArgumentError);
  EXPECT_EQ(child->Owner(), owner.get());
  EXPECT_EQ(child->Holder(), nullptr);
  // Releasing a holder it does not have leaves the ownership alone.
  child->SetHolder(nullptr);
  EXPECT_EQ(child->Owner(), owner.get());
  ASSERT_EQ(owner->ComponentCount(), 1);
  // Shows that the ownership link still works after the refused calls: the child leaves the
  // owner's list.
  delete child;
  EXPECT_EQ(owner->ComponentCount(), 0);
}

TEST_F(Components, ObjectHeldByOneHolderCannotMoveToAnother) {
  std::unique_ptr<TProbe> list1(Make(nullptr, "list1"));
  std::unique_ptr<TProbe> list2(Make(nullptr, "list2"));
  std::unique_ptr<TProbe> item(Make(nullptr, "item"));
  item->SetHolder(list1.get());
  // Naming the present holder again is accepted. Another holder is refused until the object has
  // been released with null.
  EXPECT_NO_THROW(item->SetHolder(list1.get()));
  EXPECT_THROW(item->SetHolder(list2.get()), EArgumentError);
  EXPECT_EQ(item->Holder(), list1.get());
  item->SetHolder(nullptr);
}

}  // namespace
}  // namespace orvo
