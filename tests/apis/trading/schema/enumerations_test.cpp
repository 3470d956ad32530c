// Enumerations: set_/is_ pairs over the shared value tables, the null check, closed tables that
// refuse any text not exactly listed, open ones that take anything.
#include <functional>
#include <set>

#include "tests/apis/trading/schema/trading_schema_support.h"

namespace orvo::trading_test {
namespace {

std::unique_ptr<TXWSDLEnum> NewEnum(std::string_view name) {
  return std::unique_ptr<TXWSDLEnum>(As<TXWSDLEnum>(TXWSDLClass::CreateByClass(Cls(name), nullptr)));
}

TEST_F(TradingSchemaTest, SetThenIsAnswersForThatValueOnly) {
  auto ack = TeBayT_AckCodeType::Make();
  ack->set_Warning();
  EXPECT_TRUE(ack->is_Warning());
  EXPECT_FALSE(ack->is_Success());
  EXPECT_FALSE(ack->is_Failure());
  EXPECT_FALSE(ack->is_PartialFailure());
  EXPECT_EQ(ack->GetW3CValue(), "Warning");
  ack->set_PartialFailure();
  EXPECT_TRUE(ack->is_PartialFailure());
  EXPECT_FALSE(ack->is_Warning());
  // Same texts in another order: each class uses its own table.
  auto owner = TeBayT_AddressOwnerCodeType::Make();
  auto source = TeBayT_BuyerProtectionSourceCodeType::Make();
  owner->set_eBay();
  source->set_eBay();
  EXPECT_EQ(owner->GetW3CValue(), "eBay");
  EXPECT_EQ(source->GetW3CValue(), "eBay");
  EXPECT_FALSE(owner->is_PayPal());
  EXPECT_TRUE(source->is_eBay());
  auto entry = TeBayT_AccountDetailEntryCodeType::Make();
  entry->set_VATStatusChange_Denied();
  EXPECT_EQ(entry->GetW3CValue(), "VATStatusChange_Denied");
}

TEST_F(TradingSchemaTest, IsOnANullValueRaises) {
  auto ack = TeBayT_AckCodeType::Make();
  EXPECT_EQ(MessageOf([&] { (void)ack->is_Success(); }), "TeBayT_AckCodeType is Null");
  ack->set_Success();
  ack->Clear();
  EXPECT_EQ(MessageOf([&] { (void)ack->is_Success(); }), "TeBayT_AckCodeType is Null");
  auto ship = TeBayT_ShippingServiceCodeType::Make();
  EXPECT_EQ(MessageOf([&] { (void)ship->is_UPSGround(); }), "TeBayT_ShippingServiceCodeType is Null");
}

TEST_F(TradingSchemaTest, ValueTablesAreSharedNotCopied) {
  auto a = TeBayT_AckCodeType::Make();
  auto b = TeBayT_AckCodeType::Make();
  EXPECT_EQ(a->EnumValue(2), TeBayT_AckCodeType_Enum[2]);
  EXPECT_EQ(b->EnumValue(2), TeBayT_AckCodeType_Enum[2]);
  EXPECT_STREQ(TeBayT_AckCodeType_Enum[2], "Warning");
  EXPECT_EQ(std::size(TeBayT_AckCodeType_Enum), 4u);
  EXPECT_EQ(std::size(TeBayT_ShippingServiceCodeType_Enum), 711u);
}

// An enumeration object holds no table: it is the size of a string object and reads its class's.
static_assert(sizeof(TeBayT_DetailLevelCodeType) == sizeof(TXWSDLString));
static_assert(sizeof(TeBayT_ShippingServiceCodeType) == sizeof(TXWSDLString));

// A table bound to one object by SetEnumArray is that object's alone: other objects of the class,
// its absent stand-in and objects made later keep the class's; the class's own table bound again
// drops the binding. The object's checks, its text and its reading all follow the table in force.
TEST_F(TradingSchemaTest, ATableBoundToOneObjectIsThatObjectsAlone) {
  static const char* const kOwn[] = {"ReturnAll", "Everything"};
  auto bound = TeBayT_DetailLevelCodeType::Make();
  auto other = TeBayT_DetailLevelCodeType::Make();
  bound->SetEnumArray(kOwn, 2, false);
  EXPECT_EQ(bound->EnumCount(), 2);
  EXPECT_EQ(bound->EnumValue(1), kOwn[1]);
  EXPECT_FALSE(bound->IsCustomValueAllowed());
  bound->SetW3CValue("Everything");
  EXPECT_EQ(bound->GetW3CValue(), "Everything");
  EXPECT_EQ(MessageOf([&] { bound->SetW3CValue("ItemReturnDescription"); }),
            " Enum Value Undefined - TeBayT_DetailLevelCodeType : ItemReturnDescription");
  EXPECT_EQ(bound->GetW3CValue(), "Everything");

  const auto& standIn = static_cast<const TXWSDLEnum&>(TXWSDLClass::Absent(TeBayT_DetailLevelCodeType::kClassInfo));
  auto later = TeBayT_DetailLevelCodeType::Make();
  for (const TXWSDLEnum* e : {static_cast<const TXWSDLEnum*>(other.get()), &standIn,
                              static_cast<const TXWSDLEnum*>(later.get())}) {
    EXPECT_EQ(e->EnumCount(), 7);
    EXPECT_EQ(e->EnumValue(0), TeBayT_DetailLevelCodeType_Enum[0]);
    EXPECT_FALSE(e->IsCustomValueAllowed());
  }
  // The stand-in is shared by every reader: it keeps its class's table.
  EXPECT_THROW(const_cast<TXWSDLEnum&>(standIn).SetEnumArray(kOwn, 2, true), Exception);
  EXPECT_EQ(standIn.EnumCount(), 7);
  EXPECT_THROW(other->SetW3CValue("Everything"), Exception);
  other->SetW3CValue("ReturnAll");
  EXPECT_TRUE(other->is_ReturnAll());

  // Open now: any text; a text that is an entry still reads as the entry.
  bound->SetEnumArray(kOwn, 2, true);
  EXPECT_TRUE(bound->IsCustomValueAllowed());
  bound->SetW3CValue("Anything at all");
  EXPECT_EQ(bound->GetW3CValue(), "Anything at all");
  bound->SetW3CValue("Everything");
  EXPECT_EQ(bound->RawText().data(), kOwn[1]);

  // The class's table again: the object is as any other of its class, its text kept.
  bound->SetEnumArray(TeBayT_DetailLevelCodeType_Enum, 7, false);
  EXPECT_EQ(bound->EnumCount(), 7);
  EXPECT_EQ(bound->GetW3CValue(), "Everything");
  EXPECT_THROW(bound->SetW3CValue("Anything at all"), Exception);
  bound->SetW3CValue("ReturnAll");
  EXPECT_TRUE(bound->is_ReturnAll());

  // No table at all: a closed enumeration then takes nothing, an open one anything.
  bound->SetEnumArray(nullptr, 5, false);
  EXPECT_EQ(bound->EnumCount(), 0);
  EXPECT_THROW(bound->SetW3CValue("ReturnAll"), Exception);
  bound->SetEnumArray(nullptr, 0, true);
  bound->SetW3CValue("ReturnAll");
  EXPECT_EQ(bound->GetW3CValue(), "ReturnAll");
}

// A program's class derived from an enumeration class states no table: it reads its parent's.
class TTest_DetailLevel : public TeBayT_DetailLevelCodeType {
  ORVO_SCHEMA_CLASS(TTest_DetailLevel, TeBayT_DetailLevelCodeType)
};
constinit const ClassInfo TTest_DetailLevel::kClassInfo{.name = "TTest_DetailLevel",
                                                        .parent = &TeBayT_DetailLevelCodeType::kClassInfo,
                                                        .create = &TTest_DetailLevel::CreateInstance,
                                                        .flags = kFlagsEnum,
                                                        .rttiId = 29001};

TEST_F(TradingSchemaTest, AClassDerivedFromAnEnumerationReadsItsParentsTable) {
  auto level = TTest_DetailLevel::Make();
  EXPECT_EQ(level->EnumCount(), 7);
  EXPECT_EQ(level->EnumValue(6), TeBayT_DetailLevelCodeType_Enum[6]);
  level->set_ReturnAll();
  EXPECT_TRUE(level->is_ReturnAll());
  EXPECT_THROW(level->SetW3CValue("returnall"), Exception);
}

// A child of a tree bound to a table of its own keeps it through a read into the tree, a copy
// into it and a write of it, and goes with its tree as any other.
TEST_F(TradingSchemaTest, AChildBoundToATableOfItsOwnIsReadCopiedAndWrittenThroughIt) {
  static const char* const kOwn[] = {"BestEffort", "Strict"};
  auto request = TeBayT_GeteBayOfficialTimeRequestType::Make();
  request->ErrorHandling()->SetEnumArray(kOwn, 2, false);
  request->FromUnicodeString(u"<R><ErrorHandling>Strict</ErrorHandling></R>");
  EXPECT_EQ(request->ErrorHandling()->GetW3CValue(), "Strict");
  EXPECT_EQ(request->ErrorHandling()->EnumCount(), 2);
  EXPECT_THROW(request->FromUnicodeString(u"<R><ErrorHandling>FailOnError</ErrorHandling></R>"), Exception);

  auto source = TeBayT_GeteBayOfficialTimeRequestType::Make();
  source->ErrorHandling()->SetW3CValue("BestEffort");
  request->CopyFrom(*source);
  EXPECT_EQ(request->ErrorHandling()->GetW3CValue(), "BestEffort");
  EXPECT_EQ(request->ErrorHandling()->RawText().data(), kOwn[0]);
  EXPECT_EQ(request->ErrorHandling()->EnumValue(0), kOwn[0]);
  EXPECT_NE(request->ToUnicodeString("R", false, false).find(u"<ErrorHandling>BestEffort</ErrorHandling>"),
            std::u16string::npos);
  // The source's own child keeps its class's table.
  EXPECT_EQ(source->ErrorHandling()->EnumCount(), 4);
}

// Variants of a listed text that a closed table refuses.
std::vector<std::string> NearMisses(const std::string& v) {
  std::vector<std::string> out = {" " + v, v + " ", " " + v + " ", v + "\t"};
  if (LowerAscii(v) != v) out.push_back(LowerAscii(v));
  if (UpperAscii(v) != v) out.push_back(UpperAscii(v));
  return out;
}

TEST_F(TradingSchemaTest, ClosedEnumerationsTakeExactlyTheirValues) {
  int closed = 0;
  for (const ClassInfo* c : TradingClasses()) {
    if (!c->Has(kClassEnum)) continue;
    auto e = NewEnum(c->name);
    if (e->IsCustomValueAllowed()) continue;
    ++closed;
    for (int32_t k = 0; k < e->EnumCount(); ++k) {
      std::string v = e->EnumValue(k);
      e->SetW3CValue(v);
      EXPECT_EQ(e->GetW3CValue(), v);
      for (const std::string& miss : NearMisses(v)) {
        EXPECT_EQ(MessageOf([&] { e->SetW3CValue(miss); }),
                  " Enum Value Undefined - " + std::string(c->name) + " : " + miss);
        EXPECT_EQ(e->GetW3CValue(), v) << "a refused text changed " << c->name;
      }
    }
    // A fresh value stays null after a refusal.
    auto fresh = NewEnum(c->name);
    EXPECT_THROW(fresh->SetW3CValue("NoSuchValue"), Exception);
    EXPECT_TRUE(fresh->IsNull());
  }
  EXPECT_EQ(closed, 14);
}

struct RefusalCase {
  const char* cls;
  const char* text;
};

TEST_F(TradingSchemaTest, ClosedEnumerationsRefuseTheTypicalMistakes) {
  const RefusalCase cases[] = {
      {"TeBayT_DetailLevelCodeType", "returnall"},
      {"TeBayT_DetailLevelCodeType", " ReturnAll"},
      {"TeBayT_ReturnsRefundMethodCodeType", "MoneyBackOrReplacement"},
      {"TeBayT_ReturnsDurationCodeType", "Days_45"},
      {"TeBayT_MeasurementSystemCodeType", "Imperial"},
      {"TeBayT_WarningLevelCodeType", "low"},
      {"TeBayT_BusinessRoleType", "shopper"},
  };
  for (const RefusalCase& c : cases) {
    auto e = NewEnum(c.cls);
    EXPECT_EQ(MessageOf([&] { e->SetW3CValue(c.text); }),
              std::string(" Enum Value Undefined - ") + c.cls + " : " + c.text);
    EXPECT_TRUE(e->IsNull()) << c.cls;
  }
  auto refund = TeBayT_ReturnsRefundMethodCodeType::Make();
  refund->SetW3CValue("MoneyBackorReplacement");
  EXPECT_TRUE(refund->is_MoneyBackorReplacement());
  auto level = TeBayT_DetailLevelCodeType::Make();
  level->set_ReturnAll();  // set_ never fails, also on a closed table
  EXPECT_TRUE(level->is_ReturnAll());
}

TEST_F(TradingSchemaTest, OpenEnumerationsTakeAnyTextAndThenNoIsMatches) {
  auto severity = TeBayT_SeverityCodeType::Make();
  severity->SetW3CValue("Catastrophe");
  EXPECT_EQ(severity->GetW3CValue(), "Catastrophe");
  EXPECT_FALSE(severity->is_Warning());
  EXPECT_FALSE(severity->is_Error());
  auto ship = TeBayT_ShippingServiceCodeType::Make();
  ship->SetW3CValue("upsground");
  for (int32_t k = 0; k < ship->EnumCount(); ++k) EXPECT_NE(ship->GetW3CValue(), ship->EnumValue(k));
  EXPECT_FALSE(ship->is_UPSGround());
  auto country = TeBayT_CountryCodeType::Make();
  country->set_US();
  EXPECT_TRUE(country->is_US());
  EXPECT_FALSE(country->is_GB());
}

TEST_F(TradingSchemaTest, ShippingServiceCodeTypeHasItsSevenHundredElevenPairs) {
  auto ship = TeBayT_ShippingServiceCodeType::Make();
  ASSERT_EQ(ship->EnumCount(), 711);
  EXPECT_STREQ(ship->EnumValue(0), "UPSGround");
  EXPECT_STREQ(ship->EnumValue(710), "eBayNowImmediateDelivery");
  ship->set_UPSGround();
  EXPECT_TRUE(ship->is_UPSGround());
  EXPECT_FALSE(ship->is_UPS3rdDay());
  ship->set_eBayNowImmediateDelivery();
  EXPECT_TRUE(ship->is_eBayNowImmediateDelivery());
  ship->set_UK_RoyalMailNextDay();
  EXPECT_EQ(ship->GetW3CValue(), "UK_RoyalMailNextDay");
  ship->set_UPS2ndDay();
  EXPECT_TRUE(ship->is_UPS2ndDay());
  EXPECT_FALSE(ship->is_UPS3rdDay());
  const std::set<std::string_view> sites = {"AT", "AU", "BEFR", "BENL", "CA", "CAFR", "CH", "CN", "DE", "ES",
                                            "FR", "HK", "IE", "IN", "IT", "NL", "PL", "SG", "TW", "UK"};
  int prefixed = 0;
  for (int32_t k = 0; k < ship->EnumCount(); ++k) {
    std::string_view v = ship->EnumValue(k);
    size_t us = v.find('_');
    prefixed += us != std::string_view::npos && sites.count(v.substr(0, us));
  }
  EXPECT_EQ(prefixed, 614);
  auto address = TeBayT_AddressAttributeCodeType::Make();
  EXPECT_EQ(address->EnumCount(), 1);
}

TEST_F(TradingSchemaTest, ReservedWordValuesKeepTheirSpelling) {
  auto country = TeBayT_CountryCodeType::Make();
  country->set_IN();
  EXPECT_TRUE(country->is_IN());
  country->set_AS();
  EXPECT_TRUE(country->is_AS());
  country->set_DO();
  EXPECT_EQ(country->GetW3CValue(), "DO");
  country->set_IS();
  EXPECT_FALSE(country->is_TO());
  auto carrier = TeBayT_ShippingCarrierCodeType::Make();
  carrier->set_ASM();
  EXPECT_TRUE(carrier->is_ASM());
}

}  // namespace
}  // namespace orvo::trading_test
