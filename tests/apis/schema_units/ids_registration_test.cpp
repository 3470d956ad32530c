// Ids of the units' classes, the order in which each unit registers them, look-up by name and
// repeated loading.
#include <algorithm>
#include <set>

#include <orvo/apis/bestmatch/eBayBestMatchAPI.h>
#include <orvo/apis/bulkdata/eBayBulkDataAPI.h>
#include <orvo/apis/clientalerts/eBayClientAlertAPI.h>
#include <orvo/apis/feedback/eBayFeedbackAPI.h>
#include <orvo/apis/filetransfer/eBayFileTransferAPI.h>
#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/merchandising/eBayMerchandisingAPI.h>
#include <orvo/apis/product/eBayProductAPI.h>
#include <orvo/apis/productmeta/eBayProductMetaAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/base/model/orvo_rtti.h>
#include "tests/apis/schema_units/schema_units.h"

namespace orvo::schema_units {
namespace {

// Every list has its typed enumerator.
#define ORVO_CHECK_ENUMERATOR(T) \
  static_assert(std::is_same_v<decltype(std::declval<T##_Array&>().GetEnumerator()), std::unique_ptr<T##_Enumerator>>);
// The macro pastes T into both names, so the return type of T_Array's GetEnumerator() is compared
// with a unique_ptr to T_Enumerator. The comparison is exact and happens at compile time: a list
// that returned an enumerator of a base class would stop the build before a test could run.
ORVO_EBAYSHOPPINGAPI_LISTS(ORVO_CHECK_ENUMERATOR)
ORVO_EBAYFINDINGAPI_LISTS(ORVO_CHECK_ENUMERATOR)
ORVO_EBAYBESTMATCHAPI_LISTS(ORVO_CHECK_ENUMERATOR)
ORVO_EBAYMERCHANDISINGAPI_LISTS(ORVO_CHECK_ENUMERATOR)
ORVO_EBAYPRODUCTAPI_LISTS(ORVO_CHECK_ENUMERATOR)
ORVO_EBAYPRODUCTMETAAPI_LISTS(ORVO_CHECK_ENUMERATOR)
ORVO_EBAYFEEDBACKAPI_LISTS(ORVO_CHECK_ENUMERATOR)
ORVO_EBAYCLIENTALERTAPI_LISTS(ORVO_CHECK_ENUMERATOR)
ORVO_EBAYFILETRANSFERAPI_LISTS(ORVO_CHECK_ENUMERATOR)
ORVO_EBAYBULKDATAAPI_LISTS(ORVO_CHECK_ENUMERATOR)

struct IdCase {
  // Full class name with the unit's prefix and in its exact case, because AnyClass compares it as
  // it stands.
  const char* name;
  uint16_t id;
};

// A sample of each unit's ids that includes both ends of its block. Types take even ids and the
// list of a type takes the next odd one: TeBayS_VATDetailsType is 4244 and
// TeBayS_VATDetailsType_Array 4245. The numbers are written out, so a class inserted or removed in
// a unit shows up here when it shifts the ids after it.
const IdCase kIds[] = {
    {"TeBayS_string", 4000}, {"TeBayS_string_Array", 4001}, {"TeBayS_double", 4002},
    {"TeBayS_positiveInteger", 4030}, {"TeBayS_AbstractRequestType", 4032}, {"TeBayS_AckCodeType", 4036},
    {"TeBayS_FindProductsRequestType", 4094}, {"TeBayS_FindProductsRequest", 4096},
    {"TeBayS_GetCategoryInfoResponse", 4108}, {"TeBayS_GeteBayTimeRequestType", 4110},
    {"TeBayS_GetItemStatusRequestType", 4118}, {"TeBayS_GetSingleItemRequest", 4144},
    {"TeBayS_GetSingleItemRequest_Array", 4145}, {"TeBayS_SimpleItemType", 4216}, {"TeBayS_UserStatusCodeType", 4236},
    {"TeBayS_VATDetailsType", 4244}, {"TeBayS_VATDetailsType_Array", 4245},
    {"TeBayF_string", 4500}, {"TeBayF_positiveInteger", 4528}, {"TeBayF_AckValue", 4530},
    {"TeBayF_BaseServiceRequest", 4544}, {"TeBayF_BestMatchFindingServiceRequest", 4546},
    {"TeBayF_BaseFindingServiceRequest", 4548}, {"TeBayF_SearchItem", 4654}, {"TeBayF_UnitPriceInfo", 4668},
    {"TeBayF_UnitPriceInfo_Array", 4669},
    {"TeBayBM_string", 5000}, {"TeBayBM_string_Array", 5001}, {"TeBayBM_base64Binary", 5026},
    {"TeBayBM_SearchItem", 5046}, {"TeBayBM_BestMatchSearchItem", 5048}, {"TeBayBM_ErrorCategory", 5060},
    {"TeBayBM_ErrorSeverity", 5068}, {"TeBayBM_Storefront", 5132}, {"TeBayBM_Storefront_Array", 5133},
    {"TeBayM_string", 6000}, {"TeBayM_string_Array", 6001}, {"TeBayM_positiveInteger", 6028},
    {"TeBayM_getDealsResponse", 6060}, {"TeBayM_ProductRecommendations", 6098},
    {"TeBayM_ProductRecommendations_Array", 6099},
    {"TeBayP_string", 6500}, {"TeBayP_string_Array", 6501}, {"TeBayP_AckValue", 6530},
    {"TeBayP_GetProductCompatiblitiesResponse", 6560}, {"TeBayP_getProductCompatibilitiesResponse", 6562},
    {"TeBayP_SortPriority", 6594}, {"TeBayP_Value", 6602}, {"TeBayP_Value_Array", 6603},
    {"TeBayPM_string", 7000}, {"TeBayPM_string_Array", 7001}, {"TeBayPM_ErrorSeverity", 7044},
    {"TeBayPM_GetProductSearchDataVersionRequest", 7046}, {"TeBayPM_getCompatibilitySearchDataVersionRequest", 7048},
    {"TeBayPM_GetProductSearchValuesBaseRequest", 7060}, {"TeBayPM_GetProductSearchValuesBulkRequest", 7062},
    {"TeBayPM_getCompatibilitySearchValuesBulkRequest", 7064}, {"TeBayPM_VersionDetails", 7098},
    {"TeBayPM_VersionDetails_Array", 7099},
    {"TeBayFE_string", 5500}, {"TeBayFE_string_Array", 5501}, {"TeBayFE_DateRange", 5546},
    {"TeBayFE_DSRSummary", 5548}, {"TeBayFE_ErrorSeverity", 5558}, {"TeBayFE_TransactionKey", 5564},
    {"TeBayFE_TransactionKey_Array", 5565},
    {"TeBayCA_string", 7500}, {"TeBayCA_string_Array", 7501}, {"TeBayCA_base64Binary", 7526},
    {"TeBayCA_AbstractRequestType", 7528}, {"TeBayCA_AckCodeType", 7532}, {"TeBayCA_AmountType", 7534},
    {"TeBayCA_CurrencyCodeType", 7582}, {"TeBayCA_GetPublicAlertsRequestType", 7604},
    {"TeBayCA_GetPublicAlertsRequest", 7606}, {"TeBayCA_UserStatusCodeType", 7686},
    {"TeBayCA_WatchedItemEndingSoonEventType", 7688}, {"TeBayCA_WatchedItemEndingSoonEventType_Array", 7689},
    {"TeBayFT_string", 13500}, {"TeBayFT_string_Array", 13501}, {"TeBayFT_positiveInteger", 13528},
    {"TeBayFT_UploadFileResponse", 13554}, {"TeBayFT_UploadFileResponse_Array", 13555},
    {"TeBayBD_string", 13000}, {"TeBayBD_string_Array", 13001}, {"TeBayBD_IncludeListingType", 13110},
    {"TeBayBD_OrderStatusTypes", 13128}, {"TeBayBD_WeeklyRecurrence", 13150}, {"TeBayBD_WeeklyRecurrence_Array", 13151},
};

// Searches the units' own tables of types and lists instead of ClassRegistry, because kIds also
// names lists that stay unregistered: TeBayPM_VersionDetails_Array has id 7099 here, while
// kRegistration expects the registry not to find it. Unlike ClassRegistry::Find, the comparison
// respects case.
const ClassInfo* AnyClass(std::string_view name) {
  for (const SchemaUnit& u : SchemaUnits()) {
    for (const ClassInfo* c : u.types)
      if (name == c->name) return c;
    for (const ClassInfo* c : u.lists)
      if (name == c->name) return c;
  }
  return nullptr;
}

// Reads every id in two ways, from the static class information and from a live object, so an
// object that reports another number than its ClassInfo fails too.
TEST_F(SchemaUnitsTest, ClassesHaveTheirIds) {
  for (const IdCase& c : kIds) {
    SCOPED_TRACE(c.name);
    const ClassInfo* info = AnyClass(c.name);
    // Has to be an ASSERT, since the lines below dereference info. It leaves the whole test at the
    // first unknown name, and the trace tells which row that was.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->rttiId, c.id);
    // The caller owns what CreateByClass returns; the temporary unique_ptr deletes it at the end
    // of the statement, after the id has been read.
    EXPECT_EQ(std::unique_ptr<TXWSDLClass>(TXWSDLClass::CreateByClass(*info, nullptr))->getRTTIID(), c.id);
  }
  // Reaches the id through the C++ class itself, which ties the compiled type to the number that
  // kIds gives for its name.
  EXPECT_EQ(TeBayS_FindProductsRequest::kClassInfo.rttiId, 4096);
  // Neighbouring types are two apart because the odd id between them belongs to the first one's
  // list: 5046 for TeBayBM_SearchItem, 5047 for its list, 5048 for TeBayBM_BestMatchSearchItem.
  EXPECT_EQ(TeBayBM_BestMatchSearchItem::kClassInfo.rttiId, TeBayBM_SearchItem::kClassInfo.rttiId + 2);
}

// The rows of the id, registration and look-up tables per unit.
struct Registration {
  const char* service;
  // Both ends are inclusive. The last id is that of the last type's list, whether or not that list
  // is registered: Shopping ends at 4245, one above VATDetailsType with 4244.
  uint16_t first, last;                    // the unit's block of ids
  const char* lastType;                    // the type registered last
  // Written without the unit's prefix and without "_Array"; the registration test adds both.
  std::vector<const char*> lists;          // the registered lists, in order
  // Written without the prefix but with "_Array", since the look-up test adds the prefix alone.
  std::vector<const char*> notRegistered;  // look-ups that find nothing
};

// The order within each list of lists matters, as it is compared entry by entry with the registry.
// It need not follow the ids: Feedback registers the list of TransactionKey (type id 5564) before
// that of DSRSummary (5548).
const Registration kRegistration[] = {
    {"Shopping", 4000, 4245, "VATDetailsType",
     {"string", "anyURI", "ErrorType", "AverageRatingDetailsType", "BuyerPaymentMethodCodeType", "BuyingGuideType",
      "ProductIDType", "CatalogProductType", "CategoryType", "HistogramEntryType", "ErrorParameterType",
      "FeedbackDetailType", "FeedbackPeriodType", "SimpleItemType", "InternationalShippingServiceOptionType",
      "ItemCompatibilityType", "NameValueListType", "VariationSpecificPictureSetType", "PicturesType",
      "ShippingServiceOptionType", "SiteCodeType", "TaxJurisdictionType", "VariationType"},
     {"AckCodeType_Array", "AbstractRequestType_Array"}},
    {"Finding", 4500, 4669, "UnitPriceInfo",
     {"string", "anyURI", "token", "AspectValueHistogram", "Aspect", "AspectFilter", "ExtensionType",
      "CategoryHistogram", "ConditionHistogram", "DomainFilter", "ErrorParameter", "ErrorData", "ItemFilter",
      "OutputSelectorType", "ItemAttribute", "SearchItem"},
     {"Category_Array"}},
    {"Best Match", 5000, 5133, "Storefront",
     {"string", "anyURI", "token", "ItemFilter", "BestMatchOutputSelectorType", "BestMatchSearchItem",
      "SearchItemGroup", "ErrorParameter", "ErrorData", "ItemGroupSummary"},
     {"Category_Array"}},
    {"Merchandising", 6000, 6099, "ProductRecommendations",
     {"string", "ErrorParameter", "ErrorData", "ItemFilter", "Item", "Product"},
     {"Affiliate_Array"}},
    {"Product", 6500, 6603, "Value",
     {"string", "token", "PropertyValue", "CompatibilityDetails", "CompatibilitySort", "ErrorParameter", "ErrorData",
      "ProductRequest", "ProductResponse", "Product", "ProductDetailsRequestType", "Value"},
     {"double_Array"}},
    {"Product Metadata", 7000, 7099, "VersionDetails",
     {"string", "token", "ErrorParameter", "ErrorData", "Properties", "PropertyValue", "SortOrder", "Property",
      "PropertyNameValue", "Value"},
     {"double_Array", "VersionDetails_Array"}},
    {"Feedback", 5500, 5565, "TransactionKey",
     {"string", "token", "TransactionKey", "DSRSummary", "ErrorParameter", "ErrorData"},
     {"double_Array"}},
    {"Client Alerts", 7500, 7689, "WatchedItemEndingSoonEventType",
     {"ErrorType", "ClientAlertsEventType", "ChannelContentType", "ClientAlertsEventTypeCodeType",
      "ChannelDescriptorType", "ClientAlertsTransactionType", "ErrorParameterType"},
     {"SimpleUserType_Array", "string_Array"}},
    {"File Transfer", 13500, 13555, "UploadFileResponse", {"ErrorParameter", "ErrorData"},
     {"string_Array", "FileAttachment_Array"}},
    {"Bulk Data Exchange", 13000, 13151, "WeeklyRecurrence",
     {"token", "ErrorParameter", "ErrorData", "JobStatus", "JobProfile", "RecurringJobDetail"},
     {"string_Array", "OrderStatusTypes_Array"}},
};

// Sorts the ids of a unit's types and compares them with the block in kRegistration, then ties
// every list to its element by id and by name. A missing, doubled or misplaced type id breaks
// either the count or the even sequence.
TEST_F(SchemaUnitsTest, TypesAndTheirListsFillTheBlockWithoutGaps) {
  for (const SchemaUnit& u : SchemaUnits()) {
    SCOPED_TRACE(u.service);
    const Registration* row = RowOf(kRegistration, u, "kRegistration");
    // Without a row there are no expected values, so the unit is passed over and the loop goes on
    // with the next one.
    if (!row) continue;
    std::vector<uint16_t> types;
    for (const ClassInfo* c : u.types) types.push_back(c->rttiId);
    std::sort(types.begin(), types.end());
    // Half of the block belongs to types. File Transfer runs from 13500 to 13555, which is 56 ids
    // and so 28 types. The count is asserted first, so that the sequence below covers the block to
    // its end.
    ASSERT_EQ(types.size(), (row->last - row->first + 1u) / 2);
    // For File Transfer the index runs from 0 to 27, which gives 13500, 13502 and so on up to
    // 13554; 13555 is left to the last type's list.
    for (size_t i = 0; i < types.size(); ++i) ASSERT_EQ(types[i], row->first + 2 * i);
    for (const ClassInfo* l : u.lists) {
      // Checked before Cls uses it to find the element's class information.
      ASSERT_NE(l->elementClass, nullptr);
      const ClassInfo& e = Cls(l->elementClass);
      EXPECT_EQ(l->rttiId, e.rttiId + 1) << l->name;
      EXPECT_EQ(std::string(l->name), std::string(e.name) + "_Array");
    }
  }
}

// The unit's block of the registry: from its first type, as many entries as it registers.
std::vector<std::string> RegisteredBlock(const SchemaUnit& u, size_t n) {
  // The registry holds the classes of several units, so the block is found by its first entry and
  // not by a fixed position. If that entry is absent the result is empty, and if the registry ends
  // early it is shorter than n; either way the caller's comparison fails without reading past the
  // end.
  const std::vector<const ClassInfo*> all = ClassRegistry::All();
  auto first = std::find(all.begin(), all.end(), &Cls(std::string(u.prefix) + "string"));
  std::vector<std::string> out;
  for (auto it = first; it != all.end() && out.size() < n; ++it) out.emplace_back((*it)->name);
  return out;
}

// Builds the expected names in two steps, the types by rising id and then the lists of the row,
// and compares them with the registry in one go. For Feedback that makes 33 types and 6 lists, so
// 39 entries.
TEST_F(SchemaUnitsTest, TypesRegisterInIdOrderThenTheListsPropertiesUse) {
  for (const SchemaUnit& u : SchemaUnits()) {
    SCOPED_TRACE(u.service);
    const Registration* row = RowOf(kRegistration, u, "kRegistration");
    if (!row) continue;
    // A copy is sorted, because the unit's table is const and its own order is not relied on.
    std::vector<const ClassInfo*> byId = u.types;
    std::sort(byId.begin(), byId.end(), [](auto* a, auto* b) { return a->rttiId < b->rttiId; });
    std::vector<std::string> expected;
    for (const ClassInfo* c : byId) expected.emplace_back(c->name);
    // Must come before the lists are appended, while the last entry is still the type with the
    // highest id.
    EXPECT_EQ(expected.back(), std::string(u.prefix) + row->lastType);
    for (const char* l : row->lists) expected.push_back(std::string(u.prefix) + l + "_Array");
    EXPECT_EQ(RegisteredBlock(u, expected.size()), expected);
  }
}

// Checks the registry from both sides: names that must be absent, and every type of the unit under
// its lower-case name. Comparing the returned pointer with c also proves that the hit is that very
// class and not another one with a similar name.
TEST_F(SchemaUnitsTest, LookupFindsRegisteredClassesOnlyIgnoringCase) {
  for (const SchemaUnit& u : SchemaUnits()) {
    SCOPED_TRACE(u.service);
    const Registration* row = RowOf(kRegistration, u, "kRegistration");
    if (!row) continue;
    for (const char* n : row->notRegistered) EXPECT_EQ(ClassRegistry::Find(std::string(u.prefix) + n), nullptr) << n;
    for (const ClassInfo* c : u.types) {
      EXPECT_EQ(ClassRegistry::Find(LowerAscii(c->name)), c);
      // Enumerator classes exist in C++ for the lists, yet they have no entry in the registry.
      EXPECT_EQ(ClassRegistry::Find(std::string(c->name) + "_Enumerator"), nullptr) << c->name;
    }
  }
  for (const char* name : {"TeBayS_ErrorType", "TeBayS_ErrorType_Array", "TeBayF_SearchItem", "TeBayF_SearchItem_Array",
                           "TeBayBM_ItemFilter_Array", "TeBayBM_ErrorCategory", "TeBayM_Item_Array",
                           "TeBayM_getDealsResponse", "TeBayP_Product_Array", "TeBayPM_Properties_Array",
                           "TeBayFE_TransactionKey_Array", "TeBayCA_ErrorType_Array",
                           "TeBayCA_ClientAlertsEventTypeCodeType_Array"})
    EXPECT_NE(ClassRegistry::Find(name), nullptr) << name;
  // The misspelt answer type and its element are two names; the right spelling finds the element.
  EXPECT_EQ(ClassRegistry::Find("TeBayP_GetProductCompatibilitiesResponse"),
            &TeBayP_getProductCompatibilitiesResponse::kClassInfo);
  // The two names differ by a missing "i", which ignoring case can't bridge, so each keeps its own
  // entry. The look-up above succeeds because it differs from the element's name in the case of
  // one "g" only.
  EXPECT_EQ(ClassRegistry::Find("TeBayP_GetProductCompatiblitiesResponse"),
            &TeBayP_GetProductCompatiblitiesResponse::kClassInfo);
  // A name without the unit's prefix is not found; with the prefix, the lower-case "f" in the next
  // look-up still leads to the class written with a capital.
  EXPECT_EQ(ClassRegistry::Find("findItemsByKeywordsResponse"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TeBayF_findItemsByKeywordsResponse"), &TeBayF_FindItemsByKeywordsResponse::kClassInfo);
  // Get throws where Find returns null, so code that uses Get on an unregistered list has to
  // expect EClassNotFound.
  EXPECT_THROW(ClassRegistry::Get("TeBayS_AckCodeType_Array"), EClassNotFound);
}

TEST_F(SchemaUnitsTest, EveryListMakesItemsOfItsElementClassRegisteredOrNot) {
  for (const SchemaUnit& u : SchemaUnits()) {
    for (const ClassInfo* l : u.lists) {
      // Creation goes by ClassInfo and not by name, which is why it works for lists the registry
      // doesn't know.
      std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(*l, nullptr));
      auto* list = As<TXWSDLArray>(obj.get());
      // Cuts the six characters of "_Array": "TeBayFE_DSRSummary_Array" leaves
      // "TeBayFE_DSRSummary". It relies on every list name having that ending, which the block
      // test checks.
      const std::string element(std::string_view(l->name).substr(0, std::string_view(l->name).size() - 6));
      EXPECT_EQ(list->GetElementClassName(), element);
      // New() both creates the item and adds it to the list, so the count on the next line is 1.
      EXPECT_EQ(list->New()->ClassType().name, element) << l->name;
      EXPECT_EQ(list->Count(), 1);
      EXPECT_EQ(list->getRTTIID(), l->rttiId);
    }
  }
  // The same through the typed interface, with a list that is not registered: New() returns the
  // item as its own class, and Last() gives back the same object.
  auto acks = TeBayS_AckCodeType_Array::Make();
  TeBayS_AckCodeType* ack = acks->New();
  EXPECT_EQ(acks->Last(), ack);
  EXPECT_EQ(ack->ClassType().rttiId, 4036);
}

// Uses TEST without the fixture because it counts loads itself. ORVORTTICache becomes null only
// when no load is left, so one held elsewhere would fail the check after the second finalize.
TEST(SchemaUnitsLoading, ASecondLoadRegistersNothingAndOnlyTheLastUnloadCounts) {
  for (const SchemaUnit& u : SchemaUnits()) {
    SCOPED_TRACE(u.service);
    u.initialize();
    // Taken after the first load, which may add classes; from here on the number must stay the
    // same through reloads and unloads.
    const size_t n = ClassRegistry::All().size();
    u.initialize();
    EXPECT_EQ(ClassRegistry::All().size(), n);
    u.finalize();
    EXPECT_NE(ORVORTTICache, nullptr) << "the unit still holds the base run-time";
    u.finalize();
    EXPECT_EQ(ORVORTTICache, nullptr) << "the balancing last unload releases the base run-time";
    // Nothing is unregistered: a later load finds the classes in place.
    EXPECT_EQ(ClassRegistry::All().size(), n);
    EXPECT_NE(ClassRegistry::Find(std::string(u.prefix) + "string"), nullptr);
    // A third load after a complete unload. The finalize below balances it, so the next unit in
    // the loop starts with nothing loaded.
    u.initialize();
    EXPECT_EQ(ClassRegistry::All().size(), n);
    u.finalize();
  }
}

// Creates and sets enumeration objects of four units, unloads those units in reverse order, and
// only then reads values and tables. Enumeration texts must therefore not depend on anything that
// finalize releases.
TEST(SchemaUnitsLoading, EnumerationsOutlivingTheirUnitStillReadTheirTables) {
  eBayShoppingAPI_Initialize();
  eBayBestMatchAPI_Initialize();
  auto country = TeBayS_CountryCodeType::Make();
  country->set_QP();
  auto category = TeBayBM_ErrorCategory::Make();
  category->set_Request();
  eBayProductAPI_Initialize();
  eBayClientAlertAPI_Initialize();
  auto sort = TeBayP_SortPriority::Make();
  sort->set_Sort5();
  auto currency = TeBayCA_CurrencyCodeType::Make();
  currency->set_ATS();
  // From here on the objects have no loaded unit behind them; every check has to stay below these
  // four calls to mean anything.
  eBayClientAlertAPI_Finalize();
  eBayProductAPI_Finalize();
  eBayBestMatchAPI_Finalize();
  eBayShoppingAPI_Finalize();
  EXPECT_EQ(country->GetW3CValue(), "QP");
  EXPECT_TRUE(country->is_QP());
  // EnumValue takes a position in the table, so 0 gives "AF" although the object itself holds
  // "QP".
  EXPECT_STREQ(country->EnumValue(0), "AF");
  EXPECT_STREQ(TeBayS_CountryCodeType_Enum[243], "QP");
  EXPECT_TRUE(category->is_Request());
  EXPECT_STREQ(TeBayBM_ErrorCategory_Enum[0], "System");
  EXPECT_TRUE(sort->is_Sort5());
  EXPECT_STREQ(sort->EnumValue(0), "Sort1");
  EXPECT_TRUE(currency->is_ATS());
  EXPECT_STREQ(TeBayCA_CurrencyCodeType_Enum[125], "USD");
}

}  // namespace
}  // namespace orvo::schema_units
