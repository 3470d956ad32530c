// The generated Product Metadata schema unit: counts, ids and registration, the call elements and
// their bases, its closed enumerations, the schema's spellings and element order on the wire.
#include "apis/productmeta/eBayProductMetaAPI.h"
#include "tests/apis/schema_unit_rows.h"

namespace orvo {
namespace {

using namespace schema_rows;

// Brackets each test with one load and one unload of the unit, so a test body starts with a single
// load outstanding. CheckInitialisationIsCounted depends on that: it loads once more, unloads
// twice to reach zero, then loads again, which leaves exactly one load for TearDown to balance.
// Checks through ClassRegistry need the load to have run first.
class ProductMetaSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { eBayProductMetaAPI_Initialize(); }
  void TearDown() override { eBayProductMetaAPI_Finalize(); }
};

// The figures overlap and must be changed together. Scalars 15, simple 3, enumerations 2 and
// complex 30 add up to the 50 types; simpleWithAttributes and elementClasses are subsets of simple
// and complex, not further types. The 50 types and 10 registered lists give the 60 registrations.
// Each type takes two ids, its own and its list's, so the block runs from 7000 to 7099.
const UnitCounts kProductMeta = {.prefix = "TeBayPM_", .base = 7000, .types = 50, .scalars = 15, .simple = 3,
                                 .simpleWithAttributes = 1, .enumerations = 2, .enumerationValues = 5,
                                 .enumerationsOpen = false, .complex = 30, .elementClasses = 6, .properties = 55,
                                 .attributeProperties = 1, .registeredLists = 10, .registrations = 60};

// One row for each type in the macro's list, with its list class whether or not that list is
// registered, so CheckBlock can see ids the registry would not reveal. Row order is free here,
// because the ids are sorted before they are compared.
const std::vector<TypeAndList> kDeclared = {ORVO_EBAYPRODUCTMETAAPI_LISTS(ORVO_TYPE_AND_LIST)};

// Checked at compile time, since enumerators are absent from the registry and no runtime lookup
// could find them. The semicolon belongs to the macro body because the list macro is expanded with
// nothing between its entries.
#define ORVO_CHECK_ENUMERATOR(T) static_assert(std::is_same_v<T##_Enumerator, TXWSDLArray_EnumeratorOf<T>>);
ORVO_EBAYPRODUCTMETAAPI_LISTS(ORVO_CHECK_ENUMERATOR)
#undef ORVO_CHECK_ENUMERATOR

TEST_F(ProductMetaSchemaTest, UnitHasItsCountsIdBlockAndRegistrationOrder) {
  CheckCounts(kProductMeta);
  // Covers all 100 ids, those of unregistered lists included; the registry-based checks around it
  // see only the 60 registered classes.
  CheckBlock(kProductMeta, kDeclared);
  // Types must come first, at ids rising by two: the fiftieth, VersionDetails, is 7000 + 2 * 49 =
  // 7098. The ten lists follow in exactly the order given, so moving a name in this array fails
  // the test even when the set is unchanged.
  CheckRegistration(kProductMeta, "VersionDetails",
                    {"string_Array", "token_Array", "ErrorParameter_Array", "ErrorData_Array", "Properties_Array",
                     "PropertyValue_Array", "SortOrder_Array", "Property_Array", "PropertyNameValue_Array",
                     "Value_Array"},
                    kDeclared);
  CheckInitialisationIsCounted(kProductMeta, eBayProductMetaAPI_Initialize, eBayProductMetaAPI_Finalize);
  EXPECT_STREQ(eBayProductMetaAPI_SchemaVersion, "1.3.0");
}

TEST_F(ProductMetaSchemaTest, ClassesHaveTheirNamesAndIds) {
  // A sample of fixed ids, with types on even numbers and each list one above its type. Because
  // the ids are literals, a class inserted in the middle of the block shows up here as a shift of
  // those after it.
  const struct {
    const ClassInfo* cls;
    const char* name;
    uint16_t id;
  } cases[] = {
      {&TeBayPM_string::kClassInfo, "TeBayPM_string", 7000},
      {&TeBayPM_string_Array::kClassInfo, "TeBayPM_string_Array", 7001},
      {&TeBayPM_ErrorSeverity::kClassInfo, "TeBayPM_ErrorSeverity", 7044},
      // Each base stands before what derives from it, although the names sort the other way.
      {&TeBayPM_GetProductSearchDataVersionRequest::kClassInfo, "TeBayPM_GetProductSearchDataVersionRequest", 7046},
      {&TeBayPM_getCompatibilitySearchDataVersionRequest::kClassInfo,
       "TeBayPM_getCompatibilitySearchDataVersionRequest", 7048},
      {&TeBayPM_GetProductSearchValuesBaseRequest::kClassInfo, "TeBayPM_GetProductSearchValuesBaseRequest", 7060},
      {&TeBayPM_GetProductSearchValuesBulkRequest::kClassInfo, "TeBayPM_GetProductSearchValuesBulkRequest", 7062},
      {&TeBayPM_getCompatibilitySearchValuesBulkRequest::kClassInfo,
       "TeBayPM_getCompatibilitySearchValuesBulkRequest", 7064},
      {&TeBayPM_GetCompatibilitySearchValuesBulkResponse::kClassInfo,
       "TeBayPM_GetCompatibilitySearchValuesBulkResponse", 7068},
      {&TeBayPM_VersionDetails::kClassInfo, "TeBayPM_VersionDetails", 7098},
      {&TeBayPM_VersionDetails_Array::kClassInfo, "TeBayPM_VersionDetails_Array", 7099},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.cls->name, c.name);
    EXPECT_EQ(c.cls->rttiId, c.id) << c.name;
  }
}

TEST_F(ProductMetaSchemaTest, UnregisteredListsAreNotFoundButStillMakeTheirItems) {
  EXPECT_EQ(ClassRegistry::Find("TeBayPM_double_Array"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TeBayPM_Properties_Array"), &TeBayPM_Properties_Array::kClassInfo);
  EXPECT_EQ(ClassRegistry::Find("TeBayPM_Property_Enumerator"), nullptr);
  // This list class is not among the ten registered ones, yet it must still create items of its
  // own element type. Only lookup of the list by name is lost, not its use.
  auto versions = TeBayPM_VersionDetails_Array::Make();
  EXPECT_EQ(versions->New()->ClassType().name, std::string_view("TeBayPM_VersionDetails"));
  EXPECT_EQ(TeBayPM_Property_Array::Make()->GetElementClassName(), "TeBayPM_Property");
}

TEST_F(ProductMetaSchemaTest, CallsNameTheirRootsAndTheRootsTheirBases) {
  // Classes are compared by ClassInfo address, so the mixed capitals matter: the names call pairs
  // a "Get" request with a "get" response, and the bulk call does the reverse. The table's length
  // is checked before its rows, so an added call fails as well.
  CheckCalls(eBayProductMetaAPI_Calls,
             {{"getCompatibilitySearchDataVersion", &TeBayPM_getCompatibilitySearchDataVersionRequest::kClassInfo,
               &TeBayPM_getCompatibilitySearchDataVersionResponse::kClassInfo},
              {"getCompatibilitySearchNames", &TeBayPM_GetCompatibilitySearchNamesRequest::kClassInfo,
               &TeBayPM_getCompatibilitySearchNamesResponse::kClassInfo},
              {"getCompatibilitySearchValues", &TeBayPM_getCompatibilitySearchValuesRequest::kClassInfo,
               &TeBayPM_getCompatibilitySearchValuesResponse::kClassInfo},
              {"getCompatibilitySearchValuesBulk", &TeBayPM_getCompatibilitySearchValuesBulkRequest::kClassInfo,
               &TeBayPM_GetCompatibilitySearchValuesBulkResponse::kClassInfo}});
  // The bulk request has its own bulk base, but the bulk response derives from the same
  // GetProductSearchValuesResponse as the plain one.
  const struct {
    const ClassInfo* cls;
    std::vector<const ClassInfo*> bases;  // nearest first
  } chains[] = {
      {&TeBayPM_getCompatibilitySearchDataVersionRequest::kClassInfo,
       {&TeBayPM_GetProductSearchDataVersionRequest::kClassInfo, &TeBayPM_BaseServiceRequest::kClassInfo}},
      {&TeBayPM_getCompatibilitySearchDataVersionResponse::kClassInfo,
       {&TeBayPM_GetProductSearchDataVersionResponse::kClassInfo, &TeBayPM_BaseServiceResponse::kClassInfo}},
      {&TeBayPM_GetCompatibilitySearchNamesRequest::kClassInfo, {&TeBayPM_BaseServiceRequest::kClassInfo}},
      {&TeBayPM_getCompatibilitySearchNamesResponse::kClassInfo,
       {&TeBayPM_GetProductSearchNamesResponse::kClassInfo, &TeBayPM_BaseServiceResponse::kClassInfo}},
      {&TeBayPM_getCompatibilitySearchValuesRequest::kClassInfo,
       {&TeBayPM_GetProductSearchValuesRequest::kClassInfo, &TeBayPM_GetProductSearchValuesBaseRequest::kClassInfo,
        &TeBayPM_BaseServiceRequest::kClassInfo}},
      {&TeBayPM_getCompatibilitySearchValuesResponse::kClassInfo,
       {&TeBayPM_GetProductSearchValuesResponse::kClassInfo, &TeBayPM_BaseServiceResponse::kClassInfo}},
      {&TeBayPM_getCompatibilitySearchValuesBulkRequest::kClassInfo,
       {&TeBayPM_GetProductSearchValuesBulkRequest::kClassInfo,
        &TeBayPM_GetProductSearchValuesBaseRequest::kClassInfo, &TeBayPM_BaseServiceRequest::kClassInfo}},
      {&TeBayPM_GetCompatibilitySearchValuesBulkResponse::kClassInfo,
       {&TeBayPM_GetProductSearchValuesResponse::kClassInfo, &TeBayPM_BaseServiceResponse::kClassInfo}},
  };
  for (const auto& c : chains) {
    std::vector<const ClassInfo*> bases;
    // Collects ancestors from the nearest outwards and stops at TXWSDLClass, which is left out of
    // the expected rows. The bulk values request therefore yields three entries, ending with
    // BaseServiceRequest.
    for (const ClassInfo* p = c.cls->parent; p != &TXWSDLClass::kClassInfo; p = p->parent) bases.push_back(p);
    EXPECT_EQ(bases, c.bases) << c.cls->name;
  }
}

TEST_F(ProductMetaSchemaTest, EnumerationsAcceptOnlyTheirValues) {
  // The refused texts differ from listed ones by case or by a trailing space, which shows that
  // matching is exact, with no trimming or case folding.
  CheckClosedEnumeration(TeBayPM_ErrorCategory::kClassInfo, {"System", "Application", "Request"},
                         {"system", "Fatal", "Request "});
  CheckClosedEnumeration(TeBayPM_ErrorSeverity::kClassInfo, {"Error", "Warning"}, {"warning", "Fatal"});
  auto category = TeBayPM_ErrorCategory::Make();
  // Asking an unset enumeration about a value raises instead of answering false, so callers must
  // know it is set before using the is_ methods.
  EXPECT_EQ(Raised([&] { category->is_System(); }), "TeBayPM_ErrorCategory is Null");
  category->set_Request();
  EXPECT_TRUE(category->is_Request());
  EXPECT_FALSE(category->is_System());
  // The name table counts from zero in schema order: Error is 0, Warning is 1.
  EXPECT_EQ(TeBayPM_ErrorSeverity_Enum[1], std::string_view("Warning"));
}

TEST_F(ProductMetaSchemaTest, NamesAndListsAreTheSchemas) {
  // These calls sit inside decltype and are never run; only the return types count. The same
  // element name is a single string in the plain request, a list of strings in the bulk one and a
  // list of Property objects in Properties, and dataset likewise varies between one token and a
  // list.
  static_assert(std::is_same_v<decltype(TeBayPM_getCompatibilitySearchValuesRequest::Make()->propertyName()),
                               TeBayPM_string*>);
  static_assert(std::is_same_v<decltype(TeBayPM_getCompatibilitySearchValuesBulkRequest::Make()->propertyName()),
                               TeBayPM_string_Array*>);
  static_assert(std::is_same_v<decltype(TeBayPM_Properties::Make()->propertyName()), TeBayPM_Property_Array*>);
  static_assert(std::is_same_v<decltype(TeBayPM_Properties::Make()->dataset()), TeBayPM_token*>);
  static_assert(std::is_same_v<decltype(TeBayPM_GetCompatibilitySearchNamesRequest::Make()->dataset()),
                               TeBayPM_token_Array*>);
  auto bulk = TeBayPM_GetCompatibilitySearchValuesBulkResponse::Make();
  // Set before ack but expected after it in the text, so output follows the schema's order, not
  // the order of assignment. The spelling "medataDetails" is what goes on the wire and must not be
  // corrected.
  bulk->medataDetails()->SetValue("m");
  bulk->ack()->SetValue("Success");
  const std::string text = Write(*bulk, "getCompatibilitySearchValuesBulkResponse");
  EXPECT_EQ(text, std::string(kDecl) +
                      "<getCompatibilitySearchValuesBulkResponse><ack>Success</ack><medataDetails>m</medataDetails>"
                      "</getCompatibilitySearchValuesBulkResponse>");
  EXPECT_EQ(Read<TeBayPM_GetCompatibilitySearchValuesBulkResponse>(text)->medataDetails()->Value(), "m");

  auto parameter = TeBayPM_ErrorParameter::Make();
  parameter->SetValue("x");
  // The accessor's trailing underscore does not reach the XML: the property is written as the
  // attribute "name", while the object's own value becomes the element's text.
  parameter->name_()->SetValue("y");
  EXPECT_EQ(Write(*parameter, "parameter"), std::string(kDecl) + "<parameter name=\"y\">x</parameter>");
}

TEST_F(ProductMetaSchemaTest, BulkRequestWritesItsNamesAfterTheInheritedElements) {
  // Filled roughly back to front on purpose. The text must still begin with categoryId and end
  // with the class's own propertyName items, each written as a repeated element with no wrapper
  // around the list.
  auto req = TeBayPM_getCompatibilitySearchValuesBulkRequest::Make();
  req->propertyName()->New()->SetValue("Make");
  req->propertyName()->New()->SetValue("Model");
  req->sortOrder()->New()->order()->SetValue("Ascending");
  req->listFormatOnly()->SetValue(true);
  req->propertyFilter()->New()->propertyName()->SetValue("Year");
  req->categoryId()->SetValue("33559");
  EXPECT_EQ(Write(*req, "getCompatibilitySearchValuesBulkRequest"),
            std::string(kDecl) +
                "<getCompatibilitySearchValuesBulkRequest><categoryId>33559</categoryId>"
                "<propertyFilter><propertyName>Year</propertyName></propertyFilter>"
                "<listFormatOnly>true</listFormatOnly><sortOrder><order>Ascending</order></sortOrder>"
                "<propertyName>Make</propertyName><propertyName>Model</propertyName>"
                "</getCompatibilitySearchValuesBulkRequest>");
}

TEST_F(ProductMetaSchemaTest, PropertyNameValueTreesReadAndWriteAtAnyDepth) {
  // Three levels deep: Make holds two Model children, Accord and Civic, and only Accord has a Year
  // below it. The text has no whitespace between elements and keeps schema order, because it is
  // later compared whole with what is written back.
  const std::string text =
      std::string(kDecl) +
      "<getCompatibilitySearchValuesResponse><ack>Success</ack><propertyValuesTree>"
      "<propertyName>Make</propertyName><value><text><value>Honda</value></text></value>"
      "<childPropertyNameValue><propertyName>Model</propertyName><value><text><value>Accord</value></text></value>"
      "<childPropertyNameValue><propertyName>Year</propertyName><value><number><value>2006</value></number>"
      "</value></childPropertyNameValue></childPropertyNameValue>"
      "<childPropertyNameValue><propertyName>Model</propertyName><value><text><value>Civic</value></text></value>"
      "</childPropertyNameValue></propertyValuesTree><treeFormat>true</treeFormat>"
      "</getCompatibilitySearchValuesResponse>";
  auto answer = Read<TeBayPM_getCompatibilitySearchValuesResponse>(text);
  TeBayPM_PropertyNameValue* make = answer->propertyValuesTree();
  // An assertion that ends the test, so the Get(0) and Get(1) calls below never run on a shorter
  // list.
  ASSERT_EQ(make->childPropertyNameValue()->Count(), 2);
  TeBayPM_PropertyNameValue* accord = make->childPropertyNameValue()->Get(0);
  EXPECT_EQ(accord->value()->text()->value()->Value(), "Accord");
  ASSERT_EQ(accord->childPropertyNameValue()->Count(), 1);
  // The year sits under number instead of text, but its value is still compared as a string.
  EXPECT_EQ(accord->childPropertyNameValue()->Get(0)->value()->number()->value()->Value(), "2006");
  EXPECT_EQ(make->childPropertyNameValue()->Get(1)->value()->text()->value()->Value(), "Civic");
  // Writing the object back must reproduce the input exactly, which also covers elements not
  // inspected one by one above, such as treeFormat.
  EXPECT_EQ(Write(*answer, "getCompatibilitySearchValuesResponse"), text);
}

TEST_F(ProductMetaSchemaTest, AnUnlistedSeverityInAnAnswerStopsTheRead) {
  // Builds two answers that differ only in severity, so the failure with "Fatal" can be put down
  // to that value and not to the rest of the message.
  const auto answer = [](const char* severity) {
    return std::string("<getCompatibilitySearchNamesResponse><ack>Failure</ack><errorMessage><error>"
                       "<errorId>28</errorId><severity>") +
           severity + "</severity><category>Request</category></error></errorMessage>"
                      "</getCompatibilitySearchNamesResponse>";
  };
  // The closed enumeration makes the whole read throw; the unlisted value is not skipped or left
  // null.
  EXPECT_THROW(Read<TeBayPM_getCompatibilitySearchNamesResponse>(answer("Fatal")), Exception);
  auto ok = Read<TeBayPM_getCompatibilitySearchNamesResponse>(answer("Warning"));
  EXPECT_TRUE(ok->errorMessage()->error()->Get(0)->severity()->is_Warning());
  EXPECT_TRUE(ok->errorMessage()->error()->Get(0)->category()->is_Request());
}

}  // namespace
}  // namespace orvo
