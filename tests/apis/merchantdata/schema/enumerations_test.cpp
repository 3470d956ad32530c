// Enumerations of the Merchant Data unit: open ones store any text trimmed, closed ones take
// exactly a listed text and refuse anything else without changing, set_/is_ over the shared
// tables, the null check, and the ends and oddities of the large tables.
#include <optional>

#include "tests/apis/merchantdata/schema/merchantdata_schema_support.h"

namespace orvo::md_test {
namespace {

// Puts text into enumeration objects and checks what they keep, refuse and report. Objects come by
// class name through the function below, or typed through Make(), and are then driven by
// SetW3CValue or the set_ methods and read back by GetW3CValue and the is_ methods. Refusals
// surface as exceptions, which MessageOf turns into text to compare. The caller owns what the
// function returns, so a local object is gone before the fixture's TearDown finalizes the unit.
std::unique_ptr<TXWSDLEnum> NewEnum(std::string_view name) {
  return std::unique_ptr<TXWSDLEnum>(As<TXWSDLEnum>(TXWSDLClass::CreateByClass(Cls(name), nullptr)));
}

// A text given through SetW3CValue to an enumeration that holds `before` (none: null).
struct TextCase {
  const char* cls;
  std::optional<std::string> before;
  std::string text;
  std::optional<std::string> stored;  // none: refused, and the object keeps `before`
};

TEST_F(MerchantDataSchemaTest, OpenTablesStoreAnyTextTrimmedClosedOnesOnlyTheirOwn) {
  // In these rows {} gives an empty optional while "" gives one that holds empty text. So the open
  // SiteCodeType row with "" expects a non-null object, and the closed MeasurementSystemCodeType
  // row with "" expects a refusal.
  const TextCase kCases[] = {
      {"TeBayMD_AckCodeType", {}, "success", "success"},
      {"TeBayMD_SiteCodeType", {}, " Metric ", "Metric"},
      {"TeBayMD_SiteCodeType", {}, "", ""},  // an empty, non-null value
      {"TeBayMD_SiteCodeType", {}, "eBayMotors", "eBayMotors"},
      {"TeBayMD_MeasurementSystemCodeType", {}, "Metric", "Metric"},
      {"TeBayMD_MeasurementSystemCodeType", {}, "metric", {}},
      {"TeBayMD_MeasurementSystemCodeType", {}, " Metric", {}},  // checked before trimming
      {"TeBayMD_MeasurementSystemCodeType", {}, "", {}},
      {"TeBayMD_MeasurementSystemCodeType", "English", "metric", {}},
      {"TeBayMD_WarningLevelCodeType", {}, "High", "High"},
      {"TeBayMD_WarningLevelCodeType", "Low", "high", {}},
      {"TeBayMD_WarningLevelCodeType", {}, "Medium", {}},
      {"TeBayMD_ReturnsRefundMethodCodeType", {}, "MoneyBackOrReplacement", {}},
      {"TeBayMD_RefundOptionsCodeType", {}, "MoneyBackOrReplacement", "MoneyBackOrReplacement"},
      {"TeBayMD_PayoutMethodType", {}, "Paypal", {}},
      {"TeBayMD_PayoutMethodType", {}, " PAYPAL", {}},
      {"TeBayMD_ShippingServiceType", {}, "domestic", {}},
      {"TeBayMD_ShippingServiceType", {}, " Domestic", {}},
      {"TeBayMD_ShippingServiceType", {}, "", {}},
      {"TeBayMD_ShippingServiceCodeType", {}, "uspspriority", "uspspriority"},
  };
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(std::string(c.cls) + " <- '" + c.text + "'");
    auto e = NewEnum(c.cls);
    // Set outside MessageOf, so a starting value that is itself refused fails the test instead of
    // passing as the expected error.
    if (c.before) e->SetW3CValue(*c.before);
    std::string error = MessageOf([&] { e->SetW3CValue(c.text); });
    if (c.stored) {
      EXPECT_EQ(error, "(no exception)");
      // Fatal, so a null object ends the whole test, later rows included, before its value is
      // read.
      ASSERT_FALSE(e->IsNull());
      EXPECT_EQ(e->GetW3CValue(), *c.stored);
    } else {
      // The message starts with a space and quotes the text untrimmed: for " Metric" two spaces
      // follow the colon.
      EXPECT_EQ(error, " Enum Value Undefined - " + std::string(c.cls) + " : " + c.text);
      // A refused object stays as it was: null without a starting value, and still "English" after
      // "metric" is refused.
      EXPECT_EQ(e->IsNull(), !c.before);
      if (c.before) {
        EXPECT_EQ(e->GetW3CValue(), *c.before);
      }
    }
  }
}

TEST_F(MerchantDataSchemaTest, SetAndIsUseTheTableEntriesExactly) {
  auto ack = TeBayMD_AckCodeType::Make();
  // Asking a null enumeration is an error with its own message, not a false answer.
  EXPECT_EQ(MessageOf([&] { (void)ack->is_Success(); }), "TeBayMD_AckCodeType is Null");
  ack->SetW3CValue("success");  // stored, but no listed value
  EXPECT_FALSE(ack->is_Success() || ack->is_Failure() || ack->is_Warning() || ack->is_PartialFailure());
  auto level = TeBayMD_WarningLevelCodeType::Make();
  EXPECT_EQ(MessageOf([&] { (void)level->is_Low(); }), "TeBayMD_WarningLevelCodeType is Null");
  level->set_High();
  EXPECT_TRUE(level->is_High());
  EXPECT_FALSE(level->is_Low());
  auto refund = TeBayMD_ReturnsRefundMethodCodeType::Make();
  refund->set_MoneyBackorReplacement();  // a closed table always takes its own entries
  EXPECT_EQ(refund->GetW3CValue(), "MoneyBackorReplacement");
  auto measure = TeBayMD_MeasurementSystemCodeType::Make();
  measure->set_Metric();
  EXPECT_TRUE(measure->is_Metric());
  auto relation = TeBayMD_RecipientRelationCodeType::Make();
  relation->set_3();
  EXPECT_TRUE(relation->is_3());
  EXPECT_EQ(relation->GetW3CValue(), "3");
  auto paidBy = TeBayMD_ShippingCostPaidByOptionsCodeType::Make();
  // The underscore belongs to the stored text as well as to the method name.
  paidBy->set_EUSeller_ReturnRights();
  EXPECT_EQ(paidBy->GetW3CValue(), "EUSeller_ReturnRights");
  auto service = TeBayMD_ShippingServiceCodeType::Make();
  service->SetW3CValue("uspspriority");
  // The open table kept the lower-case text as given, and is_ compares case, so the listed value
  // is not recognised.
  EXPECT_FALSE(service->is_USPSPriority());
  service->set_USPSPriority();
  EXPECT_TRUE(service->is_USPSPriority());
  EXPECT_EQ(service->EnumValue(0), TeBayMD_ShippingServiceCodeType_Enum[0]);  // the table, not a copy
}

TEST_F(MerchantDataSchemaTest, LargeTablesHaveTheirSizesAndEnds) {
  struct Ends {
    const char* cls;
    int count;
    // Expected entries from the start and up to the end of the table, both in table order; an
    // empty list checks nothing at that end.
    std::vector<std::string> first, last;
  };
  const Ends kTables[] = {
      {"TeBayMD_ShippingServiceCodeType", 711, {"UPSGround"}, {"eBayNowImmediateDelivery"}},
      {"TeBayMD_AccountDetailEntryCodeType", 349, {"Unknown"}, {}},
      {"TeBayMD_CountryCodeType", 249, {"AF"}, {"ZZ", "RS", "ME"}},
      {"TeBayMD_CurrencyCodeType", 175, {}, {}},
      {"TeBayMD_RecipientRelationCodeType", 4, {"1", "2", "3", "4"}, {}},
  };
  for (const Ends& t : kTables) {
    SCOPED_TRACE(t.cls);
    auto e = NewEnum(t.cls);
    // Fatal, because the indexes below are taken from this count.
    ASSERT_EQ(e->EnumCount(), t.count);
    for (size_t i = 0; i < t.first.size(); ++i) EXPECT_EQ(e->EnumValue(static_cast<int>(i)), t.first[i]);
    // With 249 entries and three expected at the end, i = 0, 1, 2 reads indexes 246, 247 and 248.
    for (size_t i = 0; i < t.last.size(); ++i)
      EXPECT_EQ(e->EnumValue(t.count - static_cast<int>(t.last.size() - i)), t.last[i]);
  }
  // The array holds the entries and no end marker, so its length equals EnumCount.
  EXPECT_EQ(std::size(TeBayMD_ShippingServiceCodeType_Enum), 711u);
}

}  // namespace
}  // namespace orvo::md_test
