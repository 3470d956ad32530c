/*
 * Exercises the typed lists of the object model through their public calls: adding, replacing and
 * deleting items, refused arguments, the empty flag, capacity, enumeration and creation by class
 * name. Each test builds its own list with Make, changes it, then checks count, positions and item
 * identity. An item put into a list becomes the list's to free, which is why loose items are raw
 * pointers from Create(nullptr). The class registry is shared between tests, so a test that
 * changes it must restore it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/base/model/model_env.h"

namespace orvo {
namespace {

using namespace fixture;

TEST(Lists, NewInsertPutDeleteAndLast) {
  auto list = TFix_ItemType_Array::Make();
  TFix_ItemType* a = list->New();
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Last(), a);
  EXPECT_NE(a->Price(), nullptr);  // a new item is fully built
  EXPECT_EQ(a->Owner(), nullptr);
  EXPECT_EQ(a->Holder(), list.get());
  list->New();
  TFix_ItemType* c = TFix_ItemType::Create(nullptr);
  list->Insert(10, c);  // beyond Count: appended
  EXPECT_EQ(list->Get(2), c);
  TFix_ItemType* d = TFix_ItemType::Create(nullptr);
  list->Put(0, d);  // frees a
  EXPECT_EQ(list->Get(0), d);
  list->Put(0, d);  // the same item again: nothing happens
  EXPECT_EQ(list->Get(0)->Owner(), nullptr);
  // Removes the item made by the second New; d and c remain, so the count is 2 and the last index
  // 1.
  list->Delete(1);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->LastIndex(), 1);
}

TEST(Lists, RefusedItemsAndBadPositionsLeaveTheListUnchanged) {
  auto list = TFix_ItemType_Array::Make();
  auto other = TFix_ItemType_Array::Make();
  // Already sits in another list, which is enough for Insert and Put to refuse it.
  TFix_ItemType* held = other->New();
  EXPECT_THROW(list->Insert(0, held), EArgumentError);
  EXPECT_THROW(list->Insert(0, nullptr), EArgumentError);
  auto owner = TFix_ItemType::Make();
  auto* owned = TFix_ItemType::Create(owner.get());
  EXPECT_THROW(list->Insert(0, owned), EArgumentError);
  list->New();
  EXPECT_THROW(list->Put(0, held), EArgumentError);
  EXPECT_THROW(list->Get(1), EListError);
  EXPECT_THROW(list->Get(-1), EListError);
  EXPECT_THROW(list->Delete(5), EListError);
  // The temporary smart pointer frees the item at the end of the statement, so a refused Insert
  // must not have taken it over.
  EXPECT_THROW(list->Insert(-1, TFix_ItemType::Make().get()), EListError);
  EXPECT_THROW(TFix_ItemType_Array::Make()->Last(), EListError);
  EXPECT_EQ(list->Count(), 1);
}

TEST(Lists, EmptyFlagOnlyHoldsWhileTheListHasNoItems) {
  auto list = TFix_string_Array::Make();
  list->SetIsEmpty(true);
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_TRUE(list->IsNull());
  list->New();
  EXPECT_FALSE(list->IsEmpty());
  // With an item present the call has no lasting effect: the flag still reads false after Clear
  // has removed the item.
  list->SetIsEmpty(true);
  EXPECT_FALSE(list->IsEmpty());
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_FALSE(list->IsEmpty());  // Clear leaves the flag as it was
}

TEST(Lists, CapacityCutsOffItems) {
  auto list = TFix_string_Array::Make();
  for (int i = 0; i < 5; ++i) list->New()->SetValue(std::to_string(i));
  // Items are cut from the end: of "0" to "4", the first three stay and "2" becomes the last.
  list->SetCapacity(3);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Last()->Value(), "2");
  list->SetCapacity(0);
  EXPECT_EQ(list->Count(), 0);
}

// Capacity up and down again, over and over: the block of the larger capacity is handed back
// at its own size each time and serves the next rise, so the list's tree takes nothing more
// after the first rounds.
TEST(Lists, CapacityRaisedAndLoweredAgainHoldsSteady) {
  struct Case {
    const char* name;
    void (*round)(TFix_string_Array&);
  } cases[] = {
      {"1000 then 100",
       [](TFix_string_Array& l) {
         l.SetCapacity(1000);
         l.SetCapacity(100);
       }},
      {"1000 then 0",
       [](TFix_string_Array& l) {
         l.SetCapacity(1000);
         l.SetCapacity(0);
       }},
      {"300 items then 10",
       [](TFix_string_Array& l) {
         while (l.Count() < 300) l.New()->SetValue("x");
         l.SetCapacity(10);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = TFix_string_Array::Make();
    [[maybe_unused]] size_t reserved = 0;  // compared only where blocks share chunks
    for (int round = 0; round < 200; ++round) {
      // Rounds 0 and 1 may still reserve memory; the baseline is taken after them, and the 198
      // later rounds must not raise it.
      if (round == 2) reserved = list->TreeRegion().ReservedBytes();
      c.round(*list);
    }
#ifndef ORVO_REGION_SEPARATE_BLOCKS
    EXPECT_EQ(list->TreeRegion().ReservedBytes(), reserved);
#endif
    EXPECT_LE(list->Count(), list->Capacity());
    list->SetCapacity(3);
    EXPECT_EQ(list->Capacity(), 3);
    // Holds exactly when the count is at most 3: the third case drops from 10 items to 3, the
    // others hold none.
    EXPECT_EQ(list->Count(), std::min(list->Count(), 3));
    while (list->Count() < 5) list->New()->SetValue("y");
    EXPECT_EQ(list->Last()->Value(), "y");
  }
}

TEST(Lists, EnumeratorsSeeItemsAppendedDuringTheWalk) {
  auto list = TFix_string_Array::Make();
  EXPECT_FALSE(list->GetEnumerator()->MoveNext());
  list->New()->SetValue("a");
  list->New()->SetValue("b");
  auto e = list->GetEnumerator();
  std::string seen;
  while (e->MoveNext()) {
    TFix_string* s = e->Current();
    seen += s->Value();
    // True only after "a", so a single item is appended; appending on each step would keep the
    // walk from ending.
    if (seen.size() == 1) list->New()->SetValue("c");
  }
  EXPECT_EQ(seen, "abc");
  EXPECT_FALSE(e->MoveNext());
  std::string ranged;
  for (TFix_string* s : *list) ranged += s->Value();
  EXPECT_EQ(ranged, "abc");
}

TEST(Lists, NewNeedsARegisteredElementClass) {
  auto list = TFix_string_Array::Make();
  EXPECT_EQ(list->GetElementClassName(), "TFix_string");
  ClassRegistry::Unregister(TFix_string::kClassInfo);
  EXPECT_THROW(list->New(), EClassNotFound);
  EXPECT_EQ(list->Count(), 0);
  // Restores the registration for later tests; the checks above are EXPECT, not ASSERT, so a
  // failed one still reaches this line.
  TXWSDLClass::RegisterClass(TFix_string::kClassInfo);
}

TEST(Lists, AnItemFreedByOthersLeavesTheList) {
  auto list = TFix_string_Array::Make();
  TFix_string* a = list->New();
  list->New();
  // Deleting the item directly takes it out of its list, so the list is not left with a dangling
  // pointer to free again.
  delete a;
  EXPECT_EQ(list->Count(), 1);
}

}  // namespace
}  // namespace orvo
