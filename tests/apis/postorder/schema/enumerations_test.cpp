// The enumerations of the four units: every one closed, values exact and case-sensitive, a
// refused text leaving the value as it was; and the simple texts that take anything.
#include <set>

#include "tests/apis/postorder/postorder_support.h"

namespace orvo::postorder_test {
namespace {

// True when a new value of the class takes the text.
bool Takes(std::string_view cls, std::string_view text) {
  // Each call makes a new object, so the answer depends on the text alone and never on a value an
  // earlier call left behind.
  auto v = New(cls);
  try {
    As<TXWSDLType>(v.get())->SetW3CValue(text);
    return true;
  } catch (const Exception&) {
    // Only the library's Exception counts as a refusal; an exception of an unrelated type leaves
    // the function and fails the test.
    return false;
  }
}

// One class with texts it must take and texts it must refuse. An empty `refuses` marks a class
// that takes any text, as its loop then checks nothing.
struct EnumCase {
  const char* cls;
  std::vector<const char*> takes;
  std::vector<const char*> refuses;
};

// Spellings are the ones the units hold, so "DELIEVERED" is taken and "DELIVERED" refused.
// ReturnStatusType and ShipmentStatusType share WAITING_FOR_SELLER_INFO but differ on ESCALATED
// and OTHER, so exchanging their value tables would fail here. Entries with a leading or trailing
// space show that texts are not trimmed before the comparison.
const EnumCase kCases[] = {
    {"TeBayRM_TrackingStatusType", {"DELIEVERED", "IN_TRANSIT", "UNKNOWN"}, {"DELIVERED", "delievered", ""}},
    {"TeBayRM_ReturnStatusType", {"ESCALATED", "WAITING_FOR_SELLER_INFO"}, {"OTHER"}},
    {"TeBayRM_ShipmentStatusType", {"OTHER", "WAITING_FOR_SELLER_INFO"}, {"ESCALATED"}},
    {"TeBayRM_ErrorCategory", {"System", "Application", "Request"}, {"system", " System", "System "}},
    {"TeBayRM_ErrorSeverity", {"Error", "Warning"}, {"warning", " Error", "Error "}},
    {"TeBayRCM_CaseType", {"INR", "PAYPAL_SNAD"}, {"inr", "OTHER"}},
    {"TeBayRCM_IsoCurrencyCode", {"INR", "RUR", "JMD"}, {"RUB", "eur", "XYZ"}},
    {"TeBayBPM_IsoCurrencyCode", {"RUR", "RUB", "PYG"}, {"eur", "rub"}},
    {"TeBayRIM_DiscountTypeEnum", {"Percentage", "Amount"}, {"percentage", "AMOUNT"}},
    // Texts without a value table, despite some of their names.
    {"TeBayRM_AckValue", {"Success", "anything"}, {}},
    {"TeBayRM_ActivityOptionType", {"whatever"}, {}},
    {"TeBayRCM_CaseUserRoleType", {"BUYER", "x"}, {}},
    {"TeBayBPM_ProfileType", {"PAYMENT", "free text"}, {}},
    {"TeBayBPM_ConsolidationJobType", {"any"}, {}},
    {"TeBayBPM_ConsolidationJobStatus", {"any"}, {}},
    {"TeBayRIM_BundleStatusEnum", {"ACTIVE", "active", "Whatever"}, {}},
    {"TeBayRIM_BundleDetailEnum", {"FULL", "minimal"}, {}},
};

TEST(PostOrderEnumerations, ValuesAreTakenExactlyOrRefused) {
  for (const EnumCase& c : kCases) {
    for (const char* t : c.takes) EXPECT_TRUE(Takes(c.cls, t)) << c.cls << " '" << t << "'";
    for (const char* t : c.refuses) EXPECT_FALSE(Takes(c.cls, t)) << c.cls << " '" << t << "'";
  }
  // Attribute values: Money's currency code is the closed list, Amount's currency any text.
  auto money = TeBayRCM_Money::Make();
  // RUB tells the two currency lists apart: the TeBayRCM_ list refuses it and holds RUR, while the
  // TeBayBPM_ list takes both.
  EXPECT_THROW(money->currencyCode()->SetW3CValue("RUB"), Exception);
  money->currencyCode()->set_EUR();
  EXPECT_EQ(money->currencyCode()->GetW3CValue(), "EUR");
  for (const char* prefix : {"TeBayRM_", "TeBayRCM_", "TeBayBPM_", "TeBayRIM_"}) {
    auto amount = New(std::string(prefix) + "Amount");
    // The four Amount classes are made by name, so the attribute is reached by its schema name and
    // not through a typed accessor.
    auto* currency = As<TXWSDLType>(SchemaPropByName(amount.get(), "currencyId"));
    currency->SetW3CValue("not a code");
    EXPECT_EQ(currency->GetW3CValue(), "not a code") << prefix;
  }
}

TEST(PostOrderEnumerations, EveryEnumerationIsClosed) {
  int enums = 0;
  for (const char* prefix : {"TeBayRM_", "TeBayRCM_", "TeBayBPM_", "TeBayRIM_"})
    for (const ClassInfo* c : Registered(prefix))
      if (c->Has(kClassEnum)) {
        ++enums;
        // The temporary that New returns lives until the end of this statement, which keeps the
        // pointer from As valid for the call; storing that pointer for later use would leave it
        // dangling.
        EXPECT_FALSE(As<TXWSDLEnum>(New(c->name).get())->IsCustomValueAllowed()) << c->name;
        // The flag and the behaviour are checked separately: a class could report itself closed
        // and still take an unknown text.
        EXPECT_FALSE(Takes(c->name, "NOT_A_VALUE")) << c->name;
      }
  // The summands follow the order of the prefixes above, 51 in all. The total also keeps the test
  // from passing when nothing is registered and the loop body never runs.
  EXPECT_EQ(enums, 17 + 28 + 3 + 3);
}

// The nineteen follow by subtraction: 28 enumerations less the 9 listed as refusing OTHER.
TEST(PostOrderEnumerations, OtherIsAValueOfNineteenResolutionEnumerations) {
  std::set<std::string> refusing, takingINR;
  int enums = 0;
  for (const ClassInfo* c : Registered("TeBayRCM_")) {
    if (!c->Has(kClassEnum)) continue;
    ++enums;
    if (!Takes(c->name, "OTHER")) refusing.insert(c->name);
    if (Takes(c->name, "INR")) takingINR.insert(c->name);
  }
  EXPECT_EQ(enums, 28);
  EXPECT_EQ(refusing, (std::set<std::string>{"TeBayRCM_CaseSortOrderType", "TeBayRCM_CaseStatusInputType",
                                             "TeBayRCM_CaseType", "TeBayRCM_ErrorCategory", "TeBayRCM_ErrorSeverity",
                                             "TeBayRCM_IsoCurrencyCode", "TeBayRCM_MoneyMovementStatusType",
                                             "TeBayRCM_NotificationEventNameType", "TeBayRCM_RefundStatusType"}));
  // INR is both a case type and a currency code, so exactly these two classes may take it.
  EXPECT_EQ(takingINR, (std::set<std::string>{"TeBayRCM_CaseType", "TeBayRCM_IsoCurrencyCode"}));
}

TEST(PostOrderEnumerations, BusinessPoliciesCurrencyCodesAreTheSeventyTwo) {
  const char* const codes[] = {
      "USD", "CAD", "GBP", "DEM", "AUD", "JPY", "EUR", "FRF", "ATS", "BEF", "CHF", "CNY", "CZK", "DKK", "ESP",
      "FIM", "GRD", "HKD", "HUF", "IDR", "IEP", "ILS", "ITL", "NLG", "NOK", "NZD", "PHP", "PLN", "PTE", "RUR",
      "SEK", "SGD", "THB", "TWD", "ZAR", "INR", "PEN", "MYR", "VND", "KRW", "TRY", "ANG", "AWG", "BMD", "CRC",
      "RON", "VEF", "BBD", "BGN", "BND", "BSD", "COP", "DOP", "GTQ", "KYD", "MVR", "QAR", "SAR", "TTD", "UAH",
      "UYU", "XCD", "XPF", "JMD", "RUB", "BRL", "CLP", "MXN", "HNL", "NIO", "BOB", "PYG"};
  auto code = TeBayBPM_IsoCurrencyCode::Make();
  // An assertion that stops the test, because the loop below indexes up to 71 and must not run
  // past a shorter table.
  ASSERT_EQ(code->EnumCount(), 72);
  for (int i = 0; i < 72; ++i) {
    EXPECT_STREQ(code->EnumValue(i), codes[i]);
    // The accessor and the exported array must agree in order as well as content, since both are
    // read by the same index.
    EXPECT_STREQ(TeBayBPM_IsoCurrencyCode_Enum[i], codes[i]);
    EXPECT_TRUE(Takes("TeBayBPM_IsoCurrencyCode", codes[i])) << codes[i];
    EXPECT_FALSE(Takes("TeBayBPM_IsoCurrencyCode", LowerAscii(codes[i]))) << codes[i];
  }
}

TEST(PostOrderEnumerations, SettersTestsAndTheNullState) {
  auto caseType = TeBayRM_CaseType::Make();
  // A new object is null, and asking a null enumeration for its value throws instead of answering
  // false.
  EXPECT_THROW(caseType->is_OTHER(), Exception);
  caseType->set_OTHER();
  EXPECT_TRUE(caseType->is_OTHER());
  EXPECT_FALSE(caseType->is_EBP_SNAD());

  auto reason = TeBayRCM_AppealReasonType::Make();
  // Both tests run on the same null object through member pointers, showing that the exception
  // does not depend on which value is asked for.
  for (auto is : {&TeBayRCM_AppealReasonType::is_OTHER, &TeBayRCM_AppealReasonType::is_NEW_INFORMATION}) {
    try {
      (reason.get()->*is)();
      // ADD_FAILURE records the failure without throwing, so the handler below is not entered by
      // it. The try block stands in for EXPECT_THROW because the message text is checked too.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "TeBayRCM_AppealReasonType is Null");
    }
  }
  reason->set_OTHER();
  EXPECT_TRUE(reason->is_OTHER());
  EXPECT_FALSE(reason->is_NEW_INFORMATION());

  auto currency = TeBayBPM_IsoCurrencyCode::Make();
  EXPECT_THROW(currency->is_EUR(), Exception);
  currency->set_EUR();
  EXPECT_TRUE(currency->is_EUR());
  EXPECT_FALSE(currency->is_USD());

  // A refused text keeps the previous value, and a new object stays null.
  auto severity = TeBayRM_ErrorSeverity::Make();
  // Set first, so the refusal below has a value to preserve.
  severity->set_Warning();
  try {
    severity->SetW3CValue("warning");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // The message begins with a space and ends with the refused text.
    EXPECT_STREQ(e.what(), " Enum Value Undefined - TeBayRM_ErrorSeverity : warning");
  }
  EXPECT_TRUE(severity->is_Warning());
  auto fresh = TeBayRIM_DiscountTypeEnum::Make();
  EXPECT_THROW(fresh->SetW3CValue("percentage"), Exception);
  EXPECT_TRUE(fresh->IsNull());
}

}  // namespace
}  // namespace orvo::postorder_test
