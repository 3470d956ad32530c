// The generated Trading model against the counts of its schema: families, properties,
// enumerations, lists, escaped property names, classes nothing refers to, calls.
#include <algorithm>
#include <map>
#include <set>

#include "tests/apis/trading/schema/trading_schema_support.h"

namespace orvo::trading_test {
namespace {

// The families do not overlap: FamilyOf gives each class exactly one, so their sizes can be added
// up to the total number of classes.
enum class Family { Scalar, Abstract, Alias, SimpleWithAttrs, ComplexWithAttrs, Enum, Complex, PerCallRequest,
                    PerCallResponse, Element, List, OfficialTime };

// The order of the tests decides the result. The ids from 1163 up are taken out first, because
// those classes would otherwise match the request, response or element tests below. Lists and
// enumerations go next, so that the id limits 15 and 17 and the value flag only judge the
// remaining classes.
Family FamilyOf(const ClassInfo* c) {
  if (c->rttiId >= 1163) return Family::OfficialTime;
  if (c->Has(kClassArray)) return Family::List;
  if (c->Has(kClassEnum)) return Family::Enum;
  if (c->rttiId <= 15) return Family::Scalar;
  if (c->rttiId <= 17) return Family::Abstract;
  // propCount holds only the properties a class declares itself. A value class that adds none is
  // an alias of its base; one that adds some, as TeBayT_AmountType does with currencyID, has
  // attributes beside its text.
  if (c->Has(kClassValue)) return c->propCount ? Family::SimpleWithAttrs : Family::Alias;
  if (c->parent == &TXWSDLClass::kClassInfo) return c->attrCount ? Family::ComplexWithAttrs : Family::Complex;
  if (IsDirectChildOf(c, "TeBayT_AbstractRequestType")) return Family::PerCallRequest;
  if (IsDirectChildOf(c, "TeBayT_AbstractResponseType")) return Family::PerCallResponse;
  // What is left derives from a class other than the common root and is not a direct child of an
  // abstract call type. TeBayT_AddItemRequest ends here, for example: its parent is
  // TeBayT_AddItemRequestType, which is itself the per-call request.
  return Family::Element;
}

// The object is created without an owner, so the returned pointer is what keeps it alive and
// deletes it.
std::unique_ptr<TXWSDLEnum> NewEnum(const ClassInfo* c) {
  return std::unique_ptr<TXWSDLEnum>(As<TXWSDLEnum>(TXWSDLClass::CreateByClass(*c, nullptr)));
}

// The ten non-list sizes add up to 1011, and with 152 lists and 4 official-time classes to 1167. A
// class that moves from one family to another leaves the totals alone but breaks two of the single
// counts. A family with no class reads as 0 from the map and fails its own line.
TEST_F(TradingSchemaTest, FamiliesHaveTheirSizes) {
  std::map<Family, int> n;
  for (const ClassInfo* c : TradingClasses()) ++n[FamilyOf(c)];
  EXPECT_EQ(n[Family::Scalar], 16);
  EXPECT_EQ(n[Family::Abstract], 2);
  EXPECT_EQ(n[Family::Alias], 8);
  EXPECT_EQ(n[Family::SimpleWithAttrs], 10);
  EXPECT_EQ(n[Family::ComplexWithAttrs], 4);
  EXPECT_EQ(n[Family::Enum], 196);
  EXPECT_EQ(n[Family::Complex], 452);
  EXPECT_EQ(n[Family::PerCallRequest], 80);
  EXPECT_EQ(n[Family::PerCallResponse], 81);  // NotificationMessageType among them
  EXPECT_EQ(n[Family::Element], 162);
  EXPECT_EQ(n[Family::List], 152);
  EXPECT_EQ(n[Family::OfficialTime], 4);
  EXPECT_EQ(TradingClasses().size(), 1167u);  // 1,011 non-list classes, 152 lists, the official-time four
  int nonList = 0;
  for (auto [f, k] : n)
    if (f != Family::List && f != Family::OfficialTime) nonList += k;
  EXPECT_EQ(nonList, 1011);
}

// One enumerator per list: the list of every list class, with the enumerator its GetEnumerator returns.
#define ORVO_COUNT_LIST(T) +1
// Checked at compile time: the enumerator name of each list must be the same type as the template
// instance for its element, and GetEnumerator() must hand it over in a unique_ptr. declval
// supplies a list without creating one.
#define ORVO_CHECK_ENUMERATOR(T)                                                                   \
  static_assert(std::is_same_v<T##_Enumerator, TXWSDLArray_EnumeratorOf<T>>);                      \
  static_assert(std::is_same_v<decltype(std::declval<T##_Array&>().GetEnumerator()),             \
                               std::unique_ptr<T##_Enumerator>>);
ORVO_EBAYTRADINGAPI_LISTS(ORVO_CHECK_ENUMERATOR)
static_assert(0 ORVO_EBAYTRADINGAPI_LISTS(ORVO_COUNT_LIST) == 152);

// The macro turns each element name into text, so the registry is searched by string and the
// answer compared with the static ClassInfo of the list. Enumerators are plain helper types that
// cannot be found by name, hence the expected null.
TEST_F(TradingSchemaTest, EveryListHasItsTypedEnumeratorAndNoEnumeratorIsRegistered) {
  int lists = 0;
#define ORVO_LIST_REGISTERED(T)                                                   \
  ++lists;                                                                        \
  EXPECT_EQ(ClassRegistry::Find(#T "_Array"), &T##_Array::kClassInfo) << #T;      \
  EXPECT_EQ(ClassRegistry::Find(#T "_Enumerator"), nullptr) << #T;
  ORVO_EBAYTRADINGAPI_LISTS(ORVO_LIST_REGISTERED)
#undef ORVO_LIST_REGISTERED
  EXPECT_EQ(lists, 152);  // 1,163 classes with an id + 152 enumerators = 1,315
}

// Each property is counted once, at the class that declares it, since inherited ones are not part
// of propCount. The three kinds add up to the whole: 2159 + 288 + 231 = 2678.
TEST_F(TradingSchemaTest, PropertiesHaveTheirCountsAndKinds) {
  int props = 0, classes = 0, plain = 0, enums = 0, lists = 0;
  for (const ClassInfo* c : TradingClasses()) {
    props += c->propCount;
    // The comparison adds 1 for a class with properties of its own and 0 for one without.
    classes += c->propCount > 0;
    for (uint16_t k = 0; k < c->propCount; ++k) {
      const ClassInfo* t = c->props[k].type;
      // Only the property's own type is judged, so a list whose elements are enumeration values
      // counts as a list and not as an enumeration.
      if (t->Has(kClassArray))
        ++lists;
      else if (t->Has(kClassEnum))
        ++enums;
      else
        ++plain;
    }
  }
  EXPECT_EQ(props, 2678);
  EXPECT_EQ(classes, 474);
  EXPECT_EQ(plain, 2159);
  EXPECT_EQ(enums, 288);
  EXPECT_EQ(lists, 231);
  EXPECT_EQ(Cls("TeBayT_ItemType").propCount, 125);
}

TEST_F(TradingSchemaTest, ComplexTypesWithoutOwnFieldsAreDefinitionTypesOrPerCallTypes) {
  int definitions = 0, perCall = 0;
  std::vector<std::string> misspelt;
  for (const ClassInfo* c : TradingClasses()) {
    Family f = FamilyOf(c);
    // Zero here means no fields of its own. A per-call type can still carry the fields of its
    // abstract base, which is why those are counted apart from the definition types.
    if (c->propCount) continue;
    if (f == Family::Complex) {
      std::string_view n = c->name;
      // One class name lacks an "i" in "Definition". The name is kept as it is, so both endings
      // are accepted and the odd one is collected, which makes a second such name fail the test.
      EXPECT_TRUE(n.ends_with("DefinitionType") || n.ends_with("DefintionType")) << n;
      if (n.ends_with("DefintionType")) misspelt.emplace_back(n);
      ++definitions;
    } else if (f == Family::PerCallRequest || f == Family::PerCallResponse) {
      ++perCall;
    }
  }
  EXPECT_EQ(definitions, 136);
  EXPECT_EQ(perCall, 19);
  EXPECT_EQ(misspelt, std::vector<std::string>{"TeBayT_ClassifiedAdContactByEmailEnabledDefintionType"});
}

// Value counts are only reachable through an object, so one enumeration of each class is created
// and asked. A fresh one has to be null, whatever its table holds.
TEST_F(TradingSchemaTest, EnumerationsHaveTheirValueTables) {
  int count = 0, values = 0, single = 0;
  std::set<std::string> closed;
  std::map<std::string, int> sizes;
  for (const ClassInfo* c : TradingClasses()) {
    if (!c->Has(kClassEnum)) continue;
    auto e = NewEnum(c);
    ++count;
    values += e->EnumCount();
    single += e->EnumCount() == 1;
    sizes[c->name] = e->EnumCount();
    // Enumerations that refuse values outside their table are the closed ones. The full set is
    // compared, so a class that changes sides in either direction is reported by name.
    if (!e->IsCustomValueAllowed()) closed.insert(c->name);
    EXPECT_TRUE(e->IsNull()) << c->name;
  }
  EXPECT_EQ(count, 196);
  EXPECT_EQ(values, 3094);
  EXPECT_EQ(single, 8);
  EXPECT_EQ(closed, (std::set<std::string>{
                        "TeBayT_BusinessRoleType", "TeBayT_CollectionMethodCodeType", "TeBayT_DetailLevelCodeType",
                        "TeBayT_ErrorHandlingCodeType", "TeBayT_FeenettingStatusCodeType",
                        "TeBayT_MeasurementSystemCodeType", "TeBayT_ProfileCategoryGroupCodeType",
                        "TeBayT_ReasonHideFromSearchCodeType", "TeBayT_ReturnsAcceptedCodeType",
                        "TeBayT_ReturnsDurationCodeType", "TeBayT_ReturnsRefundMethodCodeType",
                        "TeBayT_ReturnsShipmentPayeeCodeType", "TeBayT_ShippingServiceType",
                        "TeBayT_WarningLevelCodeType"}));
  // The size stands first in the pair so that sorting goes by size and uses the name only for
  // ties. Sorting through reverse iterators puts the largest first, and resize then keeps the top
  // five.
  std::vector<std::pair<int, std::string>> largest;
  for (auto& [name, n] : sizes) largest.emplace_back(n, name);
  std::sort(largest.rbegin(), largest.rend());
  largest.resize(5);
  EXPECT_EQ(largest, (std::vector<std::pair<int, std::string>>{{711, "TeBayT_ShippingServiceCodeType"},
                                                              {391, "TeBayT_AccountDetailEntryCodeType"},
                                                              {249, "TeBayT_CountryCodeType"},
                                                              {176, "TeBayT_CurrencyCodeType"},
                                                              {166, "TeBayT_ShippingCarrierCodeType"}}));
}

// The four groups cover every list: 113 complex, 21 enumerations, 5 scalars and the 13 counted in
// simpleOn (11 + 1 + 1) make 152.
TEST_F(TradingSchemaTest, ListsByElementKind) {
  int complex = 0, enums = 0, scalars = 0;
  std::map<std::string, int> simpleOn;  // simple element types by the scalar they rest on
  std::set<std::string> scalarElements;
  for (const ClassInfo* c : TradingClasses()) {
    if (!c->Has(kClassArray)) continue;
    ASSERT_NE(c->elementClass, nullptr);
    // elementClass is a name, not a pointer, so the element's ClassInfo has to be looked up before
    // its flags can be read.
    const ClassInfo& e = Cls(c->elementClass);
    EXPECT_EQ(std::string(c->name), std::string(e.name) + "_Array");
    // Enumerations are taken out first, so the value flag below only has to separate complex
    // elements from scalars and the types built on them.
    if (e.Has(kClassEnum)) {
      ++enums;
    } else if (!e.Has(kClassValue)) {
      ++complex;
    } else if (e.rttiId <= 15) {
      ++scalars;
      scalarElements.insert(e.name);
    } else {
      // Climbs the parents until an id of 15 or less, a scalar, is reached. This relies on each
      // remaining value class having a scalar among its ancestors.
      const ClassInfo* s = &e;
      while (s->rttiId > 15) s = s->parent;
      ++simpleOn[s->name];
    }
  }
  EXPECT_EQ(complex, 113);
  EXPECT_EQ(enums, 21);
  EXPECT_EQ(scalars, 5);
  EXPECT_EQ(scalarElements, (std::set<std::string>{"TeBayT_string", "TeBayT_int", "TeBayT_long", "TeBayT_anyURI",
                                                   "TeBayT_token"}));
  EXPECT_EQ(simpleOn, (std::map<std::string, int>{{"TeBayT_string", 11}, {"TeBayT_int", 1}, {"TeBayT_double", 1}}));
}

// Works in both directions: the map of found names must equal the expected one, so a missing or an
// additional '_' fails, and no name may match an escaped word without carrying the prefix. Case is
// kept in the keys, so "_Name" and "_name" are separate entries.
TEST_F(TradingSchemaTest, EscapedPropertiesAreExactlyTheStatedOnes) {
  const std::map<std::string, std::set<std::string>> expected = {
      {"_Name", {"AddressType", "CategoryGroupType", "ConditionDescriptorType", "DescriptionTemplateType",
                 "DigitalDeliveryUserType", "FeeType", "ModifyNameType", "NameValueListType",
                 "NotificationEventPropertyType", "ShippingServicePackageDetailsType", "StoreCustomCategoryType",
                 "StoreType", "UserDefinedListType"}},
      {"_Type", {"DescriptionTemplateType", "MarkUpMarkDownEventType", "NotificationDetailsType",
                 "ResponsiblePersonCodeTypes", "TaxIdentifierType"}},
      {"_Program", {"MembershipDetailsType", "TransactionType"}},
      {"_name", {"eBayTaxReferenceValue", "TaxIdentifierAttributeType"}},
      {"_type", {"AddressAttributeType", "BuyerPackageEnclosureType", "ListingDurationReferenceType",
                 "TransactionReferenceType", "UserIdentityType"}},
      {"_unit", {"MeasureType"}},
  };
  // The words are compared in lower case. A property "Type" becomes "type" and fails, while
  // "_Type" becomes "_type", which is not in the set, and passes.
  const std::set<std::string> escapedWords = {"tag", "type", "name", "label", "unit", "in", "program"};
  std::map<std::string, std::set<std::string>> found;
  for (const ClassInfo* c : TradingClasses()) {
    for (uint16_t k = 0; k < c->propCount; ++k) {
      std::string n = c->props[k].name;
      // substr(7) drops the seven characters of "TeBayT_", which the expected names leave out.
      if (n[0] == '_') found[n].insert(std::string(c->name).substr(7));
      EXPECT_FALSE(escapedWords.count(LowerAscii(n))) << c->name << "." << n << " lacks its '_'";
    }
  }
  EXPECT_EQ(found, expected);
  // Attribute or element: the escaped names of the table keep their kind.
  EXPECT_TRUE(New("TeBayT_MeasureType")->PropertyIsAttribute("_unit"));
  // The prefix says nothing about the kind: "_unit" is an attribute, while "_Name" of an address
  // is a child element.
  EXPECT_FALSE(New("TeBayT_AddressType")->PropertyIsAttribute("_Name"));
}

TEST_F(TradingSchemaTest, ThirtyThreeClassesAreReferredToByNothing) {
  // A class is referred to when it is a parent, the element of a list or the type of a property.
  // All references are gathered before any class is judged, since the one that refers may come
  // later in the list.
  std::set<std::string> referred;
  for (const ClassInfo* c : TradingClasses()) {
    if (c->parent) referred.insert(c->parent->name);
    if (c->elementClass) referred.insert(c->elementClass);
    for (uint16_t k = 0; k < c->propCount; ++k) referred.insert(c->props[k].type->name);
  }
  std::set<std::string> lonely;
  for (const ClassInfo* c : TradingClasses()) {
    // Ids above 1010 belong to the lists and the official-time classes. They are not candidates
    // themselves, but what they refer to was counted in the first pass.
    if (c->rttiId > 1010 || referred.count(c->name)) continue;
    // The element classes of the calls and of the notification message are roots, not counted.
    const ClassInfo* p = c->parent;
    // Looks two levels up. TeBayT_AddItemRequest is skipped because its parent is a direct child
    // of the abstract request; nothing in the model has to refer to such a root.
    if (p && p->parent && (IsDirectChildOf(p, "TeBayT_AbstractRequestType") ||
                           IsDirectChildOf(p, "TeBayT_AbstractResponseType")))
      continue;
    lonely.insert(std::string(c->name).substr(7));
  }
  // Being unreferenced says nothing about size: TeBayT_ShippingServiceCodeType is in this set
  // although it has the largest value table, with 711 entries.
  EXPECT_EQ(lonely, (std::set<std::string>{
                        "integer", "date", "positiveInteger", "DomesticRefundMethodDefinitionType",
                        "InternationalRefundMethodDefinitionType", "PayPalRequiredDefinitionType",
                        "IntegratedMerchantCreditCardInfoType", "MaximumBuyerPolicyViolationsType",
                        "RequesterCredentials", "XMLRequesterCredentialsType", "CancelReasonCodeType",
                        "CategoryFeatureDetailLevelCodeType", "CharitySellerStatusCodeType", "CostGroupFlatCodeType",
                        "DeliveryMethodCodeType", "DeliveryStatusEmailCodeType", "ListingDurationCodeType",
                        "ListingEnhancementDurationCodeType", "LogisticsPlanCodeType", "PickupMethodCodeType",
                        "RefundOptionsCodeType", "RestockingFeeCodeType", "ReturnsAcceptedOptionsCodeType",
                        "ReturnsWithinOptionsCodeType", "ShippingCostPaidByOptionsCodeType",
                        "ShippingServiceCodeType", "ShippingTrackingEventCodeType", "SMSSubscriptionErrorCodeCodeType",
                        "SMSSubscriptionUserStatusCodeType", "SummaryFrequencyCodeType",
                        "SummaryWindowPeriodCodeType", "UnitCodeType", "WirelessCarrierIDCodeType"}));
}

// The call name is the key to both roots: "AddItem" must lead to TeBayT_AddItemRequest and
// TeBayT_AddItemResponse. As the set of names is as large as the table, no call is listed twice.
TEST_F(TradingSchemaTest, CallsNameTheirRootsAndIncludeTheOfficialTimeCall) {
  ASSERT_EQ(std::size(eBayTradingAPI_Calls), 81u);
  std::set<std::string> names;
  for (const auto& call : eBayTradingAPI_Calls) {
    names.insert(call.name);
    EXPECT_EQ(std::string(call.request->name), "TeBayT_" + std::string(call.name) + "Request");
    EXPECT_EQ(std::string(call.response->name), "TeBayT_" + std::string(call.name) + "Response");
    EXPECT_TRUE(call.request->InheritsFrom(&TeBayT_AbstractRequestType::kClassInfo)) << call.name;
    EXPECT_TRUE(call.response->InheritsFrom(&TeBayT_AbstractResponseType::kClassInfo)) << call.name;
  }
  EXPECT_EQ(names.size(), 81u);
  EXPECT_TRUE(names.count("GeteBayOfficialTime"));
  EXPECT_TRUE(names.count("AddItem"));
  EXPECT_STREQ(eBayTradingAPI_SchemaVersion, "1423");
  // The picture service request is kept in a call table of its own and is not among the 81.
  ASSERT_EQ(std::size(ORVOAPI_Calls), 1u);
  EXPECT_EQ(ORVOAPI_Calls[0].request, &TeBayT_EPSRequestType::kClassInfo);
}

}  // namespace
}  // namespace orvo::trading_test
