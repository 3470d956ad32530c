// Objects of the Merchant Data unit: what one creation holds, counted by a walk through every
// accessor; inherited properties first; the typed lists; accessor spellings of escaped and
// clashing names.
#include "tests/apis/merchantdata/schema/merchantdata_schema_support.h"

namespace orvo::md_test {
namespace {

using schema_walk::ReachableObjects;

// The counts are exact: one more or one fewer non-list property anywhere below a type changes its
// number and the number of any listed type that holds it. Lists stay empty at creation, so what
// they could hold adds nothing.
TEST_F(MerchantDataSchemaTest, OneCreationHoldsTheWholeNonListSubtree) {
  const std::pair<const char*, int> kCases[] = {
      {"TeBayMD_ItemType", 1071},
      {"TeBayMD_AddItemRequestType", 1088},
      {"TeBayMD_BulkDataExchangeResponses", 82},
      {"TeBayMD_BulkDataExchangeRequests", 17},
  };
  for (auto [name, objects] : kCases) EXPECT_EQ(ReachableObjects(*New(name)), objects) << name;
}

TEST_F(MerchantDataSchemaTest, ANewObjectHasEveryPropertyPresentAndEmpty) {
  auto store = TeBayMD_StoreType::Make();
  // The collected properties include the inherited ones, so the 19 checked below are the store's
  // whole set and not just those its own class declares.
  const std::vector<const PropInfo*> props = CollectObjectProps(TeBayMD_StoreType::kClassInfo);
  ASSERT_EQ(props.size(), 19u);
  for (const PropInfo* p : props) {
    TXWSDLClass* child = store->GetProp(*p);
    // An assertion and not an expectation, because the next line calls through the pointer.
    ASSERT_NE(child, nullptr) << p->name;
    EXPECT_TRUE(child->IsNull()) << p->name;
  }
  EXPECT_EQ(store->CustomCategories()->ClassType().name, std::string_view("TeBayMD_StoreCustomCategoryArrayType"));
  EXPECT_EQ(store->CustomCategories()->CustomCategory()->Count(), 0);
  // Creating an object also creates its non-list properties. A category with a category as a plain
  // property would therefore create without end; behind a list, a new one starts with no children.
  TeBayMD_StoreCustomCategoryType* category = store->CustomCategories()->CustomCategory()->New();
  EXPECT_EQ(category->ChildCategory()->Count(), 0);  // categories nest through a list
  // The added category holds no value itself. Its presence in the list is enough, and that passes
  // up through CustomCategories to the store, which was null until then.
  EXPECT_FALSE(store->IsNull());                      // a list with an item is not null

  // An element class has its type's properties, the request base's first.
  auto verify = TeBayMD_VerifyAddItemRequest::Make();
  // The element class has an id of its own, one above its type's 11015, so the two can be told
  // apart at run time though their properties are the same.
  EXPECT_EQ(verify->getRTTIID(), 11016);
  EXPECT_EQ(TeBayMD_VerifyAddItemRequestType::kClassInfo.rttiId, 11015);
  const std::vector<const PropInfo*> request = CollectObjectProps(TeBayMD_VerifyAddItemRequest::kClassInfo);
  ASSERT_EQ(request.size(), 12u);
  // The first 11 of the 12 entries are compared as pointers, so the derived class must list the
  // very descriptors of the request base, in the same order, and not equal copies. Only Item is
  // left over.
  EXPECT_EQ(std::vector<const PropInfo*>(request.begin(), request.end() - 1),
            CollectObjectProps(TeBayMD_AbstractRequestType::kClassInfo));
  EXPECT_STREQ(request.back()->name, "Item");
  EXPECT_TRUE(verify->IsNull());
}

TEST_F(MerchantDataSchemaTest, ListsAreTypedFacesOfTheBaseList) {
  auto errors = TeBayMD_ErrorType_Array::Make();
  EXPECT_TRUE(errors->IsNull());
  // An empty list has no last item to give: Last throws, as Get does for index 0, and does not
  // return null.
  EXPECT_THROW(errors->Last(), EListError);
  EXPECT_THROW(errors->Get(0), EListError);
  {
    auto walk = errors->GetEnumerator();
    EXPECT_FALSE(walk->MoveNext());
    EXPECT_THROW(walk->Current(), EListError);
  }
  TeBayMD_ErrorType* first = errors->New();
  static_assert(std::is_same_v<decltype(errors->New()), TeBayMD_ErrorType*>);
  // Being in a list is not reported through Owner, which stays null for an item that New made.
  EXPECT_EQ(first->Owner(), nullptr);
  EXPECT_EQ(errors->Count(), 1);
  EXPECT_EQ(errors->Last(), first);
  errors->New();
  TeBayMD_ErrorType* x = TeBayMD_ErrorType::Create();
  // The list holds 2 items here, so index 7 is past the end and x lands at index 2. With y put in
  // front afterwards the order is y, first, the unnamed item, x.
  errors->Insert(errors->Count() + 5, x);  // beyond the end: appended
  EXPECT_EQ(errors->Last(), x);
  TeBayMD_ErrorType* y = TeBayMD_ErrorType::Create();
  errors->Insert(0, y);
  EXPECT_EQ(errors->Get(0), y);
  EXPECT_EQ(errors->Get(1), first);
  auto z = TeBayMD_ErrorType::Make();
  // Insert must throw before it takes the pointer over, since z still deletes the object at the
  // end of the test. A list that had kept it would delete it a second time.
  EXPECT_THROW(errors->Insert(-1, z.get()), EListError);  // z stays its caller's
  // Put needs an existing index, so Count(), here 4, is refused, although Insert accepts an index
  // beyond the end.
  EXPECT_THROW(errors->Put(errors->Count(), z.get()), EListError);
  EXPECT_EQ(errors->Count(), 4);

  // A walk visits an item appended on the way; after the end Current is the last item.
  auto walk = errors->GetEnumerator();
  static_assert(std::is_same_v<decltype(walk->Current()), TeBayMD_ErrorType*>);
  int visited = 0;
  while (walk->MoveNext()) {
    // Appends on the first visit only; appending on each one would keep the walk from ending. Four
    // items at the start and this one give the 5 visits expected below.
    if (++visited == 1) errors->New();
  }
  EXPECT_EQ(visited, 5);
  EXPECT_EQ(walk->Current(), errors->Last());

  auto sites = TeBayMD_SiteCodeType_Array::Make();
  TeBayMD_SiteCodeType* site = sites->New();
  EXPECT_TRUE(site->IsNull());
  site->set_eBayMotors();
  EXPECT_EQ((*sites)[0]->GetW3CValue(), "eBayMotors");
}

// The C++ spellings of names that C++ or the object model reserve, pinned at compile time.
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_StoreType&>().Name_()), TeBayMD_string*>);
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_HistogramEntryType&>().name_()), TeBayMD_string*>);
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_MeasureType&>().unit_()), TeBayMD_token*>);
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_TaxIdentifierType&>().Type_()), TeBayMD_ValueTypeCodeType*>);
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_RefundLineType&>().type_()), TeBayMD_RefundLineTypeCodeType*>);
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_CharacteristicType&>().Label_()), TeBayMD_LabelType*>);
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_TransactionType&>().Program_()), TeBayMD_TransactionProgramType*>);
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_NonProfitAddressType&>().State_()), TeBayMD_string*>);
// Virtual and Delete differ from the C++ keywords by their capital letter, so they need no
// trailing underscore.
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_CategoryType&>().Virtual()), TeBayMD_boolean*>);
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_VariationType&>().Delete()), TeBayMD_boolean*>);
static_assert(std::is_same_v<decltype(std::declval<TeBayMD_ItemCompatibilityType&>().Delete()), TeBayMD_boolean*>);

// The registered name is what a lookup by name must use, and it differs from the accessor: Name_()
// belongs to "_Name". State_() is the exception in the table, registered as plain "State", so its
// underscore exists in C++ alone.
TEST_F(MerchantDataSchemaTest, EscapedNamesKeepTheirRegisteredNames) {
  const std::pair<const ClassInfo*, const char*> kNames[] = {
      {&TeBayMD_StoreType::kClassInfo, "_Name"},          {&TeBayMD_HistogramEntryType::kClassInfo, "_name"},
      {&TeBayMD_MeasureType::kClassInfo, "_unit"},        {&TeBayMD_TaxIdentifierType::kClassInfo, "_Type"},
      {&TeBayMD_RefundLineType::kClassInfo, "_type"},     {&TeBayMD_CharacteristicType::kClassInfo, "_Label"},
      {&TeBayMD_TransactionType::kClassInfo, "_Program"}, {&TeBayMD_NonProfitAddressType::kClassInfo, "State"},
  };
  for (auto [cls, name] : kNames) {
    bool found = false;
    // Compared as string_view, because comparing the two char pointers would compare addresses and
    // not text.
    for (const PropInfo* p : CollectObjectProps(*cls)) found = found || std::string_view(p->name) == name;
    EXPECT_TRUE(found) << cls->name << "." << name;
  }
}

}  // namespace
}  // namespace orvo::md_test
