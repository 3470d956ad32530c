// The generated Bulk Data Exchange schema unit: families, ids two apart with bases placed before
// what derives from them, the 82 registrations, the five closed enumerations, filters.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <orvo/apis/bulkdata/eBayBulkDataAPI.h>
#include "tests/support/schema_objects.h"
#include "tests/support/schema_walk.h"

namespace orvo {
namespace {

// Brings the generated unit up before a test and takes it down after, then holds its class table,
// registry and objects against fixed expectations. The type list comes from the unit's own macro,
// so a type added to the schema enters the loops by itself and shows up as a changed count. The
// first two tests read class information and the process-wide registry; the last two make objects
// and check how they treat null, unknown and nested values. The expected texts, ids and orders are
// written out by hand and have to be changed together with the schema.
class BulkDataSchemaTest : public ::testing::Test {
 protected:
  // Runs before each of the four tests, so initialize and finalize have to work repeatedly within
  // one process; a registration left behind would appear twice in the ordered list below.
  void SetUp() override { eBayBulkDataAPI_Initialize(); }
  void TearDown() override { eBayBulkDataAPI_Finalize(); }
};

using schema_objects::MessageOf;

// The trailing comma lets the unit's class macro expand straight into an array initializer, in the
// order the unit declares its types.
#define ORVO_BD_TYPE(T) &T::kClassInfo,
const ClassInfo* const kTypes[] = {ORVO_EBAYBULKDATAAPI_CLASSES(ORVO_BD_TYPE)};
// Each list contributes "+1", so the assertion reads 0 +1 +1 and so on, and a changed number of
// lists stops the build instead of failing at run time.
#define ORVO_COUNT(T) +1
static_assert(0 ORVO_EBAYBULKDATAAPI_LISTS(ORVO_COUNT) == 76);  // a list and an enumerator per type

// Sorts each type into one family by its direct parent, collects the value tables of the
// enumerations on the way, and compares both maps whole. A family that vanished, or a new
// enumeration, therefore fails just as a wrong count does.
TEST_F(BulkDataSchemaTest, FamiliesAndIds) {
  std::map<std::string, int> families;
  std::map<std::string, std::vector<std::string>> enums;
  for (const ClassInfo* c : kTypes) {
    // The parent is compared by address, so this takes in direct children of the enumeration base.
    // A type derived from another type of the unit goes to "derived" further down, whatever its
    // more distant ancestors are.
    if (c->parent == &TXWSDLEnum::kClassInfo) {
      ++families["enumeration"];
      // The object is made through its class information, as the loop knows no static type; the
      // unique_ptr frees it at the end of the round.
      std::unique_ptr<TXWSDLEnum> e(As<TXWSDLEnum>(TXWSDLClass::CreateByClass(*c, nullptr)));
      EXPECT_FALSE(e->IsCustomValueAllowed()) << c->name;
      // Values are kept in table order and compared as a vector, so reordering an enumeration
      // fails as well as renaming a value.
      for (int i = 0; i < e->EnumCount(); ++i) enums[c->name].emplace_back(e->EnumValue(i));
    } else if (c->parent == &TXWSDLClass::kClassInfo) {
      ++families["complex"];
    } else if (std::string_view(c->parent->name).starts_with("TeBayBD_")) {
      ++families["derived"];
    } else {
      // What remains has a parent outside the unit that is neither the enumeration base nor the
      // plain class base.
      ++families["value"];
    }
  }
  // The four counts add up to 76, the number the static_assert demands of the lists: 20 + 37 + 5 +
  // 14.
  EXPECT_EQ(families, (std::map<std::string, int>{{"complex", 20}, {"derived", 37}, {"enumeration", 5}, {"value", 14}}));
  EXPECT_EQ(enums, (std::map<std::string, std::vector<std::string>>{
                       {"TeBayBD_IncludeListingType", {"Auction", "FixedPrice", "AuctionAndFixedPrice"}},
                       {"TeBayBD_IncludeShippingAddressType", {"Always", "CheckoutComplete"}},
                       {"TeBayBD_ItemEventType", {"New", "Changed"}},
                       {"TeBayBD_ListingType", {"Half"}},
                       {"TeBayBD_OrderStatusTypes", {"Active", "All", "Completed", "Cancelled", "Shipped"}}}));
  // A type's id is 13000 plus twice its position in declaration order, and its list takes the odd
  // number after it. JobProfile stands at position 58 counted from zero, which gives 13116, and
  // its list 13117; WeeklyRecurrence, the last at position 75, gives 13150 and 13151. Inserting a
  // type in the middle shifts the ids of those behind it.
  const std::pair<const ClassInfo*, uint16_t> kAnchors[] = {
      {&TeBayBD_string::kClassInfo, 13000},           {&TeBayBD_BaseServiceRequest::kClassInfo, 13028},
      {&TeBayBD_AbortJobRequest::kClassInfo, 13030},  {&TeBayBD_BaseServiceResponse::kClassInfo, 13032},
      {&TeBayBD_AbortJobResponse::kClassInfo, 13034}, {&TeBayBD_IncludeListingType::kClassInfo, 13110},
      {&TeBayBD_JobProfile::kClassInfo, 13116},       {&TeBayBD_JobProfile_Array::kClassInfo, 13117},
      {&TeBayBD_OrderStatusTypes::kClassInfo, 13128}, {&TeBayBD_WeeklyRecurrence::kClassInfo, 13150},
      {&TeBayBD_WeeklyRecurrence_Array::kClassInfo, 13151},
  };
  for (auto [c, id] : kAnchors) EXPECT_EQ(c->rttiId, id) << c->name;
}

// Compares the registry's own order with a written list: 76 types first, then six lists, 82 in
// total.
TEST_F(BulkDataSchemaTest, StartUpRegistersTheTypesInDeclarationOrderThenTheSixUsedLists) {
  std::vector<std::string> got;
  // The registry is shared by the process and may hold classes of other units, so the prefix picks
  // out this one's. It is eight characters long, hence substr(8).
  for (const ClassInfo* c : ClassRegistry::All())
    if (std::string_view(c->name).starts_with("TeBayBD_")) got.emplace_back(std::string(c->name).substr(8));
  // The order carries meaning: BaseServiceRequest has to stand before AbortJobRequest, and
  // BaseServiceResponse before AbortJobResponse, because a base is placed before what derives from
  // it.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "string", "double", "float", "int", "decimal", "boolean", "long", "dateTime", "time", "date",
                     "duration", "anyURI", "token", "base64Binary", "BaseServiceRequest", "AbortJobRequest",
                     "BaseServiceResponse", "AbortJobResponse", "AbortRecurringJobExecutionRequest",
                     "AbortRecurringJobExecutionResponse", "AckValue", "ActivateRecurringJobRequest",
                     "ActivateRecurringJobResponse", "ActiveInventoryReportFilter", "AuctionItemDetails",
                     "CreateRecurringJobRequest", "CreateRecurringJobResponse", "CreateUploadJobRequest",
                     "CreateUploadJobResponse", "DailyRecurrence", "DateFilter", "DeleteRecurringJobRequest",
                     "DeleteRecurringJobResponse", "DownloadJobRecurringFilter", "DownloadRequestFilter",
                     "ErrorCategory", "ErrorData", "ErrorMessage", "ErrorParameter", "ErrorSeverity",
                     "FeeSettlementReportFilter", "FileType", "FixedPriceItemDetails", "GetItemInfoReportFilter",
                     "GetItemJobActionType", "GetJobsRequest", "GetJobsResponse", "GetJobStatusRequest",
                     "GetJobStatusResponse", "GetRecurringJobExecutionHistoryRequest",
                     "GetRecurringJobExecutionHistoryResponse", "GetRecurringJobExecutionStatusRequest",
                     "GetRecurringJobExecutionStatusResponse", "GetRecurringJobsRequest", "GetRecurringJobsResponse",
                     "IncludeListingType", "IncludeShippingAddressType", "ItemEventType", "JobProfile", "JobStatus",
                     "ListingType", "MonthlyRecurrence", "OrderReportFilter", "OrderReportRecurringFilter",
                     "OrderStatusTypes", "RecurringJobDetail", "RecurringJobStatus", "SiteFilter", "SoldReportFilter",
                     "StartDownloadJobRequest", "StartDownloadJobResponse", "StartUploadJobRequest",
                     "StartUploadJobResponse", "SuspendRecurringJobRequest", "SuspendRecurringJobResponse",
                     "WeeklyRecurrence", "token_Array", "ErrorParameter_Array", "ErrorData_Array", "JobStatus_Array",
                     "JobProfile_Array", "RecurringJobDetail_Array"}));
  EXPECT_NE(ClassRegistry::Find("TeBayBD_JobProfile"), nullptr);
  EXPECT_NE(ClassRegistry::Find("TeBayBD_JobProfile_Array"), nullptr);
  // Find answers null for a name it does not hold, so absence can be tested without an exception.
  // The enumerator of a registered list is itself not registered.
  EXPECT_EQ(ClassRegistry::Find("TeBayBD_JobProfile_Enumerator"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TeBayBD_positiveInteger"), nullptr);
}

// Sets a closed enumeration beside a string restriction: the first refuses text outside its table,
// the second takes what it is given.
TEST_F(BulkDataSchemaTest, ClosedTablesAndFreeTexts) {
  auto listing = TeBayBD_ListingType::Make();
  // The comparison is case sensitive: "half" is refused although "Half" is in the table. The
  // refused value is not stored, which is why the object is still null afterwards.
  EXPECT_EQ(MessageOf([&] { listing->SetW3CValue("half"); }), " Enum Value Undefined - TeBayBD_ListingType : half");
  EXPECT_TRUE(listing->IsNull());
  listing->SetW3CValue("Half");
  EXPECT_TRUE(listing->is_Half());
  auto status = TeBayBD_OrderStatusTypes::Make();
  // Asking a null enumeration for one of its values raises an error instead of answering false, so
  // callers have to test for null or set a value first.
  EXPECT_EQ(MessageOf([&] { (void)status->is_Shipped(); }), "TeBayBD_OrderStatusTypes is Null");
  status->SetW3CValue("Shipped");
  EXPECT_TRUE(status->is_Shipped());
  EXPECT_FALSE(status->is_Completed());
  auto job = TeBayBD_JobStatus::Make();  // a string restriction: any text
  job->SetValue("Scheduled-Unknown");
  EXPECT_EQ(job->GetValue(), "Scheduled-Unknown");
}

TEST_F(BulkDataSchemaTest, ObjectsHoldTheirFiltersAndListsMakeTheirItems) {
  auto start = TeBayBD_StartDownloadJobRequest::Make();
  // Nothing was assigned, yet the filter object is there: a request offers its nested objects
  // without the caller making them.
  TeBayBD_DownloadRequestFilter* filter = start->downloadRequestFilter();
  ASSERT_NE(filter, nullptr);
  const std::vector<const PropInfo*> filters = CollectObjectProps(TeBayBD_DownloadRequestFilter::kClassInfo);
  ASSERT_EQ(filters.size(), 7u);
  // The seven nested filters exist but report null, so presence of the pointer does not mean that
  // a value was set. The first check is an ASSERT because the next line dereferences the same
  // pointer.
  for (const PropInfo* p : filters) {
    ASSERT_NE(filter->GetProp(*p), nullptr) << p->name;
    EXPECT_TRUE(filter->GetProp(*p)->IsNull()) << p->name;
  }
  auto profiles = TeBayBD_JobProfile_Array::Make();
  TeBayBD_JobProfile* profile = profiles->New();
  // Compared by address: the list must make its items from the very class information that is
  // registered under the name, not from an equal copy.
  EXPECT_EQ(&profile->ClassType(), &ClassRegistry::Get("TeBayBD_JobProfile"));
  EXPECT_EQ(schema_walk::ReachableObjects(*profile), 11);  // itself and its ten values
}

}  // namespace
}  // namespace orvo
