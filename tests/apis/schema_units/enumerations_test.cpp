// Enumerations of the units: their value tables, set_/is_ pairs, the null check, closed tables
// that refuse any text not exactly listed and open ones that take anything; and the string
// restrictions of the units without enumerations, which take anything too.
#include <algorithm>
#include <set>

#include <orvo/apis/bestmatch/eBayBestMatchAPI.h>
#include <orvo/apis/clientalerts/eBayClientAlertAPI.h>
#include <orvo/apis/product/eBayProductAPI.h>
#include <orvo/apis/productmeta/eBayProductMetaAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include "tests/apis/schema_units/schema_units.h"

namespace orvo::schema_units {
namespace {

// The number of values of each enumeration of a unit, in declaration order.
struct ValueCounts {
  // Names the unit the row belongs to, in the same words as the unit's own service text.
  const char* service;
  // One number for each enumeration class of the unit. An empty list states that the unit has
  // none, and the test compares it like the others.
  std::vector<int> counts;
};

// The Product row, for example, holds 3 for its error category, 2 for its error severity and 5 for
// its sort priority. The Client Alerts row follows the same class order as the TeBayCA_ cases of
// the next test, from 4 for AckCodeType to 15 for UserStatusCodeType.
const ValueCounts kValueCounts[] = {
    {"Shopping", {4, 30, 2, 5, 244, 175, 2, 6, 4, 13, 5, 3, 12, 3, 3, 7, 5, 5, 2, 3, 7, 2, 7, 26, 2, 2, 15}},
    {"Finding", {}},
    {"Best Match", {3, 2}},
    {"Merchandising", {}},
    {"Product", {3, 2, 5}},
    {"Product Metadata", {3, 2}},
    {"Feedback", {}},
    {"Client Alerts", {4, 9, 3, 1, 27, 5, 175, 2, 13, 8, 5, 3, 7, 2, 12, 26, 2, 2, 15}},
    {"File Transfer", {}},
    {"Bulk Data Exchange", {3, 2, 2, 1, 5}},
};

// The classes are taken from the unit's own type list, not named here, so an enumeration added to
// a unit makes its row fail until the new count is entered at the right position.
TEST_F(SchemaUnitsTest, EnumerationsHaveTheirValueCountsInDeclarationOrder) {
  for (const SchemaUnit& u : SchemaUnits()) {
    SCOPED_TRACE(u.service);
    const ValueCounts* row = RowOf(kValueCounts, u, "kValueCounts");
    // A unit without a row is passed over, which keeps the null pointer from being used and lets
    // the remaining units be compared.
    if (!row) continue;
    std::vector<const ClassInfo*> byId;
    for (const ClassInfo* c : u.types)
      if (c->Has(kClassEnum)) byId.push_back(c);
    // The rows list counts in declaration order, which the type ids stand for here. The order of
    // the unit's type list is not relied on, so the classes are sorted by id before counting.
    std::sort(byId.begin(), byId.end(), [](auto* a, auto* b) { return a->rttiId < b->rttiId; });
    std::vector<int> counts;
    // EnumCount is asked of an object, so one is made for each class. The temporary owner lives
    // until the end of this statement, and the pointer from As must not be kept beyond it.
    for (const ClassInfo* c : byId) counts.push_back(As<TXWSDLEnum>(New(c->name).get())->EnumCount());
    EXPECT_EQ(counts, row->counts);
  }
}

// Entries of a value table: its size, the entries at some positions and its last entries.
struct TableCase {
  // The class is given by name and made through New, so one loop can handle unrelated enumeration
  // classes.
  const char* cls;
  int count;
  // Positions count from zero, so the last one of a table is its count minus one.
  std::vector<std::pair<int, const char*>> at;
  // In table order, ending with the final entry. It is left empty where the positions above
  // already reach the end of the table.
  std::vector<const char*> last;
};

// Each table is pinned by its size, some positions and its end, without repeating the long ones in
// full. An entry inserted or dropped in the middle changes the count and moves the entries behind
// it.
TEST_F(SchemaUnitsTest, ValueTablesKeepTheSchemaOrder) {
  const TableCase cases[] = {
      {"TeBayS_AckCodeType", 4, {{0, "Success"}, {1, "Failure"}, {2, "Warning"}, {3, "PartialFailure"}}, {}},
      {"TeBayS_CountryCodeType", 244, {{0, "AF"}, {1, "AL"}}, {"ZW", "AA", "QM", "QN", "QO", "QP"}},
      {"TeBayS_CurrencyCodeType", 175, {{0, "AFA"}, {125, "USD"}}, {"ZWD", "ATS"}},
      {"TeBayS_SiteCodeType", 26, {{5, "Belgium_French"}, {9, "Belgium_Dutch"}, {14, "eBayMotors"}}, {"Russia"}},
      {"TeBayBM_ErrorCategory", 3, {{0, "System"}, {1, "Application"}, {2, "Request"}}, {}},
      {"TeBayBM_ErrorSeverity", 2, {{0, "Error"}, {1, "Warning"}}, {}},
      {"TeBayP_ErrorCategory", 3, {{0, "System"}, {1, "Application"}, {2, "Request"}}, {}},
      {"TeBayP_ErrorSeverity", 2, {{0, "Error"}, {1, "Warning"}}, {}},
      {"TeBayP_SortPriority", 5, {{0, "Sort1"}, {1, "Sort2"}, {2, "Sort3"}, {3, "Sort4"}, {4, "Sort5"}}, {}},
      {"TeBayPM_ErrorCategory", 3, {{0, "System"}, {1, "Application"}, {2, "Request"}}, {}},
      {"TeBayPM_ErrorSeverity", 2, {{0, "Error"}, {1, "Warning"}}, {}},
      {"TeBayCA_AckCodeType", 4, {{0, "Success"}, {3, "PartialFailure"}}, {}},
      {"TeBayCA_BestOfferStatusCodeType", 9, {{0, "Pending"}}, {"All"}},
      {"TeBayCA_BestOfferTypeCodeType", 3, {{0, "BuyerBestOffer"}}, {"SellerCounterOffer"}},
      {"TeBayCA_ChannelTypeCodeType", 1, {{0, "Item"}}, {}},
      {"TeBayCA_ClientAlertsEventTypeCodeType", 27, {{0, "PriceChange"}, {2, "OutBid"}}, {"ItemListed"}},
      {"TeBayCA_CommentTypeCodeType", 5, {{0, "Positive"}}, {"IndependentlyWithdrawn"}},
      {"TeBayCA_CurrencyCodeType", 175, {{0, "AFA"}, {125, "USD"}}, {"ZWD", "ATS"}},
      {"TeBayCA_ErrorClassificationCodeType", 2, {{0, "RequestError"}, {1, "SystemError"}}, {}},
      {"TeBayCA_FeedbackRatingStarCodeType", 13, {{0, "None"}}, {"SilverShooting"}},
      {"TeBayCA_MessageTypeCodeType", 8, {{0, "AskSellerQuestion"}, {6, "All"}}, {"ContactMyBidder"}},
      {"TeBayCA_QuestionTypeCodeType", 5, {{0, "General"}}, {"CustomizedSubject"}},
      {"TeBayCA_SellerBusinessCodeType", 3, {{0, "Undefined"}}, {"Commercial"}},
      {"TeBayCA_SellerLevelCodeType", 7, {{0, "Bronze"}}, {"None"}},
      {"TeBayCA_SeverityCodeType", 2, {{0, "Warning"}, {1, "Error"}}, {}},
      {"TeBayCA_ShippingCarrierCodeType", 12, {{0, "UPS"}, {5, "iLoxx"}}, {"Seur"}},
      {"TeBayCA_SiteCodeType", 26, {{5, "Belgium_French"}, {9, "Belgium_Dutch"}, {14, "eBayMotors"}}, {"Russia"}},
      {"TeBayCA_SortOrderCodeType", 2, {{0, "Ascending"}, {1, "Descending"}}, {}},
      {"TeBayCA_TradingRoleCodeType", 2, {{0, "Buyer"}, {1, "Seller"}}, {}},
      {"TeBayCA_UserStatusCodeType", 15, {{0, "Unknown"}}, {"UnconfirmedExpress"}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.cls);
    auto obj = New(c.cls);
    auto* e = As<TXWSDLEnum>(obj.get());
    // Stops the whole test on a wrong count, because the positions read below are worked out from
    // it and could lie outside the table.
    ASSERT_EQ(e->EnumCount(), c.count);
    for (auto [k, v] : c.at) EXPECT_STREQ(e->EnumValue(k), v) << k;
    // Turns a place in the list into a position counted from the end. For the country codes, with
    // 244 values and six last entries, k = 0 gives 244 - 6 = 238 for ZW and k = 5 gives 243 for
    // QP.
    for (size_t k = 0; k < c.last.size(); ++k)
      EXPECT_STREQ(e->EnumValue(c.count - static_cast<int>(c.last.size() - k)), c.last[k]);
    // The views compare by text, not by address, so a repeated entry makes the set smaller: 175
    // values with one duplicate would leave 174.
    std::set<std::string_view> distinct;
    for (int k = 0; k < c.count; ++k) distinct.insert(e->EnumValue(k));
    EXPECT_EQ(distinct.size(), static_cast<size_t>(c.count));
  }
  // One table per class, shared by its objects and not copied.
  auto a = TeBayS_CountryCodeType::Make();
  auto b = TeBayS_CountryCodeType::Make();
  // EXPECT_EQ on two character pointers compares addresses, where EXPECT_STREQ would compare
  // texts. Equal addresses show that both objects read the class's own array; 243 is the last
  // position of its 244.
  EXPECT_EQ(a->EnumValue(243), TeBayS_CountryCodeType_Enum[243]);
  EXPECT_EQ(b->EnumValue(243), TeBayS_CountryCodeType_Enum[243]);
  // Measured on the array itself and not through EnumCount, so the table and the count reported by
  // its objects are checked separately.
  EXPECT_EQ(std::size(TeBayS_CurrencyCodeType_Enum), 175u);
  // Client Alerts speaks the same currency codes as Shopping, in the same order.
  ASSERT_EQ(std::size(TeBayCA_CurrencyCodeType_Enum), std::size(TeBayS_CurrencyCodeType_Enum));
  // The sizes were asserted equal just before, so one index is valid in both arrays. They are
  // separate tables, hence the comparison by text.
  for (size_t k = 0; k < std::size(TeBayCA_CurrencyCodeType_Enum); ++k)
    EXPECT_STREQ(TeBayCA_CurrencyCodeType_Enum[k], TeBayS_CurrencyCodeType_Enum[k]) << k;
}

// A text given to a value as the XML reader does. `stored` is what the value holds afterwards;
// `refusal` the exception text when it refuses the text (the value then keeps `stored`).
struct TextCase {
  const char* cls;
  const char* before;  // set first, when not null
  const char* text;
  // Null means that the value must still be null afterwards, which is the case when a first text
  // is refused.
  const char* stored;
  // Null by default, so rows whose text is accepted can leave it out.
  const char* refusal = nullptr;
};

// Each row gives one text to a new object and then checks two things: what was thrown, and what
// the value holds. Checking the state after a refusal matters as much as the message, since a
// refused text must leave no trace.
TEST_F(SchemaUnitsTest, OpenTablesAndRestrictionsTakeAnyTextClosedOnesOnlyTheirOwn) {
  const TextCase cases[] = {
      // Open: stored trimmed, whatever the table holds.
      {"TeBayS_AckCodeType", nullptr, "Error", "Error"},
      {"TeBayS_AckCodeType", nullptr, "success", "success"},
      {"TeBayS_AckCodeType", nullptr, " Warning ", "Warning"},
      {"TeBayS_AckCodeType", nullptr, "", ""},
      {"TeBayS_CountryCodeType", nullptr, "XX", "XX"},
      // Closed: exactly a listed text, else refused and the former state kept.
      {"TeBayBM_ErrorSeverity", nullptr, "Warning", "Warning"},
      {"TeBayBM_ErrorSeverity", "Error", "warning", "Error",
       " Enum Value Undefined - TeBayBM_ErrorSeverity : warning"},
      {"TeBayBM_ErrorSeverity", "Error", "Fatal", "Error", " Enum Value Undefined - TeBayBM_ErrorSeverity : Fatal"},
      {"TeBayBM_ErrorSeverity", nullptr, " Error", nullptr, " Enum Value Undefined - TeBayBM_ErrorSeverity :  Error"},
      {"TeBayBM_ErrorCategory", nullptr, "system", nullptr, " Enum Value Undefined - TeBayBM_ErrorCategory : system"},
      {"TeBayBM_ErrorCategory", nullptr, "Request", "Request"},
      // Restrictions of a text without enumeration class: any text.
      {"TeBayM_ErrorSeverity", nullptr, "Fatal", "Fatal"},
      {"TeBayM_ErrorSeverity", nullptr, "error", "error"},
      {"TeBayM_ErrorCategory", nullptr, "Whatever", "Whatever"},
      {"TeBayM_PriceTreatmentEnum", nullptr, "NEW_CODE", "NEW_CODE"},
      {"TeBayF_SortOrderType", nullptr, "NoSuchOrder", "NoSuchOrder"},
      {"TeBayF_ErrorSeverity", nullptr, "Fatal", "Fatal"},
      {"TeBayFE_ErrorSeverity", nullptr, "warning", "warning"},
      {"TeBayFE_ErrorSeverity", nullptr, "Fatal", "Fatal"},
      {"TeBayFE_ErrorCategory", nullptr, "Whatever", "Whatever"},
      {"TeBayFE_AckValue", nullptr, "PartialFailure", "PartialFailure"},
      // Closed catalogue tables.
      {"TeBayP_ErrorSeverity", nullptr, "Warning", "Warning"},
      {"TeBayP_ErrorSeverity", "Error", "warning", "Error", " Enum Value Undefined - TeBayP_ErrorSeverity : warning"},
      {"TeBayP_ErrorCategory", "System", "Internal", "System",
       " Enum Value Undefined - TeBayP_ErrorCategory : Internal"},
      {"TeBayP_SortPriority", nullptr, "Sort5", "Sort5"},
      {"TeBayP_SortPriority", "Sort1", "Sort6", "Sort1", " Enum Value Undefined - TeBayP_SortPriority : Sort6"},
      {"TeBayP_SortPriority", nullptr, "sort1", nullptr, " Enum Value Undefined - TeBayP_SortPriority : sort1"},
      {"TeBayPM_ErrorCategory", nullptr, "Request", "Request"},
      {"TeBayPM_ErrorCategory", nullptr, "system", nullptr, " Enum Value Undefined - TeBayPM_ErrorCategory : system"},
      {"TeBayPM_ErrorSeverity", "Warning", "Fatal", "Warning", " Enum Value Undefined - TeBayPM_ErrorSeverity : Fatal"},
      // Client Alerts: open, like Shopping.
      {"TeBayCA_AckCodeType", nullptr, "Error", "Error"},
      {"TeBayCA_AckCodeType", nullptr, " Success ", "Success"},
      {"TeBayCA_AckCodeType", nullptr, "success", "success"},
      {"TeBayCA_ChannelTypeCodeType", nullptr, "Seller", "Seller"},
  };
  for (const TextCase& c : cases) {
    // The quotes make leading and trailing blanks of the text visible in a failure report.
    SCOPED_TRACE(std::string(c.cls) + " <- '" + c.text + "'");
    auto obj = New(c.cls);
    auto* v = As<TXWSDLType>(obj.get());
    // Gives the value a former state to keep. Without it the object starts as null, and a refusal
    // has to leave it null.
    if (c.before) v->SetW3CValue(c.before);
    // MessageOf reports a call that threw nothing as "(no exception)", so one comparison covers
    // both outcomes: an unexpected refusal fails here, and so does a missing one.
    EXPECT_EQ(MessageOf([&] { v->SetW3CValue(c.text); }), c.refusal ? c.refusal : "(no exception)");
    // Two closed rows traced: Fatal after Error is refused and the value still reads Error; "
    // Error" on a new object is refused because closed tables do not trim, and the value stays
    // null. Its message shows two blanks after the colon, one from the message and one from the
    // text.
    if (c.stored) {
      EXPECT_FALSE(v->IsNull());
      EXPECT_EQ(v->GetW3CValue(), c.stored);
    } else {
      EXPECT_TRUE(v->IsNull());
    }
  }
}

// The calls build on each other: most checks depend on the value set just before, so lines cannot
// be moved on their own.
TEST_F(SchemaUnitsTest, SetAndIsAnswerForTheirOwnValueAndIsRaisesOnNull) {
  auto ack = TeBayS_AckCodeType::Make();
  EXPECT_TRUE(ack->IsNull());
  // On a null value is_ raises an exception instead of answering false, so callers must test
  // IsNull first when a value may be absent.
  EXPECT_EQ(MessageOf([&] { (void)ack->is_Success(); }), "TeBayS_AckCodeType is Null");
  ack->set_Warning();
  EXPECT_FALSE(ack->IsNull());
  EXPECT_EQ(ack->GetW3CValue(), "Warning");
  EXPECT_TRUE(ack->is_Warning());
  EXPECT_FALSE(ack->is_Success());
  // "Error" is a value of SeverityCodeType, not of AckCodeType: stored, and no is_ matches.
  auto severity = TeBayS_SeverityCodeType::Make();
  severity->set_Error();
  // The value crosses from one enumeration class to the other as text, the form that both of them
  // read and write.
  ack->SetW3CValue(severity->GetW3CValue());
  // These four methods cover the whole table of the class, so all of them answering false means
  // that the stored text is not one of its values.
  EXPECT_FALSE(ack->is_Success() || ack->is_Failure() || ack->is_Warning() || ack->is_PartialFailure());
  // "Warning" stands in both tables, at other positions: each class answers from its own.
  severity->set_Warning();
  ack->set_Warning();
  EXPECT_TRUE(severity->is_Warning());
  EXPECT_FALSE(severity->is_Error());
  EXPECT_TRUE(ack->is_Warning());
  ack->SetW3CValue("");
  EXPECT_FALSE(ack->IsNull());
  EXPECT_FALSE(ack->is_Success() || ack->is_Failure() || ack->is_Warning() || ack->is_PartialFailure());
  // Clear brings back the state of a new object: the value is null and is_ raises again.
  ack->Clear();
  EXPECT_TRUE(ack->IsNull());
  EXPECT_EQ(MessageOf([&] { (void)ack->is_Warning(); }), "TeBayS_AckCodeType is Null");

  // Members named after the texts exactly.
  auto site = TeBayS_SiteCodeType::Make();
  site->set_eBayMotors();
  EXPECT_EQ(site->GetW3CValue(), "eBayMotors");
  // A second set_ replaces the value chosen before; no Clear is needed between them.
  site->set_Belgium_Dutch();
  EXPECT_TRUE(site->is_Belgium_Dutch());
  EXPECT_FALSE(site->is_Belgium_French());

  // Closed: set_ never fails, and is_ compares exactly.
  auto category = TeBayBM_ErrorCategory::Make();
  // The null check works the same for closed tables, and its message names the class that was
  // asked.
  EXPECT_EQ(MessageOf([&] { (void)category->is_System(); }), "TeBayBM_ErrorCategory is Null");
  category->set_Application();
  EXPECT_EQ(category->GetW3CValue(), "Application");
  EXPECT_TRUE(category->is_Application());
  EXPECT_FALSE(category->is_System());
  EXPECT_FALSE(category->is_Request());
  auto severityBM = TeBayBM_ErrorSeverity::Make();
  severityBM->set_Warning();
  EXPECT_TRUE(severityBM->is_Warning());
  // The refused text must not disturb the Warning set before. The table test reads the kept state
  // as text; here is_ has to see it too.
  EXPECT_THROW(severityBM->SetW3CValue("Fatal"), Exception);
  EXPECT_TRUE(severityBM->is_Warning());
  auto severityP = TeBayP_ErrorSeverity::Make();
  // The same two texts as in Best Match, but a class of its own, as the name in the message shows.
  EXPECT_EQ(MessageOf([&] { (void)severityP->is_Error(); }), "TeBayP_ErrorSeverity is Null");
  severityP->set_Warning();
  EXPECT_TRUE(severityP->is_Warning());
  EXPECT_FALSE(severityP->is_Error());
  auto sort = TeBayP_SortPriority::Make();
  // Sort priorities are set by name, not by number: set_Sort3 stores the text Sort3, which stands
  // at position 2 of its table.
  sort->set_Sort3();
  EXPECT_EQ(sort->GetW3CValue(), "Sort3");
  auto categoryPM = TeBayPM_ErrorCategory::Make();
  EXPECT_EQ(MessageOf([&] { (void)categoryPM->is_System(); }), "TeBayPM_ErrorCategory is Null");
  categoryPM->set_Request();
  EXPECT_TRUE(categoryPM->is_Request());
  EXPECT_FALSE(categoryPM->is_System());

  // Client Alerts: the texts that stand in two of its tables answer in each class by its own.
  auto ackCA = TeBayCA_AckCodeType::Make();
  EXPECT_EQ(MessageOf([&] { (void)ackCA->is_Success(); }), "TeBayCA_AckCodeType is Null");
  ackCA->set_PartialFailure();
  EXPECT_TRUE(ackCA->is_PartialFailure());
  EXPECT_FALSE(ackCA->is_Failure());
  auto star = TeBayCA_FeedbackRatingStarCodeType::Make();
  auto level = TeBayCA_SellerLevelCodeType::Make();
  star->set_None();
  // None is at position 0 of the star table and at position 6, the last, of the level table.
  // Passed on as text it is still None; passed on as a position it would become Bronze.
  level->SetW3CValue(star->GetW3CValue());
  EXPECT_TRUE(level->is_None());
  // The table is open, so a text it does not list is stored without an exception, and the is_
  // methods asked next answer false.
  level->SetW3CValue("Yellow");
  EXPECT_FALSE(level->is_None() || level->is_Bronze());
  auto message = TeBayCA_MessageTypeCodeType::Make();
  auto event = TeBayCA_ClientAlertsEventTypeCodeType::Make();
  event->set_AskSellerQuestion();
  // AskSellerQuestion stands at position 0 among the messages, while position 0 of the events is
  // PriceChange. The match therefore has to come from the text.
  message->SetW3CValue(event->GetW3CValue());
  EXPECT_TRUE(message->is_AskSellerQuestion());
  auto offer = TeBayCA_BestOfferStatusCodeType::Make();
  message->set_All();
  // All is at position 6 of the message table and at position 8, the last, of the offer table.
  offer->SetW3CValue(message->GetW3CValue());
  EXPECT_TRUE(offer->is_All());
  event->set_OutBid();
  EXPECT_TRUE(event->is_OutBid());
  auto carrier = TeBayCA_ShippingCarrierCodeType::Make();
  // The method keeps the small first letter of the value, and the stored text must have it as
  // well.
  carrier->set_iLoxx();
  EXPECT_EQ(carrier->GetW3CValue(), "iLoxx");
  auto siteCA = TeBayCA_SiteCodeType::Make();
  siteCA->set_Belgium_French();
  EXPECT_TRUE(siteCA->is_Belgium_French());
  // Positions 5 and 14 of the same table: setting the one must not make the other answer true.
  EXPECT_FALSE(siteCA->is_eBayMotors());
}

}  // namespace
}  // namespace orvo::schema_units
