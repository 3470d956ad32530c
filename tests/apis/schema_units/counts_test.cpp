// What each unit holds, counted from its generated classes: the kinds of its types, property
// declarations and attributes, enumerations and their values, the lists it registers.
#include <cctype>
#include <map>
#include <set>

#include "tests/apis/schema_units/schema_units.h"

namespace orvo::schema_units {
namespace {

// Checks the generated classes of every schema unit against hand-kept tables, so that a change in
// what is generated shows up as a changed number or name. The first test sorts each class of a
// unit into one kind and compares the totals, the second ties element classes to their types, the
// third checks calls, versions and base classes, and the last finds the Client Alerts classes that
// no property refers to. The tests share only the constant tables, from which each unit's row is
// fetched through RowOf; a unit for which that gives null is skipped after the lookup.
struct Counts {
  const char* service;
  // The kinds partition the types: scalars, simple, enums and complex add up to this number, while
  // simpleWithAttributes is a part of simple and is not added again.
  int types, scalars, simple, simpleWithAttributes;
  int enums, enumValues;
  const char* enumKind;  // "open", "closed" or "" (no enumerations)
  // elementClasses is a part of complex, and attributes a part of properties. registrations is
  // registeredLists plus types, since every type must be registered but only some lists are.
  int complex, elementClasses, properties, attributes, registeredLists, registrations;
};

// Two sums hold in each row and help when editing one. For Shopping, 16 scalars + 4 simple + 27
// enums + 76 complex = 123 types, and 123 types + 23 lists = 146 registrations.
const Counts kCounts[] = {
    // service       types scalar simple (attr) enums values kind   complex (elem) props (attr) lists regs
    {"Shopping",      123, 16,    4,     3,     27,   594,   "open",   76,   16,    391,  4,     23,   146},
    {"Finding",        85, 15,    14,    5,     0,    0,     "",       56,   0,     234,  8,     16,   101},
    {"Best Match",     67, 14,    7,     4,     2,    5,     "closed", 44,   0,     149,  11,    10,   77},
    {"Merchandising",  50, 15,    8,     3,     0,    0,     "",       27,   0,     76,   3,     6,    56},
    {"Product",        52, 15,    3,     1,     3,    10,    "closed", 31,   1,     91,   1,     12,   64},
    {"Product Metadata", 50, 15,  3,     1,     2,    5,     "closed", 30,   6,     55,   1,     10,   60},
    {"Feedback",       33, 15,    4,     1,     0,    0,     "",       14,   0,     42,   1,     6,    39},
    {"Client Alerts",  95, 14,    1,     1,     19,   321,   "open",   61,   8,     380,  2,     7,    102},
    {"File Transfer",  28, 15,    4,     1,     0,    0,     "",       9,    0,     23,   1,     2,    30},
    {"Bulk Data Exchange", 76, 14, 7,    1,     5,    13,    "closed", 50,   0,     119,  1,     6,    82},
};

// The element classes: a call's global element over its named type, adding nothing.
struct Elements {
  const char* service;
  // Both names are written without the unit's prefix, which the test puts in front before looking
  // the classes up.
  std::vector<std::pair<const char*, const char*>> classes;  // element class, its type
};

// A unit without element classes still has a row, with an empty list. The length of each list must
// equal elementClasses in kCounts, so adding or removing an element class means changing both
// tables.
const Elements kElements[] = {
    {"Shopping",
     {{"FindProductsRequest", "FindProductsRequestType"}, {"FindProductsResponse", "FindProductsResponseType"},
      {"GetCategoryInfoRequest", "GetCategoryInfoRequestType"},
      {"GetCategoryInfoResponse", "GetCategoryInfoResponseType"}, {"GeteBayTimeRequest", "GeteBayTimeRequestType"},
      {"GeteBayTimeResponse", "GeteBayTimeResponseType"}, {"GetItemStatusRequest", "GetItemStatusRequestType"},
      {"GetItemStatusResponse", "GetItemStatusResponseType"},
      {"GetMultipleItemsRequest", "GetMultipleItemsRequestType"},
      {"GetMultipleItemsResponse", "GetMultipleItemsResponseType"},
      {"GetShippingCostsRequest", "GetShippingCostsRequestType"},
      {"GetShippingCostsResponse", "GetShippingCostsResponseType"},
      {"GetSingleItemRequest", "GetSingleItemRequestType"}, {"GetSingleItemResponse", "GetSingleItemResponseType"},
      {"GetUserProfileRequest", "GetUserProfileRequestType"},
      {"GetUserProfileResponse", "GetUserProfileResponseType"}}},
    {"Finding", {}},
    {"Best Match", {}},
    {"Merchandising", {}},
    // The answer's type keeps the schema's misspelling; its element does not.
    {"Product", {{"getProductCompatibilitiesResponse", "GetProductCompatiblitiesResponse"}}},
    {"Product Metadata",
     {{"getCompatibilitySearchDataVersionRequest", "GetProductSearchDataVersionRequest"},
      {"getCompatibilitySearchDataVersionResponse", "GetProductSearchDataVersionResponse"},
      {"getCompatibilitySearchNamesResponse", "GetProductSearchNamesResponse"},
      {"getCompatibilitySearchValuesBulkRequest", "GetProductSearchValuesBulkRequest"},
      {"getCompatibilitySearchValuesRequest", "GetProductSearchValuesRequest"},
      {"getCompatibilitySearchValuesResponse", "GetProductSearchValuesResponse"}}},
    {"Feedback", {}},
    {"Client Alerts",
     {{"GetPublicAlertsRequest", "GetPublicAlertsRequestType"}, {"GetPublicAlertsResponse", "GetPublicAlertsResponseType"},
      {"GetUserAlertsRequest", "GetUserAlertsRequestType"}, {"GetUserAlertsResponse", "GetUserAlertsResponseType"},
      {"LoginRequest", "LoginRequestType"}, {"LoginResponse", "LoginResponseType"},
      {"LogoutRequest", "LogoutRequestType"}, {"LogoutResponse", "LogoutResponseType"}}},
    {"File Transfer", {}},
    {"Bulk Data Exchange", {}},
};

// Tells whether a class is one of the unit's own numbered types; null is allowed and gives false,
// so a parent pointer can be passed as it is. The underscore closing a prefix matters: TeBayPM_
// names do not start with TeBayP_, which keeps Product and Product Metadata apart.
bool InUnit(const ClassInfo* c, const SchemaUnit& u) {
  return c && std::string_view(c->name).starts_with(u.prefix) && c->rttiId != kNoRTTIID;
}

// Creates an object of each type because the enumeration values and the attributes are asked of an
// instance, while the kind and the property count come from the class's ClassInfo.
TEST_F(SchemaUnitsTest, EachUnitHoldsItsKindsOfTypes) {
  for (const SchemaUnit& u : SchemaUnits()) {
    SCOPED_TRACE(u.service);
    const Counts* want = RowOf(kCounts, u, "kCounts");
    if (!want) continue;
    int scalars = 0, simple = 0, simpleWithAttributes = 0, enums = 0, values = 0, complex = 0;
    int properties = 0, attributes = 0;
    // Collects the distinct answers of the unit's enumerations, so its size tells them apart:
    // none, all alike, or both kinds present.
    std::set<bool> open;
    for (const ClassInfo* c : u.types) {
      auto obj = New(c->name);
      // Enumerations are taken out first, so one that also has kClassValue is not counted again as
      // a scalar or simple type. Of the remaining value classes, one whose parent lies outside the
      // unit is a scalar and one derived from another class of the unit is simple.
      if (c->Has(kClassEnum)) {
        auto* e = As<TXWSDLEnum>(obj.get());
        ++enums;
        values += e->EnumCount();
        open.insert(e->IsCustomValueAllowed());
      } else if (c->Has(kClassValue) && !InUnit(c->parent, u)) {
        ++scalars;
      } else if (c->Has(kClassValue)) {
        ++simple;
        // The comparison adds 1 or 0: a simple type counts once however many attributes it has.
        simpleWithAttributes += !obj->AttributeList().empty();
      } else {
        ++complex;
      }
      // propCount covers what the class itself declares, so an inherited property is counted once,
      // at the class that declares it, and element classes contribute nothing.
      properties += c->propCount;
      for (uint16_t k = 0; k < c->propCount; ++k) attributes += obj->PropertyIsAttribute(c->props[k].name);
    }
    int registered = 0;
    // Comparing the pointer, not just finding a name, makes sure that the registry holds this very
    // class. A list that is not registered only lowers the sum; it is no failure by itself.
    for (const ClassInfo* l : u.lists) registered += ClassRegistry::Find(l->name) == l;
    int registeredTypes = 0;
    for (const ClassInfo* c : u.types) registeredTypes += ClassRegistry::Find(c->name) == c;

    EXPECT_EQ(static_cast<int>(u.types.size()), want->types);
    EXPECT_EQ(scalars, want->scalars);
    EXPECT_EQ(simple, want->simple);
    EXPECT_EQ(simpleWithAttributes, want->simpleWithAttributes);
    EXPECT_EQ(enums, want->enums);
    EXPECT_EQ(values, want->enumValues);
    // An empty set gives "", {true} gives "open" and {false} gives "closed". Both values give
    // "mixed", which no row contains, so a unit whose enumerations disagree fails here.
    const std::string kind = open.empty() ? "" : open.size() > 1 ? "mixed" : *open.begin() ? "open" : "closed";
    EXPECT_EQ(kind, want->enumKind);
    EXPECT_EQ(complex, want->complex);
    EXPECT_EQ(properties, want->properties);
    EXPECT_EQ(attributes, want->attributes);
    // Every type has its list; the registry holds every type and the lists some property uses.
    EXPECT_EQ(u.lists.size(), u.types.size());
    // Compared with the number of types itself, so a single unregistered type fails the test.
    EXPECT_EQ(registeredTypes, want->types);
    EXPECT_EQ(registered, want->registeredLists);
    EXPECT_EQ(registeredTypes + registered, want->registrations);
  }
}

// An element class must stand directly on its named type, declare no property and yield the same
// collected properties as that type.
TEST_F(SchemaUnitsTest, ElementClassesAddNothingToTheirTypes) {
  for (const SchemaUnit& u : SchemaUnits()) {
    SCOPED_TRACE(u.service);
    const Counts* counts = RowOf(kCounts, u, "kCounts");
    const Elements* row = RowOf(kElements, u, "kElements");
    if (!counts || !row) continue;
    EXPECT_EQ(static_cast<int>(row->classes.size()), counts->elementClasses);
    for (const auto& [element, type] : row->classes) {
      const ClassInfo& e = Cls(std::string(u.prefix) + element);
      // Compares addresses, so the type must be the immediate parent; one further up the chain
      // would not do.
      EXPECT_EQ(e.parent, &Cls(std::string(u.prefix) + type)) << element;
      EXPECT_EQ(e.propCount, 0) << element;
      EXPECT_EQ(CollectObjectProps(e), CollectObjectProps(*e.parent)) << element;
    }
  }
}

// Works from the calls each unit lists: derives the operation from the request class's name,
// predicts the response's name from it, and then checks the base classes. The checks after the
// loop pin down spellings and chains of single services that the general comparison, which ignores
// letter case, lets through.
TEST_F(SchemaUnitsTest, CallsNameTheirRootsAndTheUnitItsVersion) {
  struct Row {
    const char* service;
    const char* version;
    std::set<std::string> calls;  // as the components' views are named
    const char* requestBase;      // every request root derives from it
    const char* responseBase;     // and every response root from this
    // Client Alerts sets this to "Type", so its Login call is expected to have LoginRequestType
    // and LoginResponseType as roots.
    const char* rootSuffix = "";  // after "Request" and "Response" in the roots' names
    // Keyed by the call's name in its exact letter case. The value is the whole response name
    // without the unit's prefix; neither "Response" nor rootSuffix is added to it.
    std::map<std::string, std::string> sharedResponses = {};  // calls whose answer is named otherwise
  };
  const Row rows[] = {
      {"Shopping", "1293",
       {"FindProducts", "GetCategoryInfo", "GeteBayTime", "GetItemStatus", "GetMultipleItems", "GetShippingCosts",
        "GetSingleItem", "GetUserProfile"},
       "AbstractRequestType", "AbstractResponseType"},
      {"Finding", "1.13.0",
       {"findCompletedItems", "findItemsAdvanced", "findItemsByCategory", "findItemsByKeywords", "findItemsByProduct",
        "findItemsIneBayStores", "getHistograms", "getSearchKeywordsRecommendation", "getVersion"},
       "BaseServiceRequest", "BaseServiceResponse"},
      {"Best Match", "1.7.0",
       {"findBestMatchItemDetailsAcrossStores", "findBestMatchItemDetailsAdvanced",
        "findBestMatchItemDetailsByCategory", "findBestMatchItemDetailsByKeywords", "findBestMatchItemDetailsByProduct",
        "findBestMatchItemDetailsBySeller", "getBestMatchItemDetails", "getVersion"},
       "BaseServiceRequest", "BaseServiceResponse"},
      {"Merchandising", "1.5.0",
       {"getDeals", "getMostWatchedItems", "getRelatedCategoryItems", "getSimilarItems", "getTopSellingProducts",
        "getVersion"},
       "BaseServiceRequest", "BaseServiceResponse"},
      {"Product", "1.4.0",
       {"findCompatibilitiesBySpecification", "findProducts", "getProductCompatibilities", "getProductDetails"},
       "BaseServiceRequest", "BaseServiceResponse"},
      {"Product Metadata", "1.3.0",
       {"getCompatibilitySearchDataVersion", "getCompatibilitySearchNames", "getCompatibilitySearchValues",
        "getCompatibilitySearchValuesBulk"},
       "BaseServiceRequest", "BaseServiceResponse"},
      {"Feedback", "1.2.2",
       {"createDSRSummaryByCategory", "createDSRSummaryByPeriod", "createDSRSummaryByShippingDetail",
        "createDSRSummaryByTransaction", "getDSRSummary"},
       "BaseServiceRequest", "BaseServiceResponse", "",
       {{"createDSRSummaryByCategory", "CreateDSRSummaryResponse"},
        {"createDSRSummaryByPeriod", "CreateDSRSummaryResponse"},
        {"createDSRSummaryByShippingDetail", "CreateDSRSummaryResponse"},
        {"createDSRSummaryByTransaction", "CreateDSRSummaryResponse"}}},
      // The views take the request and response types, not their elements.
      {"Client Alerts", "963", {"GetPublicAlerts", "GetUserAlerts", "Login", "Logout"}, "AbstractRequestType",
       "AbstractResponseType", "Type"},
      {"File Transfer", "1.1.0", {"downloadFile", "uploadFile"}, "BaseServiceRequest", "BaseServiceResponse"},
      {"Bulk Data Exchange", "1.5.0",
       {"abortJob", "abortRecurringJobExecution", "activateRecurringJob", "createRecurringJob", "createUploadJob",
        "deleteRecurringJob", "getJobs", "getJobStatus", "getRecurringJobExecutionHistory",
        "getRecurringJobExecutionStatus", "getRecurringJobs", "startDownloadJob", "startUploadJob",
        "suspendRecurringJob"},
       "BaseServiceRequest", "BaseServiceResponse"},
  };
  for (const SchemaUnit& u : SchemaUnits()) {
    SCOPED_TRACE(u.service);
    const Row* want = RowOf(rows, u, "rows");
    if (!want) continue;
    // Compares the text; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(u.version, want->version);
    std::set<std::string> names;
    for (const Call& c : u.calls) {
      names.insert(c.name);
      // The request class's name between the prefix and "Request" is the operation, in the
      // service's letter case.
      const std::string suffix = std::string("Request") + want->rootSuffix;
      std::string stem(std::string_view(c.request->name).substr(u.prefix.size()));
      // Must come before the resize, whose subtraction would wrap around for a name shorter than
      // the suffix. As an ASSERT it ends the whole test, so the units after this one are not
      // checked either.
      ASSERT_TRUE(stem.ends_with(suffix)) << c.request->name;
      // For Client Alerts, TeBayCA_LoginRequestType has become LoginRequestType above, and
      // dropping the 11 characters of "RequestType" leaves Login.
      stem.resize(stem.size() - suffix.size());
      // Letter case is ignored because roots and call names may differ in it:
      // GetCompatibilitySearchNamesRequest belongs to the call getCompatibilitySearchNames.
      EXPECT_TRUE(SameTextAscii(stem, c.name)) << c.name;
      std::string response(std::string_view(c.response->name).substr(u.prefix.size()));
      // The four createDSRSummaryBy... calls of Feedback share CreateDSRSummaryResponse and are
      // found here; for any other call the name is built from the stem, as findProducts gives
      // findProductsResponse.
      auto shared = want->sharedResponses.find(c.name);
      EXPECT_TRUE(SameTextAscii(response, shared != want->sharedResponses.end()
                                              ? shared->second
                                              : stem + "Response" + want->rootSuffix))
          << c.name;
      // Accepts the base at any depth, since some requests reach it through intermediate classes;
      // the exact steps are checked below where they matter.
      EXPECT_TRUE(c.request->InheritsFrom(&Cls(std::string(u.prefix) + want->requestBase))) << c.name;
      EXPECT_TRUE(c.response->InheritsFrom(&Cls(std::string(u.prefix) + want->responseBase))) << c.name;
    }
    // Comparing whole sets catches a missing call as well as an extra one, which the checks inside
    // the loop cannot see.
    EXPECT_EQ(names, want->calls);
  }
  // The roots as the schemas spell them: Shopping's calls use the element classes, and the five
  // Merchandising answers other than GetVersionResponse start with a small letter.
  for (const Call& c : UnitOf("Shopping").calls) {
    // The names are turned into strings so that text is compared: the parent of
    // TeBayS_FindProductsRequest must be TeBayS_FindProductsRequestType.
    EXPECT_EQ(std::string(c.request->parent->name), std::string(c.request->name) + "Type");
    EXPECT_EQ(std::string(c.response->parent->name), std::string(c.response->name) + "Type");
  }
  // "TeBayM_" is 7 characters long, so index 7 is the first letter of the root's own name. The
  // cast to unsigned char is needed because islower is undefined for negative values other than
  // EOF.
  std::set<std::string> smallLetter;
  for (const Call& c : UnitOf("Merchandising").calls)
    if (std::islower(static_cast<unsigned char>(c.response->name[7]))) smallLetter.insert(c.response->name);
  EXPECT_EQ(smallLetter, (std::set<std::string>{"TeBayM_getDealsResponse", "TeBayM_getMostWatchedItemsResponse",
                                                "TeBayM_getRelatedCategoryItemsResponse",
                                                "TeBayM_getSimilarItemsResponse",
                                                "TeBayM_getTopSellingProductsResponse"}));
  // Product and Feedback requests derive from the base request itself; Product Metadata's roots
  // stand on chains of bases, nearest first.
  for (const char* service : {"Product", "Feedback"})
    for (const Call& c : UnitOf(service).calls)
      EXPECT_EQ(c.request->parent, &Cls(std::string(UnitOf(service).prefix) + "BaseServiceRequest")) << c.name;
  // Each row gives a root and its ancestors without the TeBayPM_ prefix. The first letter of a
  // root is significant here, as the class is looked up by this exact name.
  const std::pair<const char*, std::vector<std::string>> chains[] = {
      {"getCompatibilitySearchDataVersionRequest", {"GetProductSearchDataVersionRequest", "BaseServiceRequest"}},
      {"getCompatibilitySearchDataVersionResponse", {"GetProductSearchDataVersionResponse", "BaseServiceResponse"}},
      {"GetCompatibilitySearchNamesRequest", {"BaseServiceRequest"}},
      {"getCompatibilitySearchNamesResponse", {"GetProductSearchNamesResponse", "BaseServiceResponse"}},
      {"getCompatibilitySearchValuesRequest",
       {"GetProductSearchValuesRequest", "GetProductSearchValuesBaseRequest", "BaseServiceRequest"}},
      {"getCompatibilitySearchValuesResponse", {"GetProductSearchValuesResponse", "BaseServiceResponse"}},
      {"getCompatibilitySearchValuesBulkRequest",
       {"GetProductSearchValuesBulkRequest", "GetProductSearchValuesBaseRequest", "BaseServiceRequest"}},
      {"GetCompatibilitySearchValuesBulkResponse", {"GetProductSearchValuesResponse", "BaseServiceResponse"}},
  };
  for (const auto& [cls, bases] : chains) {
    std::vector<std::string> found;
    // Walks upwards from the parent and stops before TXWSDLClass, which is therefore not in the
    // lists; this relies on every root named above descending from it. The substr(8) below cuts
    // off "TeBayPM_".
    for (const ClassInfo* p = Cls(std::string("TeBayPM_") + cls).parent; p != &TXWSDLClass::kClassInfo; p = p->parent)
      found.emplace_back(std::string_view(p->name).substr(8));
    // Vectors compare in order, so a base that is inserted, dropped or moved in the chain fails.
    EXPECT_EQ(found, bases) << cls;
  }
}

// Client Alerts declares classes that no property uses; they are numbered and registered like
// every other class.
TEST_F(SchemaUnitsTest, SomeClientAlertsClassesAreTheTypeOfNoProperty) {
  const SchemaUnit& u = UnitOf("Client Alerts");
  // Holds the classes that properties refer to, gathered over the entire unit before any class is
  // judged, because a class may be used by one that comes later in the list.
  std::set<const ClassInfo*> used;
  for (const ClassInfo* c : u.types)
    for (uint16_t k = 0; k < c->propCount; ++k) {
      const ClassInfo* t = c->props[k].type;
      // A property holding a list has the array class as its type; the class of its elements is
      // what counts as used, so it is looked up by name.
      used.insert(t->Has(kClassArray) ? &Cls(t->elementClass) : t);
    }
  std::set<std::string> unused;
  for (const ClassInfo* c : u.types) {
    // The call roots, their elements and their two bases are the roots of documents.
    if (used.count(c) || c->InheritsFrom(&Cls("TeBayCA_AbstractRequestType")) ||
        c->InheritsFrom(&Cls("TeBayCA_AbstractResponseType")))
      continue;
    // Being unused must not keep a class out of the registry.
    EXPECT_EQ(ClassRegistry::Find(c->name), c);
    // Cuts off the 8 characters of "TeBayCA_", so the expected names below are without prefix.
    unused.insert(std::string(c->name).substr(8));
  }
  // Serving as a base does not count as use: double is listed although AmountType derives from it.
  // If a property starts to use one of these classes, its name has to leave this set.
  EXPECT_EQ(unused, (std::set<std::string>{"CustomEventType", "ClientAlertsMemberMessageType",
                                           "ItemAddedToBidGroupEventType", "ItemRemovedFromBidGroupEventType",
                                           "SimpleUserType", "SortOrderCodeType", "decimal", "long", "time", "date",
                                           "duration", "base64Binary", "double"}));
  EXPECT_EQ(Cls("TeBayCA_AmountType").parent, &Cls("TeBayCA_double"));  // double: a base only
}

}  // namespace
}  // namespace orvo::schema_units
