/*
 * Checks the object trees that schema classes build: creation fills the properties with owned
 * children, IsNull and Clear work through those children, and a setter puts a reference to another
 * object in place of a child. The parent keeps its own child aside meanwhile, and that child has
 * to return when the assigned object is freed, be emptied along with the rest, and be freed once.
 * Objects from Make() go at reset or at the end of their scope, so the order of these frees is
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "tests/base/model/model_env.h"
#include "tests/support/schema_walk.h"

namespace orvo {
namespace {

using namespace fixture;
using schema_walk::ReachableObjects;

TEST(SchemaObject, CreationBuildsEverySingleValuedChildAndStartsNull) {
  auto item = TFix_ItemType::Make();
  // A fresh item has an object in every property and is still null: IsNull depends on the values
  // held, not on whether children exist.
  for (const PropInfo& p : TFix_ItemType::kProps) EXPECT_NE(item->GetProp(p), nullptr) << p.name;
  EXPECT_TRUE(item->IsNull());
  EXPECT_EQ(item->Price()->Owner(), item.get());
  EXPECT_EQ(item->Specifics()->Count(), 0);
  // Through every accessor: the item, 15 fields, the price's currency, the shipping type's
  // three fields and the cost's currency.
  EXPECT_EQ(ReachableObjects(*item), 1 + 15 + 1 + 3 + 1);
  auto req = TFix_AddThingsRequest::Make();
  EXPECT_NE(req->ErrorLanguage(), nullptr);  // inherited properties are built too
}

TEST(SchemaObject, AbstractBasesCannotBeCreated) {
  // Create compiles for the abstract base and fails only at run time.
  EXPECT_THROW(TXWSDLString::Create(nullptr), EAbstractError);
}

TEST(SchemaObject, IsNullStopsAtTheFirstNonNullChildAndIgnoresAttributes) {
  auto item = TFix_ItemType::Make();
  item->Price()->currencyID()->set_USD();
  EXPECT_TRUE(item->Price()->IsNull());  // only its attribute is set
  EXPECT_TRUE(item->IsNull());
  // One filled field among the 15 is enough to make the whole item non-null.
  item->SellerRating()->SetValue(5);
  EXPECT_FALSE(item->IsNull());
  auto param = TFix_ParameterType::Make();
  param->ParamID()->SetValue("p");
  // ParamID counts as an attribute, so filling it alone leaves the object null until Value is set.
  EXPECT_TRUE(param->IsNull());
  param->Value()->SetValue("v");
  EXPECT_FALSE(param->IsNull());
}

TEST(SchemaObject, ClearKeepsTheChildObjectsAndTheAttributeList) {
  auto item = TFix_ItemType::Make();
  TFix_AmountType* price = item->Price();
  price->SetValue(2.5);
  price->currencyID()->set_EUR();
  item->SetXmlns("urn:x");
  item->Tags()->New()->SetValue("a");
  price->SetPropertyAsAttribute("extra");
  item->Clear();
  // Clear empties single-valued children in place, so a pointer taken earlier stays usable; list
  // items, by contrast, are removed.
  EXPECT_EQ(item->Price(), price);
  EXPECT_TRUE(price->IsNull());
  EXPECT_TRUE(price->currencyID()->is_EUR());  // a value's Clear leaves its attributes
  EXPECT_EQ(item->Xmlns(), "");
  EXPECT_EQ(item->Tags()->Count(), 0);
  EXPECT_EQ(price->AttributeList(), (std::vector<std::string>{"currencyID", "extra"}));
}

TEST(SchemaObject, AttributeListEditing) {
  auto amount = TFix_AmountType::Make();
  EXPECT_TRUE(amount->PropertyIsAttribute("CURRENCYID"));
  // Removing a name that is not in the list changes nothing and raises nothing.
  amount->SetAttributeAsProperty("nothere");
  EXPECT_EQ(amount->AttributeList(), (std::vector<std::string>{"currencyID"}));
  amount->SetAttributeAsProperty("currencyid");
  EXPECT_FALSE(amount->PropertyIsAttribute("currencyID"));
  // Taking out the last name leaves one empty string rather than an empty list, so code that loops
  // over the list must expect "".
  EXPECT_EQ(amount->AttributeList(), (std::vector<std::string>{""}));
  // Other objects of the class keep the class's list.
  EXPECT_TRUE(TFix_AmountType::Make()->PropertyIsAttribute("currencyID"));
}

TEST(SchemaObject, AssignedObjectIsReferencedAndTheOwnChildComesBackWhenItIsFreed) {
  auto item = TFix_ItemType::Make();
  TFix_string* own = item->Title();
  auto mine = TFix_string::Make();
  mine->SetValue("mine");
  item->SetTitle(mine.get());
  EXPECT_EQ(item->Title(), mine.get());
  EXPECT_EQ(mine->Owner(), nullptr);  // not taken over
  EXPECT_EQ(own->Owner(), item.get());
  mine.reset();
  EXPECT_EQ(item->Title(), own);
  // The item's own title was never filled, so nothing of the value "mine" may remain once that
  // object is gone.
  EXPECT_TRUE(item->IsNull());
}

TEST(SchemaObject, ParentFreedFirstLeavesTheAssignedObjectAlone) {
  auto mine = TFix_string::Make();
  {
    auto item = TFix_ItemType::Make();
    item->SetTitle(mine.get());
    item->SetItemID(mine.get());  // one object in two properties
    item->SetTitle(nullptr);
    // Setting nullptr really empties the property; the own child does not step in as it does when
    // an assigned object is freed. The second reference, in ItemID, must survive this.
    EXPECT_EQ(item->Title(), nullptr);
    EXPECT_EQ(item->ItemID(), mine.get());
  }
  mine->SetValue("still usable");
  EXPECT_EQ(mine->Value(), "still usable");
}

// Returns the object's XML without the declaration: the result starts just after the first "?>",
// so the written text must contain one.
std::string Written(const TXWSDLClass& obj) {
  TMemoryStream s;
  obj.SaveToStream(s, "I");
  const std::string text = s.ToString();
  return text.substr(text.find("?>") + 2);
}

// An own child that an assigned object stands in for comes back when that object goes: emptied
// by a Clear or a read in between, as the rest of the object is.
TEST(SchemaObject, ClearEmptiesOwnChildrenSetAside) {
  // Pairs one way of emptying an item with the XML expected after its own children have returned.
  struct Case {
    const char* name;
    std::function<void(TFix_ItemType&)> empty;
    const char* written;  // once the assigned object went
  };
  const Case cases[] = {
      {"Clear", [](TFix_ItemType& i) { i.Clear(); }, "<I/>"},
      {"a read", [](TFix_ItemType& i) {
         // The document names only ItemID, so the title and shipping set aside must come back
         // empty although the read never mentions them.
         TMemoryStream s;
         s.Assign(std::string_view("<I><ItemID>new</ItemID></I>"));
         i.LoadFromStream(s);
       },
       "<I><ItemID>new</ItemID></I>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = TFix_ItemType::Make();
    // These values go into the item's own children before they are set aside; any child missed by
    // the emptying would show its old text in the output.
    item->Shipping()->Service()->SetValue("old");
    item->Title()->SetValue("old title");
    auto ship = TFix_ShippingType::Make();
    auto title = TFix_string::Make();
    item->SetShipping(ship.get());
    item->SetTitle(title.get());
    // Emptying has to happen while the assigned objects still stand in. The two resets then bring
    // the own children back for writing.
    c.empty(*item);
    ship.reset();
    title.reset();
    EXPECT_EQ(Written(*item), c.written);
  }
}

// An object whose later property holds its own earlier child (the title set to the item's own
// id): every way of freeing it one by one frees that child once and never looks at it again.
TEST(SchemaObject, AnObjectReferringToItsOwnChildIsFreedOnce) {
  // The item owns its id child and now reaches it through two properties, while its own title
  // child is set aside.
  auto selfReferring = [](TFix_ItemType& item) {
    item.ItemID()->SetValue("17");
    item.SetTitle(item.ItemID());
    EXPECT_EQ(item.Title(), item.ItemID());
  };
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a list item deleted",
       [&] {
         auto req = TFix_AddThingsRequest::Make();
         selfReferring(*req->Item()->New());
         req->Item()->Delete(0);
         EXPECT_EQ(req->Item()->Count(), 0);
       }},
      {"a list cleared by a read",
       [&] {
         auto req = TFix_AddThingsRequest::Make();
         selfReferring(*req->Item()->New());
         TMemoryStream s;
         s.Assign(std::string_view("<R><Item><ItemID>2</ItemID></Item></R>"));
         req->LoadFromStream(s);
         // The read must drop the item holding "17" first, so that index 0 is the one from the
         // document.
         EXPECT_EQ(req->Item()->Get(0)->ItemID()->Value(), "2");
       }},
      {"a root whose region has another holder",
       [&] {
         // Declared before the item, so the keeper is still alive when the item is reset below.
         TComponent keeper(nullptr);
         auto item = TFix_ItemType::Make();
         keeper.InsertComponent(item->Picture());  // leaves the tree, keeps its region
         selfReferring(*item);
         item.reset();
       }},
      {"a root freed as a whole",
       [&] {
         auto item = TFix_ItemType::Make();
         selfReferring(*item);
       }},
      {"a list freed with its tree",
       [&] {
         auto req = TFix_AddThingsRequest::Make();
         selfReferring(*req->Item()->New());
       }},
  };
  // The last three cases check nothing after the free; a second free would show as a crash or a
  // sanitizer report.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

TEST(SchemaObject, AChildOfAnotherTreeCanBeReferenced) {
  auto a = TFix_ItemType::Make();
  auto b = TFix_ItemType::Make();
  b->SetPrice(a->Price());
  // Both items see the same price object, so writing through a makes b non-null.
  a->Price()->SetValue(1.0);
  EXPECT_FALSE(b->IsNull());
  a.reset();  // frees the price b referenced
  EXPECT_NE(b->Price(), nullptr);
  EXPECT_TRUE(b->Price()->IsNull());
  EXPECT_EQ(b->Price()->Owner(), b.get());
}

TEST(SchemaObject, SettingAnObjectOfAnotherClassRaises) {
  auto ship = TFix_ShippingType::Make();
  auto i = TFix_int::Make();
  // Property 1 takes a TFix_token. SetProp raises on a mismatch, where the cache's SetObject
  // silently keeps the old value.
  EXPECT_THROW(ship->SetProp(TFix_ShippingType::kProps[1], i.get()), EInvalidCast);
}

TEST(SchemaObject, RegistryFindsSchemaClassesByNameInAnyCase) {
  EXPECT_EQ(ClassRegistry::Find("tfix_itemtype"), &TFix_ItemType::kClassInfo);
  // The enumerator class is not registered, and Find answers a miss with nullptr.
  EXPECT_EQ(ClassRegistry::Find("TFix_ItemType_Enumerator"), nullptr);
  TXWSDLClass::RegisterClass(TFix_ItemType::kClassInfo);  // again: no change
  TXWSDLClass* made = TXWSDLClass::CreateByClass(ClassRegistry::Get("TFix_ShippingType"), nullptr);
  EXPECT_EQ(made->ClassName(), "TFix_ShippingType");
  // No smart pointer holds this object, so the test deletes it itself.
  delete made;
}

TEST(SchemaObject, EveryRegisteredSchemaClassHasAUniqueIdBelow20000) {
  std::vector<const ClassInfo*> seen(20000, nullptr);
  for (const ClassInfo* c : ClassRegistry::All()) {
    if (!c->Has(kClassSchema)) continue;
    // This must stop the test before the id is used as an index into seen, which has slots 0 to
    // 19999. A shared id only records a failure, so one run reports every clash.
    ASSERT_LT(c->rttiId, 20000) << c->name;
    EXPECT_EQ(seen[c->rttiId], nullptr) << c->name << " shares id " << c->rttiId << " with "
                                        << (seen[c->rttiId] ? seen[c->rttiId]->name : "");
    seen[c->rttiId] = c;
  }
}

}  // namespace
}  // namespace orvo
