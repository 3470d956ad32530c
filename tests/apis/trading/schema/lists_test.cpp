// Lists of the Trading model: element class names, typed operations and typed enumerators.
#include "tests/apis/trading/schema/trading_schema_support.h"

namespace orvo::trading_test {
namespace {

// Works from the class metadata alone: each class flagged as an array is created by its ClassInfo,
// so a newly generated list is covered here without being named. The unique_ptr takes the object,
// which is created with no owner.
TEST_F(TradingSchemaTest, EveryListNamesAndMakesItsElementClass) {
  int n = 0;
  for (const ClassInfo* c : TradingClasses()) {
    if (!c->Has(kClassArray)) continue;
    ++n;
    SCOPED_TRACE(c->name);
    std::unique_ptr<TXWSDLArray> list(As<TXWSDLArray>(TXWSDLClass::CreateByClass(*c, nullptr)));
    EXPECT_EQ(list->GetElementClassName(), c->elementClass);
    EXPECT_TRUE(list->IsNull());
    TXWSDLClass* item = list->New();
    // Compares addresses of ClassInfo objects, so New() has to make exactly the class found under
    // the elementClass name; a base class of it would fail.
    EXPECT_EQ(&item->ClassType(), &Cls(c->elementClass));
    EXPECT_EQ(list->Count(), 1);
  }
  EXPECT_EQ(n, 152);
  EXPECT_EQ(TeBayT_EBayPLUSPreferenceType_Array::Make()->GetElementClassName(), "TeBayT_EBayPLUSPreferenceType");
  EXPECT_EQ(TeBayT_string_Array::Make()->GetElementClassName(), "TeBayT_string");
  EXPECT_EQ(TeBayT_ItemIDType_Array::Make()->GetElementClassName(), "TeBayT_ItemIDType");
}

TEST_F(TradingSchemaTest, TypedOperationsReturnTheElementClass) {
  auto ids = TeBayT_ItemIDType_Array::Make();
  TeBayT_ItemIDType* first = ids->New();
  static_assert(std::is_same_v<decltype(ids->New()), TeBayT_ItemIDType*>);
  EXPECT_EQ(ids->Get(0), first);
  EXPECT_EQ(ids->Last(), first);
  TeBayT_ItemIDType* second = ids->New();
  EXPECT_EQ(ids->Get(1), second);
  EXPECT_EQ(ids->Last(), second);
  auto items = TeBayT_ItemType_Array::Make();
  TeBayT_ItemType* item = items->New();
  EXPECT_EQ(item->getRTTIID(), 520);
  // An item made by New() has its list as holder. The walk on the next line still gives 955, the
  // count of a free-standing item, so the list is not counted with it.
  EXPECT_EQ(item->Holder(), items.get());
  EXPECT_EQ(ReachableObjects(*item), 955);
}

TEST_F(TradingSchemaTest, EnumeratorsAreTypedAndWalkInIndexOrder) {
  auto list = TeBayT_ItemIDType_Array::Make();
  {
    // An enumerator starts before the first item, so MoveNext() has to come before Current(), and
    // on an empty list the first MoveNext() already answers false.
    std::unique_ptr<TeBayT_ItemIDType_Enumerator> e = list->GetEnumerator();
    EXPECT_FALSE(e->MoveNext());
  }
  for (const char* v : {"110", "220", "330"}) list->New()->SetValue(v);
  std::unique_ptr<TeBayT_ItemIDType_Enumerator> e = list->GetEnumerator();
  std::vector<std::string> seen;
  while (e->MoveNext()) {
    TeBayT_ItemIDType* cur = e->Current();
    seen.push_back(cur->GetValue());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"110", "220", "330"}));
  std::vector<std::string> ranged;
  for (TeBayT_ItemIDType* id : *list) ranged.push_back(id->GetValue());
  EXPECT_EQ(ranged, seen);
  auto errors = TeBayT_ErrorType_Array::Make();
  errors->New()->ShortMessage()->SetValue("Bad");
  auto walk = errors->GetEnumerator();
  ASSERT_TRUE(walk->MoveNext());
  static_assert(std::is_same_v<decltype(walk->GetCurrent()), TeBayT_ErrorType*>);
  EXPECT_EQ(walk->GetCurrent()->ShortMessage()->GetValue(), "Bad");
}

TEST_F(TradingSchemaTest, ListItemsOfAClosedEnumerationCheckTheirTextsEachOnItsOwn) {
  auto methods = TeBayT_ReturnsRefundMethodCodeType_Array::Make();
  methods->New()->SetW3CValue("MoneyBack");
  // New() appends the item before SetW3CValue rejects the text. The throw therefore leaves a
  // second item in the list, still null, and the count is 2 rather than 1.
  EXPECT_THROW(methods->New()->SetW3CValue("Exchange"), Exception);
  EXPECT_EQ(methods->Count(), 2);
  EXPECT_TRUE(methods->Get(0)->is_MoneyBack());
  EXPECT_TRUE(methods->Get(1)->IsNull());
}

TEST_F(TradingSchemaTest, ListPropertiesStartEmpty) {
  auto resp = TeBayT_AbstractResponseType::Make();
  static_assert(std::is_same_v<decltype(resp->Errors()), TeBayT_ErrorType_Array*>);
  EXPECT_EQ(resp->Errors()->Count(), 0);
  EXPECT_THROW(resp->Errors()->Get(0), EListError);
  EXPECT_THROW(resp->Errors()->Last(), EListError);
  // Written as try and catch because the message text is checked too. A null enumeration value
  // throws when asked for a member instead of answering false, and ADD_FAILURE reports the case
  // where nothing is thrown.
  try {
    (void)resp->Ack()->is_Success();
    ADD_FAILURE() << "is_Success on a null value answered";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TeBayT_AckCodeType is Null");
  }
}

}  // namespace
}  // namespace orvo::trading_test
