// Enumerations of the units: their value tables, set_/is_ pairs, the null check, closed tables
// that refuse any text not exactly listed and open ones that take anything; and the string
// restrictions of the units without enumerations, which take anything too.
#include <algorithm>
#include <set>

#include "apis/bestmatch/eBayBestMatchAPI.h"
#include "apis/shopping/eBayShoppingAPI.h"
#include "tests/apis/schema_units/schema_units.h"

namespace orvo::schema_units {
namespace {

// The number of values of each enumeration of a unit, in declaration order.
struct ValueCounts {
  const char* service;
  std::vector<int> counts;
};

const ValueCounts kValueCounts[] = {
    {"Shopping", {4, 30, 2, 5, 244, 175, 2, 6, 4, 13, 5, 3, 12, 3, 3, 7, 5, 5, 2, 3, 7, 2, 7, 26, 2, 2, 15}},
    {"Finding", {}},
    {"Best Match", {3, 2}},
    {"Merchandising", {}},
};

TEST_F(SchemaUnitsTest, EnumerationsHaveTheirValueCountsInDeclarationOrder) {
  for (const SchemaUnit& u : SchemaUnits()) {
    SCOPED_TRACE(u.service);
    const ValueCounts* row = RowOf(kValueCounts, u, "kValueCounts");
    if (!row) continue;
    std::vector<const ClassInfo*> byId;
    for (const ClassInfo* c : u.types)
      if (c->Has(kClassEnum)) byId.push_back(c);
    std::sort(byId.begin(), byId.end(), [](auto* a, auto* b) { return a->rttiId < b->rttiId; });
    std::vector<int> counts;
    for (const ClassInfo* c : byId) counts.push_back(As<TXWSDLEnum>(New(c->name).get())->EnumCount());
    EXPECT_EQ(counts, row->counts);
  }
}

// Entries of a value table: its size, the entries at some positions and its last entries.
struct TableCase {
  const char* cls;
  int count;
  std::vector<std::pair<int, const char*>> at;
  std::vector<const char*> last;
};

TEST_F(SchemaUnitsTest, ValueTablesKeepTheSchemaOrder) {
  const TableCase cases[] = {
      {"TeBayS_AckCodeType", 4, {{0, "Success"}, {1, "Failure"}, {2, "Warning"}, {3, "PartialFailure"}}, {}},
      {"TeBayS_CountryCodeType", 244, {{0, "AF"}, {1, "AL"}}, {"ZW", "AA", "QM", "QN", "QO", "QP"}},
      {"TeBayS_CurrencyCodeType", 175, {{0, "AFA"}, {125, "USD"}}, {"ZWD", "ATS"}},
      {"TeBayS_SiteCodeType", 26, {{5, "Belgium_French"}, {9, "Belgium_Dutch"}, {14, "eBayMotors"}}, {"Russia"}},
      {"TeBayBM_ErrorCategory", 3, {{0, "System"}, {1, "Application"}, {2, "Request"}}, {}},
      {"TeBayBM_ErrorSeverity", 2, {{0, "Error"}, {1, "Warning"}}, {}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.cls);
    auto obj = New(c.cls);
    auto* e = As<TXWSDLEnum>(obj.get());
    ASSERT_EQ(e->EnumCount(), c.count);
    for (auto [k, v] : c.at) EXPECT_STREQ(e->EnumValue(k), v) << k;
    for (size_t k = 0; k < c.last.size(); ++k)
      EXPECT_STREQ(e->EnumValue(c.count - static_cast<int>(c.last.size() - k)), c.last[k]);
    std::set<std::string_view> distinct;
    for (int k = 0; k < c.count; ++k) distinct.insert(e->EnumValue(k));
    EXPECT_EQ(distinct.size(), static_cast<size_t>(c.count));
  }
  // One table per class, shared by its objects and not copied.
  auto a = TeBayS_CountryCodeType::Make();
  auto b = TeBayS_CountryCodeType::Make();
  EXPECT_EQ(a->EnumValue(243), TeBayS_CountryCodeType_Enum[243]);
  EXPECT_EQ(b->EnumValue(243), TeBayS_CountryCodeType_Enum[243]);
  EXPECT_EQ(std::size(TeBayS_CurrencyCodeType_Enum), 175u);
}

// A text given to a value as the XML reader does. `stored` is what the value holds afterwards;
// `refusal` the exception text when it refuses the text (the value then keeps `stored`).
struct TextCase {
  const char* cls;
  const char* before;  // set first, when not null
  const char* text;
  const char* stored;
  const char* refusal = nullptr;
};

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
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " <- '" + c.text + "'");
    auto obj = New(c.cls);
    auto* v = As<TXWSDLType>(obj.get());
    if (c.before) v->SetW3CValue(c.before);
    EXPECT_EQ(MessageOf([&] { v->SetW3CValue(c.text); }), c.refusal ? c.refusal : "(no exception)");
    if (c.stored) {
      EXPECT_FALSE(v->IsNull());
      EXPECT_EQ(v->GetW3CValue(), c.stored);
    } else {
      EXPECT_TRUE(v->IsNull());
    }
  }
}

TEST_F(SchemaUnitsTest, SetAndIsAnswerForTheirOwnValueAndIsRaisesOnNull) {
  auto ack = TeBayS_AckCodeType::Make();
  EXPECT_TRUE(ack->IsNull());
  EXPECT_EQ(MessageOf([&] { (void)ack->is_Success(); }), "TeBayS_AckCodeType is Null");
  ack->set_Warning();
  EXPECT_FALSE(ack->IsNull());
  EXPECT_EQ(ack->GetW3CValue(), "Warning");
  EXPECT_TRUE(ack->is_Warning());
  EXPECT_FALSE(ack->is_Success());
  // "Error" is a value of SeverityCodeType, not of AckCodeType: stored, and no is_ matches.
  auto severity = TeBayS_SeverityCodeType::Make();
  severity->set_Error();
  ack->SetW3CValue(severity->GetW3CValue());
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
  ack->Clear();
  EXPECT_TRUE(ack->IsNull());
  EXPECT_EQ(MessageOf([&] { (void)ack->is_Warning(); }), "TeBayS_AckCodeType is Null");

  // Members named after the texts exactly.
  auto site = TeBayS_SiteCodeType::Make();
  site->set_eBayMotors();
  EXPECT_EQ(site->GetW3CValue(), "eBayMotors");
  site->set_Belgium_Dutch();
  EXPECT_TRUE(site->is_Belgium_Dutch());
  EXPECT_FALSE(site->is_Belgium_French());

  // Closed: set_ never fails, and is_ compares exactly.
  auto category = TeBayBM_ErrorCategory::Make();
  EXPECT_EQ(MessageOf([&] { (void)category->is_System(); }), "TeBayBM_ErrorCategory is Null");
  category->set_Application();
  EXPECT_EQ(category->GetW3CValue(), "Application");
  EXPECT_TRUE(category->is_Application());
  EXPECT_FALSE(category->is_System());
  EXPECT_FALSE(category->is_Request());
  auto severityBM = TeBayBM_ErrorSeverity::Make();
  severityBM->set_Warning();
  EXPECT_TRUE(severityBM->is_Warning());
  EXPECT_THROW(severityBM->SetW3CValue("Fatal"), Exception);
  EXPECT_TRUE(severityBM->is_Warning());
}

}  // namespace
}  // namespace orvo::schema_units
