#include <gtest/gtest.h>

#include "tests/base/model/model_env.h"
#include "tests/support/schema_walk.h"

namespace orvo {
namespace {

using namespace fixture;
using schema_walk::ReachableObjects;

TEST(SchemaObject, CreationBuildsEverySingleValuedChildAndStartsNull) {
  auto item = TFix_ItemType::Make();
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
  EXPECT_THROW(TXWSDLString::Create(nullptr), EAbstractError);
}

TEST(SchemaObject, IsNullStopsAtTheFirstNonNullChildAndIgnoresAttributes) {
  auto item = TFix_ItemType::Make();
  item->Price()->currencyID()->set_USD();
  EXPECT_TRUE(item->Price()->IsNull());  // only its attribute is set
  EXPECT_TRUE(item->IsNull());
  item->SellerRating()->SetValue(5);
  EXPECT_FALSE(item->IsNull());
  auto param = TFix_ParameterType::Make();
  param->ParamID()->SetValue("p");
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
  amount->SetAttributeAsProperty("nothere");
  EXPECT_EQ(amount->AttributeList(), (std::vector<std::string>{"currencyID"}));
  amount->SetAttributeAsProperty("currencyid");
  EXPECT_FALSE(amount->PropertyIsAttribute("currencyID"));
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
  EXPECT_TRUE(item->IsNull());
}

TEST(SchemaObject, ParentFreedFirstLeavesTheAssignedObjectAlone) {
  auto mine = TFix_string::Make();
  {
    auto item = TFix_ItemType::Make();
    item->SetTitle(mine.get());
    item->SetItemID(mine.get());  // one object in two properties
    item->SetTitle(nullptr);
    EXPECT_EQ(item->Title(), nullptr);
    EXPECT_EQ(item->ItemID(), mine.get());
  }
  mine->SetValue("still usable");
  EXPECT_EQ(mine->Value(), "still usable");
}

TEST(SchemaObject, AChildOfAnotherTreeCanBeReferenced) {
  auto a = TFix_ItemType::Make();
  auto b = TFix_ItemType::Make();
  b->SetPrice(a->Price());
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
  EXPECT_THROW(ship->SetProp(TFix_ShippingType::kProps[1], i.get()), EInvalidCast);
}

TEST(SchemaObject, RegistryFindsSchemaClassesByNameInAnyCase) {
  EXPECT_EQ(ClassRegistry::Find("tfix_itemtype"), &TFix_ItemType::kClassInfo);
  EXPECT_EQ(ClassRegistry::Find("TFix_ItemType_Enumerator"), nullptr);
  TXWSDLClass::RegisterClass(TFix_ItemType::kClassInfo);  // again: no change
  TXWSDLClass* made = TXWSDLClass::CreateByClass(ClassRegistry::Get("TFix_ShippingType"), nullptr);
  EXPECT_EQ(made->ClassName(), "TFix_ShippingType");
  delete made;
}

TEST(SchemaObject, EveryRegisteredSchemaClassHasAUniqueIdBelow20000) {
  std::vector<const ClassInfo*> seen(20000, nullptr);
  for (const ClassInfo* c : ClassRegistry::All()) {
    if (!c->Has(kClassSchema)) continue;
    ASSERT_LT(c->rttiId, 20000) << c->name;
    EXPECT_EQ(seen[c->rttiId], nullptr) << c->name << " shares id " << c->rttiId << " with "
                                        << (seen[c->rttiId] ? seen[c->rttiId]->name : "");
    seen[c->rttiId] = c;
  }
}

}  // namespace
}  // namespace orvo
