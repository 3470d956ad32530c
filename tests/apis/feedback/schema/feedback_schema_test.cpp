// The generated Feedback schema unit: counts, ids and registration, the calls and their shared
// answer, plain texts where other units have enumerations, element order on the wire and a
// summary answer read and written back.
#include "apis/feedback/eBayFeedbackAPI.h"
#include "tests/apis/schema_unit_rows.h"

namespace orvo {
namespace {

using namespace schema_rows;

// Every test body runs between one initialise and one finalise call, so the unit's classes are
// registered by the time a test looks up a name or makes an object. A test that initialises once
// more by itself has to finalise once more too, or the unit stays initialised after TearDown.
class FeedbackSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { eBayFeedbackAPI_Initialize(); }
  void TearDown() override { eBayFeedbackAPI_Finalize(); }
};

// The numbers depend on one another: 15 scalars, 4 simple and 14 complex types make the 33 types,
// and these with the 6 registered lists make the 39 registrations. A type added to the schema
// therefore changes several fields here at once.
const UnitCounts kFeedback = {.prefix = "TeBayFE_", .base = 5500, .types = 33, .scalars = 15, .simple = 4,
                              .simpleWithAttributes = 1, .enumerations = 0, .enumerationValues = 0,
                              .enumerationsOpen = false, .complex = 14, .elementClasses = 0, .properties = 42,
                              .attributeProperties = 1, .registeredLists = 6, .registrations = 39};

// The unit's own list macro is expanded with a macro that turns an entry into a type and list
// pair, so this table follows the header without being edited by hand.
const std::vector<TypeAndList> kDeclared = {ORVO_EBAYFEEDBACKAPI_LISTS(ORVO_TYPE_AND_LIST)};

// Checked while compiling: for a listed type T, the name T_Enumerator must stand for exactly
// TXWSDLArray_EnumeratorOf<T>. An alias that points to another element type stops the build
// instead of failing a test.
#define ORVO_CHECK_ENUMERATOR(T) static_assert(std::is_same_v<T##_Enumerator, TXWSDLArray_EnumeratorOf<T>>);
ORVO_EBAYFEEDBACKAPI_LISTS(ORVO_CHECK_ENUMERATOR)
#undef ORVO_CHECK_ENUMERATOR

TEST_F(FeedbackSchemaTest, UnitHasItsCountsIdBlockAndRegistrationOrder) {
  CheckCounts(kFeedback);
  CheckBlock(kFeedback, kDeclared);
  // TransactionKey is the last type of the unit. The six names are the lists expected in the class
  // registry, matching registeredLists; lists outside them have an id but cannot be found by name.
  CheckRegistration(kFeedback, "TransactionKey",
                    {"string_Array", "token_Array", "TransactionKey_Array", "DSRSummary_Array",
                     "ErrorParameter_Array", "ErrorData_Array"},
                    kDeclared);
  // The two functions are handed over so that the helper can call them itself, on top of the
  // initialisation SetUp has already done.
  CheckInitialisationIsCounted(kFeedback, eBayFeedbackAPI_Initialize, eBayFeedbackAPI_Finalize);
  EXPECT_STREQ(eBayFeedbackAPI_SchemaVersion, "1.2.2");
}

TEST_F(FeedbackSchemaTest, ClassesHaveTheirNamesAndIds) {
  // Types stand at even distances from the base and their lists one above: string is 5500 and
  // string_Array 5501. The 33rd and last type, TransactionKey, is at 5500 + 2 * 32 = 5564, and its
  // list at 5565 closes the block. A type inserted in the middle moves the ids of those after it.
  const struct {
    const ClassInfo* cls;
    const char* name;
    uint16_t id;
  } cases[] = {
      {&TeBayFE_string::kClassInfo, "TeBayFE_string", 5500},
      {&TeBayFE_string_Array::kClassInfo, "TeBayFE_string_Array", 5501},
      {&TeBayFE_AckValue::kClassInfo, "TeBayFE_AckValue", 5530},
      // Letter case is ignored in the order: DateRange before DSRSummary.
      {&TeBayFE_DateRange::kClassInfo, "TeBayFE_DateRange", 5546},
      {&TeBayFE_DSRSummary::kClassInfo, "TeBayFE_DSRSummary", 5548},
      {&TeBayFE_ErrorCategory::kClassInfo, "TeBayFE_ErrorCategory", 5550},
      {&TeBayFE_ErrorSeverity::kClassInfo, "TeBayFE_ErrorSeverity", 5558},
      {&TeBayFE_TransactionKey::kClassInfo, "TeBayFE_TransactionKey", 5564},
      {&TeBayFE_TransactionKey_Array::kClassInfo, "TeBayFE_TransactionKey_Array", 5565},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.cls->name, c.name);
    EXPECT_EQ(c.cls->rttiId, c.id) << c.name;
  }
  // Find hands back the address of the class's own record, so pointers are compared. An
  // unregistered name gives null: double_Array is not among the six registered lists, and
  // enumerators are not registered either.
  EXPECT_EQ(ClassRegistry::Find("TeBayFE_TransactionKey_Array"), &TeBayFE_TransactionKey_Array::kClassInfo);
  EXPECT_EQ(ClassRegistry::Find("TeBayFE_double_Array"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TeBayFE_DSRSummary_Enumerator"), nullptr);
  // A list knows its element class while it is still empty; nothing has been added to this one.
  EXPECT_EQ(TeBayFE_DSRSummary_Array::Make()->GetElementClassName(), "TeBayFE_DSRSummary");
}

TEST_F(FeedbackSchemaTest, FourCreateCallsShareTheirAnswer) {
  // The four create calls must point to this one record, while getDSRSummary has an answer class
  // of its own. A row holds the call's name, its request and its response.
  const ClassInfo* created = &TeBayFE_CreateDSRSummaryResponse::kClassInfo;
  CheckCalls(eBayFeedbackAPI_Calls,
             {{"createDSRSummaryByCategory", &TeBayFE_CreateDSRSummaryByCategoryRequest::kClassInfo, created},
              {"createDSRSummaryByPeriod", &TeBayFE_CreateDSRSummaryByPeriodRequest::kClassInfo, created},
              {"createDSRSummaryByShippingDetail", &TeBayFE_CreateDSRSummaryByShippingDetailRequest::kClassInfo,
               created},
              {"createDSRSummaryByTransaction", &TeBayFE_CreateDSRSummaryByTransactionRequest::kClassInfo, created},
              {"getDSRSummary", &TeBayFE_GetDSRSummaryRequest::kClassInfo,
               &TeBayFE_GetDSRSummaryResponse::kClassInfo}});
  // The parent is the direct base, so a class put between a request and BaseServiceRequest would
  // fail here although it still derived from it.
  for (const auto& call : eBayFeedbackAPI_Calls) {
    EXPECT_EQ(call.request->parent, &TeBayFE_BaseServiceRequest::kClassInfo) << call.name;
    EXPECT_EQ(call.response->parent, &TeBayFE_BaseServiceResponse::kClassInfo) << call.name;
  }
}

// Acknowledgement, severity and category are plain texts: any code the service sends is kept.
TEST_F(FeedbackSchemaTest, SeverityAndCategoryTakeAnyText) {
  auto error = TeBayFE_ErrorData::Make();
  // The same two objects are overwritten in each pass. "warning" and "Warning" are both tried
  // because the text must come back letter for letter, with no folding of case and no matching
  // against a set of known codes.
  for (const char* text : {"warning", "Fatal", "Warning"}) {
    error->severity()->SetW3CValue(text);
    error->category()->SetW3CValue(text);
    EXPECT_EQ(error->severity()->Value(), text);
    EXPECT_EQ(error->category()->Value(), text);
  }
  EXPECT_FALSE(TeBayFE_ErrorSeverity::kClassInfo.Has(kClassEnum));
  // Reading a value that was never set raises an error that names the class, instead of giving an
  // empty text.
  EXPECT_EQ(Raised([&] { TeBayFE_AckValue::Make()->Value(); }), "TeBayFE_AckValue is Null");
}

TEST_F(FeedbackSchemaTest, ElementsAreWrittenInDeclarationOrder) {
  // The properties are set in the reverse of their written order, dateTo before dateFrom included,
  // so output that followed the order of assignment would not match the expected text.
  auto req = TeBayFE_CreateDSRSummaryByShippingDetailRequest::Make();
  req->shippingService()->New()->SetValue("USPSPriority");
  // Repeated elements are the exception: within one list the order of New counts, so US is written
  // before CA.
  req->shipToCountry()->New()->SetValue("US");
  req->shipToCountry()->New()->SetValue("CA");
  req->shippingCostType()->SetValue("Free");
  req->dateRangeEventType()->SetValue("ListingEndDate");
  req->dateRange()->dateTo()->SetW3CValue("2024-02-01T00:00:00.000Z");
  req->dateRange()->dateFrom()->SetW3CValue("2024-01-01T00:00:00.000Z");
  EXPECT_EQ(Write(*req, "createDSRSummaryByShippingDetailRequest"),
            std::string(kDecl) +
                "<createDSRSummaryByShippingDetailRequest><dateRange><dateFrom>2024-01-01T00:00:00.000Z</dateFrom>"
                "<dateTo>2024-02-01T00:00:00.000Z</dateTo></dateRange>"
                "<dateRangeEventType>ListingEndDate</dateRangeEventType><shippingCostType>Free</shippingCostType>"
                "<shipToCountry>US</shipToCountry><shipToCountry>CA</shipToCountry>"
                "<shippingService>USPSPriority</shippingService></createDSRSummaryByShippingDetailRequest>");

  // Here subdomain follows message (the catalogue units put it third).
  auto error = TeBayFE_ErrorData::Make();
  error->subdomain()->SetValue("Feedback");
  error->message()->SetValue("m");
  error->domain()->SetValue("Marketplace");
  error->errorId()->SetValue(5);
  // New adds the element to the list and returns a pointer to it, which is then filled in place;
  // nothing has to be added afterwards.
  TeBayFE_ErrorParameter* p = error->parameter()->New();
  p->SetValue("x");
  // This is the unit's one attribute property. It is written as name="y" inside the start tag,
  // without the underscore of the C++ name, while the element's own value x becomes its text.
  p->name_()->SetValue("y");
  const std::string text = Write(*error, "error");
  EXPECT_EQ(text, std::string(kDecl) +
                      "<error><errorId>5</errorId><domain>Marketplace</domain><message>m</message>"
                      "<subdomain>Feedback</subdomain><parameter name=\"y\">x</parameter></error>");
  // Reading back shows that the attribute and the text are told apart again and do not overwrite
  // each other.
  auto back = Read<TeBayFE_ErrorData>(text);
  EXPECT_EQ(back->parameter()->Get(0)->name_()->Value(), "y");
  EXPECT_EQ(back->parameter()->Get(0)->Value(), "x");
}

// A summary answer in the service's shape: three summaries in document order, and a severity
// that no other unit would accept.
TEST_F(FeedbackSchemaTest, SummaryAnswerReadsInDocumentOrderAndWritesBack) {
  // The five rating counts are base + 1 to base + 5, so base 10 gives 11, 12, 13, 14 and 15. With
  // bases 0, 10 and 20 no count occurs twice, and a value read into the wrong field or the wrong
  // summary shows up. The average comes in as text so that it stands in the answer exactly as
  // given.
  const auto summary = [](const char* type, const char* average, int total, int base) {
    std::string s = std::string("<DSRSummary><DSRType>") + type + "</DSRType><DSRAverage>" + average +
                    "</DSRAverage><totalRatingCount>" + std::to_string(total) + "</totalRatingCount>";
    for (int k = 1; k <= 5; ++k)
      s += "<rating" + std::to_string(k) + "Count>" + std::to_string(base + k) + "</rating" + std::to_string(k) +
           "Count>";
    return s + "</DSRSummary>";
  };
  const std::string answer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<getDSRSummaryResponse xmlns=\"http://www.ebay.com/marketplace/services\"><ack>Warning</ack>"
      "<errorMessage><error><errorId>3</errorId><domain>Marketplace</domain><severity>Fatal</severity>"
      "<category>Unknown</category><message>Partial data</message></error></errorMessage>"
      "<version>1.2.2</version><timestamp>2024-03-01T10:00:00.000Z</timestamp>" +
      summary("ItemAsDescribed", "4.8", 120, 0) + summary("Communication", "4.6", 110, 10) +
      summary("ShippingTime", "4.9", 100, 20) + "<totalTransactionCount>130</totalTransactionCount>"
      "</getDSRSummaryResponse>";
  auto r = Read<TeBayFE_GetDSRSummaryResponse>(answer);
  EXPECT_EQ(r->ack()->Value(), "Warning");
  EXPECT_EQ(r->errorMessage()->error()->Get(0)->severity()->Value(), "Fatal");
  EXPECT_EQ(r->totalTransactionCount()->Value(), 130);
  // This check ends the test on a wrong count, because the loop below fetches elements 0 to 2
  // without looking.
  ASSERT_EQ(r->DSRSummary()->Count(), 3);
  const struct {
    const char* type;
    double average;
    int total, base;
  } expected[] = {{"ItemAsDescribed", 4.8, 120, 0}, {"Communication", 4.6, 110, 10}, {"ShippingTime", 4.9, 100, 20}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TeBayFE_DSRSummary* s = r->DSRSummary()->Get(i);
    EXPECT_EQ(s->DSRType()->Value(), expected[i].type);
    EXPECT_DOUBLE_EQ(s->DSRAverage()->Value(), expected[i].average);
    EXPECT_EQ(s->totalRatingCount()->Value(), expected[i].total);
    // The five getters are gathered in an array so that they can be checked in a loop. The index
    // starts at 0 and the ratings at 1, hence k + 1: for the second summary, index 0 expects 10 +
    // 0 + 1 = 11.
    const TeBayFE_int* counts[] = {s->rating1Count(), s->rating2Count(), s->rating3Count(), s->rating4Count(),
                                   s->rating5Count()};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(counts[k]->Value(), expected[i].base + k + 1);
  }
  // The written text is compared with a second writing of itself after reading, not with the
  // answer, whose root carries an xmlns that Write leaves off in the order test above. Whatever
  // the first reading or writing lost would be missing both times, which is why the fields are
  // checked one by one before this.
  const std::string written = Write(*r, "getDSRSummaryResponse");
  auto again = Read<TeBayFE_GetDSRSummaryResponse>(written);
  EXPECT_EQ(Write(*again, "getDSRSummaryResponse"), written);
  // The average must keep its short form: 4.9 printed with 17 digits would come out as
  // 4.9000000000000004.
  EXPECT_NE(written.find("<DSRType>ShippingTime</DSRType><DSRAverage>4.9</DSRAverage>"), std::string::npos);
}

}  // namespace
}  // namespace orvo
