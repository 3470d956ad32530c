// The synthetic unit as generated C++: the SOA rule's ids and registration walk, lists and
// enumerators of every type, attributes and the spellings of clashing accessors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tools/gen/SyntheticAPI.h"

namespace orvo {
namespace {

// Every test body runs between its own SyntheticAPI_Initialize and SyntheticAPI_Finalize, so a
// whole run starts and stops the unit once per test in the same process.
class SyntheticUnitTest : public ::testing::Test {
 protected:
  void SetUp() override { SyntheticAPI_Initialize(); }
  void TearDown() override { SyntheticAPI_Finalize(); }
};

struct IdCase {
  const ClassInfo* cls;
  uint16_t id;
};

// A type's id is 19200 plus twice its place in the order, and its list takes the odd id right
// after. TSyn_AckCodeType is at place 7, which gives 19200 + 14 = 19214, with 19215 for its list.
// A type inserted in the middle therefore shifts the ids of those behind it. SearchItem precedes
// BestSearchItem against the alphabet because it is the base.
TEST_F(SyntheticUnitTest, TypesAndListsAreNumberedInDeclarationOrder) {
  // Scalars in table order, then the rest by name ignoring case, each base placed before its descendant.
  const IdCase cases[] = {
      {&TSyn_string::kClassInfo, 19200},           {&TSyn_double::kClassInfo, 19202},
      {&TSyn_int::kClassInfo, 19204},              {&TSyn_boolean::kClassInfo, 19206},
      {&TSyn_token::kClassInfo, 19208},            {&TSyn_AbstractRequestType::kClassInfo, 19210},
      {&TSyn_AbstractResponseType::kClassInfo, 19212}, {&TSyn_AckCodeType::kClassInfo, 19214},
      {&TSyn_AmountType::kClassInfo, 19216},       {&TSyn_SearchItem::kClassInfo, 19218},
      {&TSyn_BestSearchItem::kClassInfo, 19220},   {&TSyn_ClashType::kClassInfo, 19222},
      {&TSyn_ClashValueType::kClassInfo, 19224},   {&TSyn_CurrencyCodeType::kClassInfo, 19226},
      {&TSyn_ErrorParameterType::kClassInfo, 19228}, {&TSyn_ErrorType::kClassInfo, 19230},
      {&TSyn_FindItemsRequestType::kClassInfo, 19232}, {&TSyn_FindItemsRequest::kClassInfo, 19234},
      {&TSyn_FindItemsResponseType::kClassInfo, 19236}, {&TSyn_FindItemsResponse::kClassInfo, 19238},
      {&TSyn_GeteBayTimeRequest::kClassInfo, 19240}, {&TSyn_UserIDType::kClassInfo, 19242},
  };
  for (const IdCase& c : cases) EXPECT_EQ(c.cls->rttiId, c.id) << c.cls->name;
  EXPECT_EQ(TSyn_string_Array::kClassInfo.rttiId, 19201);
  EXPECT_EQ(TSyn_AckCodeType_Array::kClassInfo.rttiId, 19215);
  EXPECT_EQ(TSyn_UserIDType_Array::kClassInfo.rttiId, 19243);
}

// Every type has a list and an enumerator, whether or not a property uses the list.
#define SYN_COUNT(T) +1
// The assertion brings its own semicolon because the list macro puts nothing between its
// expansions. With SYN_COUNT the same macro becomes 0 +1 +1 and so on, a constant that can be
// compared at compile time.
#define SYN_CHECK(T) static_assert(std::is_same_v<T##_Enumerator, TXWSDLArray_EnumeratorOf<T>>);
ORVO_SYNTHETICAPI_LISTS(SYN_CHECK)
static_assert(0 ORVO_SYNTHETICAPI_LISTS(SYN_COUNT) == 22);

TEST_F(SyntheticUnitTest, RegistrationWalksOwnListsThenTheTypesOwnList) {
  std::vector<const ClassInfo*> all = ClassRegistry::All();
  auto first = std::find(all.begin(), all.end(), &TSyn_string::kClassInfo);
  // If TSyn_string is not registered, first equals end and the distance is 0, so the test stops
  // here before the indexing below reads past the vector.
  ASSERT_GE(all.end() - first, 26);
  for (int i = 0; i < 22; ++i) EXPECT_EQ(first[i]->rttiId, 19200 + 2 * i) << first[i]->name;
  std::vector<std::string> lists;
  for (auto it = first + 22; it != first + 26; ++it) lists.emplace_back((*it)->name);
  // string's own list (used by Keywords) comes first; ErrorType_Array from AbstractResponseType.Errors;
  // SearchItem_Array from SearchItem.Related; ErrorParameterType_Array as the own list of its type.
  EXPECT_EQ(lists, (std::vector<std::string>{"TSyn_string_Array", "TSyn_ErrorType_Array", "TSyn_SearchItem_Array",
                                             "TSyn_ErrorParameterType_Array"}));
  // Having an id does not mean being registered: this list owns 19215, yet a lookup by name finds
  // nothing.
  EXPECT_EQ(ClassRegistry::Find("TSyn_AckCodeType_Array"), nullptr);  // declared, used by nothing
  EXPECT_EQ(ClassRegistry::Find("TSyn_string_Enumerator"), nullptr);
}

TEST_F(SyntheticUnitTest, ClashingNamesGetATrailingUnderscoreAndKeepTheirRegisteredName) {
  auto c = TSyn_ClashType::Make();
  // decltype does not evaluate the call, so these checks create no property objects. Count has no
  // clash and keeps its plain name.
  static_assert(std::is_same_v<decltype(c->Clear_()), TSyn_boolean*>);
  static_assert(std::is_same_v<decltype(c->Prop_()), TSyn_string*>);
  static_assert(std::is_same_v<decltype(c->Owner_()), TSyn_string*>);
  static_assert(std::is_same_v<decltype(c->delete_()), TSyn_int*>);
  static_assert(std::is_same_v<decltype(c->Count()), TSyn_int*>);
  EXPECT_STREQ(TSyn_ClashType::kProps[0].name, "Clear");
  EXPECT_STREQ(TSyn_ClashType::kProps[3].name, "delete");
  // Setting a value in a child is enough to make the parent non-null; Clear() then has to undo
  // exactly that.
  c->Clear_()->SetValue(true);
  EXPECT_FALSE(c->IsNull());
  c->Clear();  // the object model's Clear is not hidden
  EXPECT_TRUE(c->IsNull());
  EXPECT_EQ(c->Owner(), nullptr);
  auto v = TSyn_ClashValueType::Make();
  v->SetValue("text");
  // The attribute and the element's own text are separate values: Value_() now holds "attr" while
  // Value() still returns "text".
  v->Value_()->SetValue("attr");
  EXPECT_EQ(v->Value(), "text");
  EXPECT_EQ(v->AttributeList(), std::vector<std::string>{"Value"});
  auto s = TSyn_SearchItem::Make();
  EXPECT_STREQ(TSyn_SearchItem::kProps[0].name, "_Name");
  // Both sides are pointers, so this proves that the accessor and the generic lookup reach the
  // same object, not merely equal ones.
  EXPECT_EQ(s->Name_(), s->GetProp(TSyn_SearchItem::kProps[0]));
}

TEST_F(SyntheticUnitTest, ObjectsFollowTheirFamilies) {
  auto req = TSyn_FindItemsRequest::Make();
  EXPECT_EQ(CollectObjectProps(TSyn_FindItemsRequest::kClassInfo).size(), 3u);
  EXPECT_EQ(req->MaxPrice()->AttributeList(), std::vector<std::string>{"currencyID"});
  // The two enumerations treat unknown text differently: currencyID throws on "usd", while Ack
  // below takes "Whatever" and merely answers false to is_Success().
  EXPECT_THROW(req->MaxPrice()->currencyID()->SetW3CValue("usd"), Exception);
  req->MaxPrice()->currencyID()->set_EUR();
  EXPECT_TRUE(req->MaxPrice()->currencyID()->is_EUR());
  EXPECT_EQ(req->Keywords()->New()->ClassType().name, std::string_view("TSyn_string"));
  auto resp = TSyn_FindItemsResponse::Make();
  resp->Ack()->SetW3CValue("Whatever");
  EXPECT_FALSE(resp->Ack()->is_Success());
  TSyn_SearchItem* item = resp->Item()->New();
  EXPECT_EQ(item->Related()->GetElementClassName(), "TSyn_SearchItem");
  EXPECT_EQ(TSyn_ErrorParameterType::Make()->AttributeList(), std::vector<std::string>{"ParamID"});
  EXPECT_TRUE(TSyn_BestSearchItem::kClassInfo.InheritsFrom(&TSyn_SearchItem::kClassInfo));
  EXPECT_EQ(std::size(SyntheticAPI_Calls), 1u);
  EXPECT_STREQ(SyntheticAPI_SchemaVersion, "1.0.0");
}

}  // namespace
}  // namespace orvo
