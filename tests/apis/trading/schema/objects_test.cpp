// Objects of the generated classes: what one creation builds, typed accessors and setters,
// attribute lists and the null state.
#include <utility>

#include <orvo/base/xml/orvo_xml.h>
#include "tests/apis/trading/schema/trading_schema_support.h"

namespace orvo::trading_test {
namespace {

// Expected size of one object tree; the walk itself is done by ReachableObjects.
struct TreeCase {
  const char* name;
  int objects;  // the object itself included
};

// What one creation stands for: the objects reached by a walk through every accessor of a
// fresh object (children are built as the accessors first ask for them).
TEST_F(TradingSchemaTest, OneCreationReachesItsStatedObjectsThroughEveryAccessor) {
  // The numbers build on each other. An abstract request has 13 objects and an item 955, so
  // TeBayT_AddItemRequest has 968; a response with an item has 22 + 955 = 977. A list counts 1
  // because it starts without elements. A new property in the item type therefore changes several
  // rows at once.
  const TreeCase cases[] = {
      {"TeBayT_AbstractRequestType", 13}, {"TeBayT_AbstractResponseType", 22}, {"TeBayT_ErrorType", 8},
      {"TeBayT_AmountType", 2},           {"TeBayT_ItemType", 955},            {"TeBayT_AddItemRequest", 968},
      {"TeBayT_OrderTransactionType", 2200}, {"TeBayT_TransactionType", 1954}, {"TeBayT_GetItemResponse", 977},
      {"TeBayT_OrderType", 245},          {"TeBayT_UserType", 197},            {"TeBayT_string", 1},
      {"TeBayT_ItemType_Array", 1},       {"TeBayT_GeteBayOfficialTimeRequest", 13},
      {"TeBayT_GeteBayOfficialTimeResponse", 22}, {"TeBayT_EPSRequestType", 15},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(ReachableObjects(*New(c.name)), c.objects) << c.name;
}

TEST_F(TradingSchemaTest, NoCreationReachesMoreObjectsThroughItsAccessorsThanOrderTransactionType) {
  int largest = 0;
  std::string which;
  for (const ClassInfo* c : TradingClasses()) {
    int n = ReachableObjects(*New(c->name));
    // The strict comparison keeps the first class that reaches the maximum, so a later class of
    // equal size would not replace the name.
    if (n > largest) largest = n, which = c->name;
  }
  EXPECT_EQ(largest, 2200);
  EXPECT_EQ(which, "TeBayT_OrderTransactionType");
}

// The number of properties whose accessor (of a non-const object: building) answers an object
// owned by `obj`.
int OwnedThroughAccessors(TXWSDLClass& obj) {
  // Asking through GetProp on a non-const object builds missing children. The owner test then
  // leaves out null slots and objects that are only referenced, such as one passed to a setter.
  int n = 0;
  for (const PropInfo* p : CollectObjectProps(obj.ClassType()))
    if (TXWSDLClass* child = obj.GetProp(*p); child && child->Owner() == &obj) ++n;
  return n;
}

// Accounts for the 13 objects of an abstract request: the request itself, its ten fields and the
// two fields of BotBlock.
TEST_F(TradingSchemaTest, AbstractRequestOwnsItsTenFieldsAndTheTwoOfBotBlock) {
  auto req = TeBayT_AbstractRequestType::Make();
  EXPECT_EQ(OwnedThroughAccessors(*req), 10);
  ASSERT_NE(req->DetailLevel(), nullptr);
  EXPECT_EQ(req->DetailLevel()->Count(), 0);
  EXPECT_EQ(req->OutputSelector()->Count(), 0);
  EXPECT_EQ(OwnedThroughAccessors(*req->BotBlock()), 2);
  EXPECT_EQ(req->BotBlock()->BotBlockToken()->Owner(), req->BotBlock());
  EXPECT_EQ(req->InvocationID()->ClassType().parent, &TeBayT_string::kClassInfo);
  // The typed accessor reads the property's slot.
  EXPECT_EQ(req->Version(), req->GetProp(TeBayT_AbstractRequestType::kProps[3]));
  EXPECT_STREQ(TeBayT_AbstractRequestType::kProps[3].name, "Version");
  // Reading the accessors above has built children, but empty children do not make the request
  // non-null.
  EXPECT_TRUE(req->IsNull());
}

// Base properties come first and keep their positions, so the ten of the abstract request fill 0
// to 9 and the request's own Item is at 10. The element class adds nothing to its type, hence the
// equal lists.
TEST_F(TradingSchemaTest, DerivedClassesCarryTheirBasesPropertiesFirst) {
  const auto request = CollectObjectProps(TeBayT_AddItemRequest::kClassInfo);
  EXPECT_EQ(request, CollectObjectProps(TeBayT_AddItemRequestType::kClassInfo));
  ASSERT_EQ(request.size(), 11u);
  EXPECT_STREQ(request[0]->name, "DetailLevel");
  EXPECT_STREQ(request[10]->name, "Item");
  EXPECT_EQ(request[10]->type, &TeBayT_ItemType::kClassInfo);
  EXPECT_EQ(CollectObjectProps(TeBayT_AddToItemDescriptionResponseType::kClassInfo),
            CollectObjectProps(TeBayT_AbstractResponseType::kClassInfo));
  EXPECT_EQ(CollectObjectProps(TeBayT_GeteBayOfficialTimeRequest::kClassInfo).size(), 10u);
  EXPECT_EQ(CollectObjectProps(TeBayT_GeteBayOfficialTimeResponse::kClassInfo).size(), 15u);
}

// A setter stores a reference and does not take the object over. When the title is destroyed at
// the end of the inner block, the accessor returns the item's own child again, the same pointer as
// before, and the item is null once more because that child never had a value.
TEST_F(TradingSchemaTest, SetterReferencesAnObjectAndFallsBackWhenItGoes) {
  auto item = TeBayT_ItemType::Make();
  TeBayT_string* own = item->Title();
  {
    auto title = TeBayT_string::Make();
    title->SetValue("Brass lamp");
    item->SetTitle(title.get());
    EXPECT_EQ(item->Title(), title.get());
    EXPECT_FALSE(item->IsNull());
  }
  EXPECT_EQ(item->Title(), own);
  EXPECT_TRUE(item->IsNull());
  auto addr = TeBayT_AddressType::Make();
  // Setting null is not the same as losing a referenced object: the accessor then answers null
  // instead of falling back to a child of its own.
  addr->SetName_(nullptr);
  EXPECT_EQ(addr->Name_(), nullptr);
}

// The underscore changes sides: the registered name is "_Name", while the C++ accessor is Name_().
// Code that looks properties up by text has to use the leading form.
TEST_F(TradingSchemaTest, EscapedNamesAreRegisteredWithTheirUnderscore) {
  auto addr = TeBayT_AddressType::Make();
  EXPECT_STREQ(TeBayT_AddressType::kProps[0].name, "_Name");
  EXPECT_EQ(addr->Name_(), addr->GetProp(TeBayT_AddressType::kProps[0]));
  auto measure = TeBayT_MeasureType::Make();
  EXPECT_STREQ(TeBayT_MeasureType::kProps[0].name, "_unit");
  EXPECT_EQ(measure->unit_()->ClassType().rttiId, TeBayT_token::kClassInfo.rttiId);
  auto tx = TeBayT_TransactionType::Make();
  ASSERT_NE(tx->Program_(), nullptr);
}

// The names have to be given in the order AttributeList returns them, since the vectors are
// compared whole.
struct AttrCase {
  const char* name;
  std::vector<std::string> attrs;
};

// The first ten rows are value types with attributes and the last four complex types with
// attributes. Counting over all classes gives 14 as well, so a class that gains attributes without
// a row here is noticed.
TEST_F(TradingSchemaTest, TypesWithAttributesListThem) {
  const AttrCase cases[] = {
      {"TeBayT_AddressAttributeType", {"_type"}},
      {"TeBayT_AmountType", {"currencyID"}},
      {"TeBayT_Base64BinaryType", {"contentType"}},
      {"TeBayT_BuyerPackageEnclosureType", {"_type"}},
      {"TeBayT_eBayTaxReferenceValue", {"_name"}},
      {"TeBayT_ListingDurationReferenceType", {"_type"}},
      {"TeBayT_MeasureType", {"_unit", "measurementSystem"}},
      {"TeBayT_TaxIdentifierAttributeType", {"_name"}},
      {"TeBayT_TransactionReferenceType", {"_type"}},
      {"TeBayT_UserIdentityType", {"_type"}},
      {"TeBayT_ErrorParameterType", {"ParamID"}},
      {"TeBayT_ListingDurationDefinitionsType", {"Version"}},
      {"TeBayT_ListingDurationDefinitionType", {"durationSetID"}},
      {"TeBayT_ReasonCodeDetailType", {"codeID"}},
  };
  for (const AttrCase& c : cases) {
    auto obj = New(c.name);
    EXPECT_EQ(obj->AttributeList(), c.attrs) << c.name;
    for (const auto& a : c.attrs) EXPECT_TRUE(obj->PropertyIsAttribute(a)) << c.name << "." << a;
  }
  int withAttrs = 0;
  for (const ClassInfo* c : TradingClasses()) withAttrs += New(c->name)->AttributeList().empty() ? 0 : 1;
  EXPECT_EQ(withAttrs, 14);
  // The writer takes a property's kind from the bit of its table entry: it must say what the
  // attribute list says, for every property of every class.
  for (const ClassInfo* c : TradingClasses()) {
    auto obj = New(c->name);
    // The properties are collected with the inherited ones, so the flag and the attribute list
    // must also agree for fields that come from a base class.
    for (const PropInfo* p : CollectObjectProps(*c))
      EXPECT_EQ((p->flags & kPropAttribute) != 0, obj->PropertyIsAttribute(p->name)) << c->name << "." << p->name;
  }
  EXPECT_EQ(New("TeBayT_ItemType")->AttributeList(), std::vector<std::string>{});
}

// Only content makes an object non-null. An error parameter with just ParamID set stays null until
// its Value child is filled, and an amount with just a currency stays null until it has a number.
// Setting the number leaves the currency as it was.
TEST_F(TradingSchemaTest, AttributesDoNotCountForNullAndValueIsAChildElement) {
  auto p = TeBayT_ErrorParameterType::Make();
  EXPECT_FALSE(p->PropertyIsAttribute("Value"));
  p->ParamID()->SetValue("0");
  EXPECT_TRUE(p->IsNull());
  p->Value()->SetValue("ItemID");
  EXPECT_FALSE(p->IsNull());
  auto amount = TeBayT_AmountType::Make();
  amount->currencyID()->set_USD();
  EXPECT_TRUE(amount->IsNull());
  amount->SetValue(19.99);
  EXPECT_FALSE(amount->IsNull());
  EXPECT_TRUE(amount->currencyID()->is_USD());
}

// With no fields and no text there is nothing that could make these objects non-null. The filter
// asks for the common root as direct parent, because a per-call type without own fields still
// inherits some.
TEST_F(TradingSchemaTest, FieldlessDefinitionTypesAreAlwaysNull) {
  EXPECT_TRUE(TeBayT_AdFormatEnabledDefinitionType::Make()->IsNull());
  int n = 0;
  for (const ClassInfo* c : TradingClasses()) {
    if (c->propCount || c->Has(kClassValue) || c->Has(kClassArray) || !c->parent ||
        c->parent != &TXWSDLClass::kClassInfo)
      continue;
    auto obj = New(c->name);
    EXPECT_TRUE(obj->IsNull()) << c->name;
    EXPECT_EQ(obj->ComponentCount(), 0) << c->name;
    ++n;
  }
  EXPECT_EQ(n, 136);
}

// Clear() takes the value away but leaves the object usable: all 955 objects can still be reached
// through its accessors afterwards.
TEST_F(TradingSchemaTest, AnItemBecomesNonNullWhenItsTitleIsSet) {
  auto item = TeBayT_ItemType::Make();
  EXPECT_TRUE(item->IsNull());
  item->Title()->SetValue("Brass lamp");
  EXPECT_FALSE(item->IsNull());
  item->Clear();
  EXPECT_TRUE(item->IsNull());
  EXPECT_EQ(ReachableObjects(*item), 955);
}

TEST_F(TradingSchemaTest, PictureServiceRequestHoldsAnEmptyFileName) {
  auto req = TeBayT_EPSRequestType::Make();
  ASSERT_NE(req->Picture(), nullptr);
  EXPECT_TRUE(req->Picture()->FileName()->IsNull());
  EXPECT_EQ(req->getRTTIID(), 19998);
  auto resp = TeBayT_EPSResponseType::Make();
  EXPECT_TRUE(resp->Picture()->URL()->IsNull());
  EXPECT_EQ(resp->Ack()->ClassType().name, std::string_view("TeBayT_AckCodeType"));
}

// The reader tries the name that followed the same sibling last time first, comparing long names
// (17 to 32 bytes) by their two overlapping halves: a name one byte off it, wherever that byte
// lies, binds to nothing.
TEST_F(TradingSchemaTest, ALongNameOneByteOffTheOneMetInItsPlaceBindsToNothing) {
  // The first item puts the correct name after ItemID, so it is the name tried first when the
  // second item reaches the same place. Moving the changed byte through all 24 positions covers
  // both halves and their overlap.
  const std::string name = "DisableBuyerRequirements";  // 24 bytes
  for (size_t i = 0; i < name.size(); ++i) {
    std::string off = name;
    // The name contains no '_', so each replacement really changes it, and the result is still a
    // valid XML element name even at position 0.
    off[i] = '_';
    const std::string doc = "<GetSellerListResponse><ItemArray><Item><ItemID>1</ItemID><" + name + ">true</" + name +
                            "></Item><Item><ItemID>2</ItemID><" + off + ">true</" + off +
                            "></Item></ItemArray></GetSellerListResponse>";
    auto answer = TeBayT_GetSellerListResponse::Make();
    TMemoryStream s;
    s.Assign(doc);
    TORVOXml().XMLStreamToXWSDLObject(answer.get(), s, nullptr);
    // The const view reads what the parser stored and does not let the accessors build missing
    // children on the way to the list.
    const TeBayT_ItemType_Array& items = *std::as_const(*answer).ItemArray()->Item();
    ASSERT_EQ(items.Count(), 2) << off;
    EXPECT_FALSE(items.Get(0)->DisableBuyerRequirements()->IsNull());
    // An element that matches no property is passed over without an error: both items are there,
    // and only the value of the second is missing.
    EXPECT_TRUE(items.Get(1)->DisableBuyerRequirements()->IsNull()) << off;
  }
}

}  // namespace
}  // namespace orvo::trading_test
