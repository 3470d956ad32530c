// The generated Product schema unit: counts, ids and registration, its closed enumerations, the
// schema's own spellings, element order on the wire and answers read into their classes.
#include "apis/product/eBayProductAPI.h"
#include "tests/apis/schema_unit_rows.h"

namespace orvo {
namespace {

using namespace schema_rows;

// Checks one generated schema unit: its table figures, its enumerations, and what its objects
// write and read as XML. The fixture loads the unit before each test and gives it back afterwards,
// so a test that calls Initialize or Finalize itself must leave the two balanced. Structure checks
// pass kProduct and kDeclared to shared Check helpers, while the other tests make objects, fill
// them through chained accessors and compare the written text or the values read back.
class ProductSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { eBayProductAPI_Initialize(); }
  void TearDown() override { eBayProductAPI_Finalize(); }
};

// The figures depend on each other: 15 scalars + 3 simple + 3 enumerations + 31 complex = 52
// types, and 52 types + 12 registered lists = 64 registrations. Change one and its sum has to
// follow. Designated initialisers must keep the order in which UnitCounts declares its members.
const UnitCounts kProduct = {.prefix = "TeBayP_", .base = 6500, .types = 52, .scalars = 15, .simple = 3,
                             .simpleWithAttributes = 1, .enumerations = 3, .enumerationValues = 10,
                             .enumerationsOpen = false, .complex = 31, .elementClasses = 1, .properties = 91,
                             .attributeProperties = 1, .registeredLists = 12, .registrations = 64};

// Built from the unit's own list table, so it also covers lists that are not registered.
const std::vector<TypeAndList> kDeclared = {ORVO_EBAYPRODUCTAPI_LISTS(ORVO_TYPE_AND_LIST)};

// A compile-time check for each type: its enumerator has to be the shared template's instance and
// not a class of its own. The macro is undefined again right after its use.
#define ORVO_CHECK_ENUMERATOR(T) static_assert(std::is_same_v<T##_Enumerator, TXWSDLArray_EnumeratorOf<T>>);
ORVO_EBAYPRODUCTAPI_LISTS(ORVO_CHECK_ENUMERATOR)
#undef ORVO_CHECK_ENUMERATOR

TEST_F(ProductSchemaTest, UnitHasItsCountsIdBlockAndRegistrationOrder) {
  CheckCounts(kProduct);
  CheckBlock(kProduct, kDeclared);
  // The list names go without the unit's prefix and in registration order. Value has the highest
  // type id, 6602 = 6500 + 2 * 51, and its list comes last here too.
  CheckRegistration(kProduct, "Value",
                    {"string_Array", "token_Array", "PropertyValue_Array", "CompatibilityDetails_Array",
                     "CompatibilitySort_Array", "ErrorParameter_Array", "ErrorData_Array", "ProductRequest_Array",
                     "ProductResponse_Array", "Product_Array", "ProductDetailsRequestType_Array", "Value_Array"},
                    kDeclared);
  // The two functions are passed and not called, so the helper decides when to run them. The
  // fixture's load is already open at this point.
  CheckInitialisationIsCounted(kProduct, eBayProductAPI_Initialize, eBayProductAPI_Finalize);
  EXPECT_STREQ(eBayProductAPI_SchemaVersion, "1.4.0");
}

TEST_F(ProductSchemaTest, ClassesHaveTheirNamesAndIds) {
  const struct {
    const ClassInfo* cls;
    const char* name;
    // Types have even ids and their lists the odd one after: 6500 and 6501 open the block, 6602
    // and 6603 close it.
    uint16_t id;
  } cases[] = {
      {&TeBayP_string::kClassInfo, "TeBayP_string", 6500},
      {&TeBayP_string_Array::kClassInfo, "TeBayP_string_Array", 6501},
      {&TeBayP_positiveInteger::kClassInfo, "TeBayP_positiveInteger", 6528},
      {&TeBayP_AckValue::kClassInfo, "TeBayP_AckValue", 6530},
      {&TeBayP_ErrorParameter::kClassInfo, "TeBayP_ErrorParameter", 6546},
      {&TeBayP_GetProductCompatiblitiesResponse::kClassInfo, "TeBayP_GetProductCompatiblitiesResponse", 6560},
      {&TeBayP_getProductCompatibilitiesResponse::kClassInfo, "TeBayP_getProductCompatibilitiesResponse", 6562},
      {&TeBayP_SortPriority::kClassInfo, "TeBayP_SortPriority", 6594},
      {&TeBayP_Value::kClassInfo, "TeBayP_Value", 6602},
      {&TeBayP_Value_Array::kClassInfo, "TeBayP_Value_Array", 6603},
  };
  for (const auto& c : cases) {
    // name is a C string, so the characters have to be compared and not the pointers.
    EXPECT_STREQ(c.cls->name, c.name);
    EXPECT_EQ(c.cls->rttiId, c.id) << c.name;
  }
  // The misspelt type and its element class are two classes, each found under its own name.
  EXPECT_EQ(ClassRegistry::Find("TeBayP_GetProductCompatiblitiesResponse"),
            &TeBayP_GetProductCompatiblitiesResponse::kClassInfo);
  // The name is asked for with a capital G and the class is declared with a small one, so the
  // look-up does not depend on the case of that letter. Only the spelling of "Compatibilities"
  // keeps it apart from the misspelt type above.
  EXPECT_EQ(ClassRegistry::Find("TeBayP_GetProductCompatibilitiesResponse"),
            &TeBayP_getProductCompatibilitiesResponse::kClassInfo);
  // The correctly spelt class derives from the misspelt one.
  EXPECT_EQ(TeBayP_getProductCompatibilitiesResponse::kClassInfo.parent,
            &TeBayP_GetProductCompatiblitiesResponse::kClassInfo);
  // Equal property collections mean that the derived class adds nothing, so either class reads and
  // writes the same elements.
  EXPECT_EQ(CollectObjectProps(TeBayP_getProductCompatibilitiesResponse::kClassInfo),
            CollectObjectProps(TeBayP_GetProductCompatiblitiesResponse::kClassInfo));
}

TEST_F(ProductSchemaTest, UnregisteredListsAreNotFoundButStillMakeTheirItems) {
  // TeBayP_double_Array is a class but not one of the registered lists, so a look-up by name
  // yields null.
  EXPECT_EQ(ClassRegistry::Find("TeBayP_double_Array"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TeBayP_Product_Enumerator"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TeBayP_Product_Array"), &TeBayP_Product_Array::kClassInfo);
  auto doubles = TeBayP_double_Array::Make();
  // Making an item needs the list's element class, not a registration of the list itself.
  EXPECT_EQ(doubles->New()->ClassType().name, std::string_view("TeBayP_double"));
  EXPECT_EQ(doubles->GetElementClassName(), "TeBayP_double");
}

TEST_F(ProductSchemaTest, CallsNameTheirRoots) {
  // Each row ties a call to its request and response class. getProductCompatibilities answers with
  // the class that has a small g, the element class, and not with the misspelt type it derives
  // from.
  CheckCalls(eBayProductAPI_Calls,
             {{"findCompatibilitiesBySpecification", &TeBayP_FindCompatibilitiesBySpecificationRequest::kClassInfo,
               &TeBayP_FindCompatibilitiesBySpecificationResponse::kClassInfo},
              {"findProducts", &TeBayP_FindProductsRequest::kClassInfo, &TeBayP_FindProductsResponse::kClassInfo},
              {"getProductCompatibilities", &TeBayP_GetProductCompatibilitiesRequest::kClassInfo,
               &TeBayP_getProductCompatibilitiesResponse::kClassInfo},
              {"getProductDetails", &TeBayP_GetProductDetailsRequest::kClassInfo,
               &TeBayP_GetProductDetailsResponse::kClassInfo}});
  for (const auto& call : eBayProductAPI_Calls) {
    // A request has to derive directly from the base, while a response may be further down:
    // getProductCompatibilitiesResponse has the misspelt type in between. That is why the next
    // check uses InheritsFrom.
    EXPECT_EQ(call.request->parent, &TeBayP_BaseServiceRequest::kClassInfo) << call.name;
    EXPECT_TRUE(call.response->InheritsFrom(&TeBayP_BaseServiceResponse::kClassInfo)) << call.name;
  }
// Repeats the base check on the C++ classes at compile time; the loop above only sees the parent
// pointers in the tables.
#define ORVO_CALL_VIEW(Name, Req, Resp) static_assert(std::is_base_of_v<TeBayP_BaseServiceRequest, Req>);
  ORVO_EBAYPRODUCTAPI_CALLS(ORVO_CALL_VIEW)
#undef ORVO_CALL_VIEW
}

// Closed enumerations: a text exactly in the table is stored, any other raises and leaves the
// value as it was.
TEST_F(ProductSchemaTest, EnumerationsAcceptOnlyTheirValues) {
  // The first list has to be accepted and the second refused. The refused texts differ in case,
  // are unknown or are empty.
  CheckClosedEnumeration(TeBayP_ErrorCategory::kClassInfo, {"System", "Application", "Request"},
                         {"system", "Fatal", ""});
  // The leading blank in " Warning" is not trimmed, so that text is refused as well.
  CheckClosedEnumeration(TeBayP_ErrorSeverity::kClassInfo, {"Error", "Warning"}, {"warning", "Fatal", " Warning"});
  // "Sort" shows that the beginning of a listed value is not enough.
  CheckClosedEnumeration(TeBayP_SortPriority::kClassInfo, {"Sort1", "Sort2", "Sort3", "Sort4", "Sort5"},
                         {"Sort6", "sort1", "Sort"});
  auto severity = TeBayP_ErrorSeverity::Make();
  // On a null value the question raises an error that names the class, where a plain false could
  // be taken for "some other severity".
  EXPECT_EQ(Raised([&] { severity->is_Error(); }), "TeBayP_ErrorSeverity is Null");
  severity->set_Warning();
  EXPECT_TRUE(severity->is_Warning());
  EXPECT_FALSE(severity->is_Error());
  auto sort = TeBayP_SortPriority::Make();
  sort->set_Sort3();
  EXPECT_EQ(sort->Value(), "Sort3");
  // The text table starts at 0, so index 4 is the fifth value.
  EXPECT_EQ(TeBayP_SortPriority_Enum[4], std::string_view("Sort5"));
  EXPECT_EQ(TeBayP_ErrorCategory_Enum[0], std::string_view("System"));
}

TEST_F(ProductSchemaTest, AnEnumerationOutlivesItsUnitAndKeepsItsTexts) {
  auto category = TeBayP_ErrorCategory::Make();
  category->set_Application();
  eBayProductAPI_Finalize();  // the fixture's load was the only one
  // The object still answers after the unit has been given back, so neither its value nor the
  // table of texts may depend on the registration.
  EXPECT_TRUE(category->is_Application());
  EXPECT_EQ(category->EnumValue(2), std::string_view("Request"));
  // Restores the load that TearDown gives back; without it there would be one Finalize too many.
  eBayProductAPI_Initialize();
}

TEST_F(ProductSchemaTest, TypeIsAChildElementAndNameOfAParameterAnAttribute) {
  auto product = TeBayP_Product::Make();
  // The table keeps the escaped name "_type", yet the element below is written as "type". The
  // underscore alone therefore says nothing about element or attribute, as _name of the error
  // parameter is an attribute.
  EXPECT_STREQ(TeBayP_Product::kProps[5].name, "_type");
  EXPECT_FALSE(product->PropertyIsAttribute("_type"));
  // Set before the identifier but written after it, because the output follows the property table.
  product->type_()->SetValue("Member");
  product->productIdentifier()->ePID()->SetValue("83414");
  const std::string text = Write(*product, "product");
  EXPECT_EQ(text, std::string(kDecl) +
                      "<product><productIdentifier><ePID>83414</ePID></productIdentifier><type>Member</type></product>");
  EXPECT_EQ(Read<TeBayP_Product>(text)->type_()->Value(), "Member");

  auto parameter = TeBayP_ErrorParameter::Make();
  // The attribute list uses the escaped name too, so a search for "name" would miss it.
  EXPECT_EQ(parameter->AttributeList(), std::vector<std::string>{"_name"});
  parameter->name_()->SetValue("y");
  EXPECT_TRUE(parameter->IsNull());  // an attribute alone leaves the value null
  parameter->SetValue("x");
  const std::string p = Write(*parameter, "parameter");
  EXPECT_EQ(p, std::string(kDecl) + "<parameter name=\"y\">x</parameter>");
  auto back = Read<TeBayP_ErrorParameter>(p);
  EXPECT_EQ(back->Value(), "x");
  EXPECT_EQ(back->name_()->Value(), "y");
}

// Each request writes its base's elements (none), then its own in declaration order, whatever
// order they were set in; the two spellings of the data set list are the schema's.
TEST_F(ProductSchemaTest, RequestsWriteTheirElementsInDeclarationOrder) {
  auto find = TeBayP_FindCompatibilitiesBySpecificationRequest::Make();
  // The request is filled from its last element to its first, so a writer that followed the order
  // of the calls would give the reverse text.
  find->sortOrder()->New()->sortPriority()->set_Sort1();
  find->paginationInput()->entriesPerPage()->SetValue(20);
  find->datasetPropertyName()->New()->SetValue("Make");
  // Two items of one list become two dataSet elements side by side in list order, with no element
  // around them.
  find->dataSet()->New()->SetValue("Searchable");
  find->dataSet()->New()->SetValue("DisplayableSearchResults");
  find->specification()->New()->propertyName()->SetValue("Rim Width");
  find->categoryId()->SetValue("170577");
  EXPECT_EQ(Write(*find, "findCompatibilitiesBySpecificationRequest"),
            std::string(kDecl) +
                "<findCompatibilitiesBySpecificationRequest><categoryId>170577</categoryId>"
                "<specification><propertyName>Rim Width</propertyName></specification>"
                "<dataSet>Searchable</dataSet><dataSet>DisplayableSearchResults</dataSet>"
                "<datasetPropertyName>Make</datasetPropertyName>"
                "<paginationInput><entriesPerPage>20</entriesPerPage></paginationInput>"
                "<sortOrder><sortPriority>Sort1</sortPriority></sortOrder>"
                "</findCompatibilitiesBySpecificationRequest>");

  auto get = TeBayP_GetProductCompatibilitiesRequest::Make();
  get->datasetPropertyName()->New()->SetValue("Year");
  // This request spells the element "dataset" where the one above has "dataSet". Element names
  // have to keep the spelling of their own class.
  get->dataset()->New()->SetValue("Searchable");
  // New adds an item to the list and returns it, so one chain builds filter, value and text down
  // to the string that is set. Children left unset on the way are not written.
  get->applicationPropertyFilter()->New()->value()->New()->text()->value()->SetValue("Honda");
  get->productIdentifier()->ePID()->SetValue("83414");
  EXPECT_EQ(Write(*get, "getProductCompatibilitiesRequest"),
            std::string(kDecl) +
                "<getProductCompatibilitiesRequest><productIdentifier><ePID>83414</ePID></productIdentifier>"
                "<applicationPropertyFilter><value><text><value>Honda</value></text></value>"
                "</applicationPropertyFilter><dataset>Searchable</dataset>"
                "<datasetPropertyName>Year</datasetPropertyName></getProductCompatibilitiesRequest>");
}

TEST_F(ProductSchemaTest, CompatibilityAnswersFillTheirOwnItemClasses) {
  // This answer declares a default namespace and the next one has none; both are read into their
  // properties.
  auto byProduct = Read<TeBayP_getProductCompatibilitiesResponse>(
      "<getProductCompatibilitiesResponse xmlns=\"http://www.ebay.com/marketplace/marketplacecatalog/v1/services\">"
      "<ack>Success</ack><paginationOutput><totalEntries>1</totalEntries></paginationOutput>"
      "<compatibilityDetails><productIdentifier><ePID>1</ePID></productIdentifier>"
      "<compatibilityCount>3</compatibilityCount></compatibilityDetails></getProductCompatibilitiesResponse>");
  // ASSERT stops the test on an empty list, before Get(0) is called on it.
  ASSERT_EQ(byProduct->compatibilityDetails()->Count(), 1);
  TeBayP_Product* p = byProduct->compatibilityDetails()->Get(0);
  // Both answers call the list compatibilityDetails, but its items are products here and
  // TeBayP_CompatibilityDetails in the second answer. The class of the created item shows which
  // one the reader chose.
  EXPECT_EQ(p->ClassType().name, std::string_view("TeBayP_Product"));
  EXPECT_EQ(p->productIdentifier()->ePID()->Value(), "1");
  EXPECT_EQ(byProduct->ack()->Value(), "Success");

  auto bySpec = Read<TeBayP_FindCompatibilitiesBySpecificationResponse>(
      "<findCompatibilitiesBySpecificationResponse><ack>Success</ack><compatibilityDetails>"
      "<compatibilityProperty><propertyName>Make</propertyName><value><text><value>Honda</value></text></value>"
      "</compatibilityProperty></compatibilityDetails></findCompatibilitiesBySpecificationResponse>");
  ASSERT_EQ(bySpec->compatibilityDetails()->Count(), 1);
  TeBayP_CompatibilityDetails* d = bySpec->compatibilityDetails()->Get(0);
  EXPECT_EQ(d->ClassType().name, std::string_view("TeBayP_CompatibilityDetails"));
  // Each Get(0) takes the only item of a nested list, down to the text of the first property
  // value.
  EXPECT_EQ(d->compatibilityProperty()->Get(0)->value()->Get(0)->text()->value()->Value(), "Honda");
}

// A severity, category or sort priority outside its table makes the whole answer unreadable:
// the value's refusal stops the reader.
TEST_F(ProductSchemaTest, AnUnlistedCodeInAnAnswerStopsTheRead) {
  // Each text has one unlisted code beside a listed one, so severity and category are shown to
  // stop the read on their own.
  for (const char* error : {"<severity>Fatal</severity><category>System</category>",
                            "<severity>Error</severity><category>Internal</category>"}) {
    // Starting with a std::string makes each + a string concatenation; two plain literals cannot
    // be added.
    const std::string text = std::string("<findProductsResponse><ack>Failure</ack><errorMessage><error>") +
                             "<errorId>28</errorId>" + error + "<message>m</message></error></errorMessage>"
                             "</findProductsResponse>";
    EXPECT_THROW(Read<TeBayP_FindProductsResponse>(text), Exception) << error;
  }
  // The sort priority is tried in a request, so the refusal is not tied to answers or to the error
  // list.
  EXPECT_THROW(Read<TeBayP_FindCompatibilitiesBySpecificationRequest>(
                   "<findCompatibilitiesBySpecificationRequest><sortOrder><sortPriority>Sort6</sortPriority>"
                   "</sortOrder></findCompatibilitiesBySpecificationRequest>"),
               Exception);
  // With listed codes the same answer reads.
  auto ok = Read<TeBayP_FindProductsResponse>(
      "<findProductsResponse><ack>Failure</ack><errorMessage><error><errorId>28</errorId>"
      "<severity>Error</severity><category>System</category></error></errorMessage></findProductsResponse>");
  // The control case: much the same structure reads once the codes are listed, so the throws above
  // come from the codes and not from the shape of the text.
  EXPECT_TRUE(ok->errorMessage()->error()->Get(0)->severity()->is_Error());
}

}  // namespace
}  // namespace orvo
