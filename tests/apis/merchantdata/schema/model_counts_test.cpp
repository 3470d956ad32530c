// The generated Merchant Data model against the counts its schema states: families, value
// classes, attribute lists, closed enumerations, the id ranges of the letter groups, the largest
// tables and property lists.
#include <algorithm>
#include <map>
#include <set>

#include "tests/apis/merchantdata/schema/merchantdata_schema_support.h"

namespace orvo::md_test {
namespace {

// Sorts the unit's classes into families by flag and parent and compares the tallies with fixed
// numbers. FamilyOf makes the choice, and the tests use it to pick classes from UnitClasses,
// creating an object through NewEnum where a table size or the closed state is needed. The macros
// repeat part of the counting at compile time from the unit's own class lists. The totals of the
// tests depend on one another, so adding a type usually means changing several of them.
enum class Family { Value, Derived, Complex, Enum, List };

// Looks at the direct parent, not the whole ancestry, and the order matters. A class whose parent
// is itself in the unit is Derived, even if its root is TXWSDLClass. What is left has a library
// value class as parent: TeBayMD_string has TXWSDLString, matches none of the tests and ends as
// Value. The parent is read without a null check, so this is for unit classes, not for a root
// class.
Family FamilyOf(const ClassInfo* c) {
  if (c->Has(kClassArray)) return Family::List;
  if (c->parent == &TXWSDLEnum::kClassInfo) return Family::Enum;
  if (c->parent == &TXWSDLClass::kClassInfo) return Family::Complex;
  if (std::string_view(c->parent->name).starts_with("TeBayMD_")) return Family::Derived;
  return Family::Value;
}

// The caller owns the object. The class must be an enumeration, so callers ask FamilyOf first.
std::unique_ptr<TXWSDLEnum> NewEnum(const ClassInfo* c) {
  return std::unique_ptr<TXWSDLEnum>(As<TXWSDLEnum>(TXWSDLClass::CreateByClass(*c, nullptr)));
}

// Turns each entry of a class list into "+1", so the list expands to 0 +1 +1 ... and the compiler
// itself checks the length.
#define ORVO_COUNT(T) +1
static_assert(0 ORVO_EBAYMERCHANTDATAAPI_LISTS(ORVO_COUNT) == 200);    // 200 lists, each with its enumerator
static_assert(0 ORVO_EBAYMERCHANTDATAAPI_CLASSES(ORVO_COUNT) == 1042);  // the type classes
// Requires the named enumerator to be the very same type as the template instance; a class derived
// from it would not pass.
#define ORVO_TYPED_ENUMERATOR(T) static_assert(std::is_same_v<T##_Enumerator, TXWSDLArray_EnumeratorOf<T>>);
ORVO_EBAYMERCHANTDATAAPI_LISTS(ORVO_TYPED_ENUMERATOR)

TEST_F(MerchantDataSchemaTest, FamiliesHaveTheirSizes) {
  // A family that never occurs reads as 0 here, so a lost family fails as a wrong count.
  std::map<Family, int> n;
  int withoutProps = 0, definitions = 0, values = 0, closed = 0;
  for (const ClassInfo* c : UnitClasses()) {
    Family f = FamilyOf(c);
    ++n[f];
    // Derived classes are left out of this count, even those that add no properties of their own.
    if (f == Family::Complex && c->propCount == 0) {
      ++withoutProps;
      definitions += std::string_view(c->name).ends_with("DefinitionType");
    }
    if (f == Family::Enum) {
      auto e = NewEnum(c);
      // Table size and closed state are asked of an object, so one is made for each enumeration.
      values += e->EnumCount();
      closed += !e->IsCustomValueAllowed();
    }
  }
  // The first four families are the types, 16 + 88 + 629 + 309 = 1042; the 200 lists bring the
  // total to 1242.
  EXPECT_EQ(n[Family::Value], 16);
  EXPECT_EQ(n[Family::Derived], 88);
  EXPECT_EQ(n[Family::Complex], 629);
  EXPECT_EQ(n[Family::Enum], 309);
  EXPECT_EQ(n[Family::List], 200);
  EXPECT_EQ(withoutProps, 147);
  // Part of the 147 above, which leaves six classes without properties that have other names.
  EXPECT_EQ(definitions, 141);
  EXPECT_EQ(values, 3632);
  EXPECT_EQ(closed, 16);
  EXPECT_EQ(UnitClasses().size(), 1242u);  // every type and list class; the 200 enumerators are not registered
// Joins the list's name and the suffix into one string at compile time; Find gives null for a name
// that is not registered.
#define ORVO_NO_ENUMERATOR(T) EXPECT_EQ(ClassRegistry::Find(#T "_Enumerator"), nullptr) << #T;
  ORVO_EBAYMERCHANTDATAAPI_LISTS(ORVO_NO_ENUMERATOR)
}

TEST_F(MerchantDataSchemaTest, ValueClassesComeFirstOverTheirBaseClasses) {
  const std::pair<const char*, const ClassInfo*> kValues[] = {
      {"string", &TXWSDLString::kClassInfo},       {"double", &TXWSDLDouble::kClassInfo},
      {"float", &TXWSDLFloat::kClassInfo},         {"int", &TXWSDLInt::kClassInfo},
      {"decimal", &TXWSDLDecimal::kClassInfo},     {"boolean", &TXWSDLBoolean::kClassInfo},
      {"long", &TXWSDLLong::kClassInfo},           {"dateTime", &TXWSDLDateTime::kClassInfo},
      {"time", &TXWSDLTime::kClassInfo},           {"date", &TXWSDLDate::kClassInfo},
      {"duration", &TXWSDLDuration::kClassInfo},   {"anyURI", &TXWSDLAnyURI::kClassInfo},
      {"token", &TXWSDLToken::kClassInfo},         {"base64Binary", &TXWSDLBase64Binary::kClassInfo},
      {"base64BinaryType", &TXWSDLBase64Binary::kClassInfo}, {"positiveInteger", &TXWSDLPositiveInteger::kClassInfo},
  };
  uint16_t id = 10000;
  for (auto [name, base] : kValues) {
    const ClassInfo& c = Cls(std::string("TeBayMD_") + name);
    // Row order is part of the check: the expected id goes up by one per row, from 10000 to 10015,
    // right below the first letter group at 10016.
    EXPECT_EQ(c.rttiId, id++) << name;
    EXPECT_EQ(c.parent, base) << name;
  }
  EXPECT_EQ(ClassRegistry::Find("TeBayMD_integer"), nullptr);
}

TEST_F(MerchantDataSchemaTest, AttributeBearingClassesHaveTheirListsAfterConstruction) {
  // Keys leave out the TeBayMD_ prefix. The lists are compared in order and with the spelling
  // AttributeList gives, leading underscores included.
  const std::map<std::string, std::vector<std::string>> kAttrs = {
      {"AddressAttributeType", {"_type"}},
      {"AmountType", {"currencyID"}},
      {"AttributeSetType", {"attributeSetID", "attributeSetVersion"}},
      {"AttributeType", {"attributeID", "attributeLabel"}},
      {"BasicAmountType", {"currencyID"}},
      {"BuyerPackageEnclosureType", {"_type"}},
      {"CategoryMappingType", {"oldID", "id"}},
      {"CharityAffiliationType", {"id", "_type"}},
      {"CharityIDType", {"_type"}},
      {"CharityInfoType", {"id"}},
      {"DataElementSetType", {"attributeSetID"}},
      {"eBayTaxReferenceValue", {"_name"}},
      {"ErrorParameterType", {"ParamID"}},
      {"FeedbackRequirementsType", {"minimum"}},
      {"HistogramEntryType", {"id", "_name"}},
      {"LabelType", {"visible"}},
      {"ListingDurationDefinitionsType", {"Version"}},
      {"ListingDurationDefinitionType", {"durationSetID"}},
      {"ListingDurationReferenceType", {"_type"}},
      {"MeasureType", {"_unit", "measurementSystem"}},
      {"ProductFamilyType", {"hasMoreChildren"}},
      {"ProductInfoType", {"productInfoID"}},
      {"ProductType", {"productID", "stockPhotoURL", "title"}},
      {"QuantityType", {"_unit"}},
      {"ReasonCodeDetailType", {"codeID"}},
      {"RefundLineType", {"currencyID", "_type"}},
      {"TaxIdentifierAttributeType", {"_name"}},
      {"TransactionReferenceType", {"_type"}},
      {"UserIdentityType", {"_type"}},
  };
  std::map<std::string, std::vector<std::string>> found;
  for (const ClassInfo* c : UnitClasses()) {
    if (c->Has(kClassArray)) continue;
    // Asked of a new object, so this covers what construction sets up, not just the class info.
    std::vector<std::string> attrs = New(c->name)->AttributeList();
    // Drops the eight characters of TeBayMD_. Classes without attributes are not recorded, so one
    // that gains its first attribute appears as an extra key and one that loses its last as a
    // missing key.
    if (!attrs.empty()) found[std::string(c->name).substr(8)] = attrs;
  }
  EXPECT_EQ(found, kAttrs);
}

TEST_F(MerchantDataSchemaTest, SixteenEnumerationsAreClosed) {
  // Spelling and case matter, as closed tables refuse other forms: the refund entry is
  // MoneyBackorReplacement, with a small "or".
  const std::map<std::string, std::vector<std::string>> kClosed = {
      {"BusinessRoleType", {"Shopper", "FullMarketPlaceParticipant"}},
      {"CollectionMethodCodeType", {"INVOICE", "NET"}},
      {"DetailLevelCodeType", {"ReturnAll", "ItemReturnDescription", "ItemReturnAttributes", "ItemReturnCategories",
                               "ReturnSummary", "ReturnHeaders", "ReturnMessages"}},
      {"ErrorHandlingCodeType", {"Legacy", "BestEffort", "AllOrNothing", "FailOnError"}},
      {"FeenettingStatusCodeType", {"Enabled", "Disabled", "Exempted"}},
      {"ListingSubtypeEnum", {"ClassifiedAd", "LocalMarketBestOfferOnly"}},
      {"MeasurementSystemCodeType", {"English", "Metric"}},
      {"PayoutMethodType", {"PAYPAL", "EFT", "MONEYBOOKERS"}},
      {"ProfileCategoryGroupCodeType", {"Inherit", "None", "ALL", "MOTORS_VEHICLE"}},
      {"ReasonHideFromSearchCodeType", {"DuplicateListing", "OutOfStock"}},
      {"ReturnsAcceptedCodeType", {"ReturnsAccepted", "ReturnsNotAccepted"}},
      {"ReturnsDurationCodeType", {"Days_14", "Days_30", "Days_60"}},
      {"ReturnsRefundMethodCodeType", {"MoneyBack", "MoneyBackorReplacement"}},
      {"ReturnsShipmentPayeeCodeType", {"Buyer", "Seller"}},
      {"ShippingServiceType", {"Domestic", "International"}},
      {"WarningLevelCodeType", {"Low", "High"}},
  };
  std::map<std::string, std::vector<std::string>> found;
  for (const ClassInfo* c : UnitClasses()) {
    if (FamilyOf(c) != Family::Enum) continue;
    auto e = NewEnum(c);
    if (e->IsCustomValueAllowed()) continue;
    std::vector<std::string> v;
    // Read in index order, so a reordered table fails as well as a changed one.
    for (int i = 0; i < e->EnumCount(); ++i) v.emplace_back(e->EnumValue(i));
    found[std::string(c->name).substr(8)] = v;
  }
  EXPECT_EQ(found, kClosed);
}

// The letter groups of the unit, each a contiguous id range, with what it holds.
struct Range {
  // Both ends belong to the group: 10016 to 10138 is 123 ids.
  uint16_t first, last;
  // classes is the sum of complex, derived and enums, as in 66 + 19 + 38 = 123. withoutProps is a
  // part of complex, closed is a part of enums, and values adds up the table sizes.
  int classes, complex, withoutProps, derived, enums, closed, values;
};

TEST_F(MerchantDataSchemaTest, LetterGroupsHoldTheirIdRangesAndFamilies) {
  // The rows join without gaps from 10016 to 11041, which is 1026 classes; the 16 value classes
  // before them make 1042. Other columns add up to the totals of the family test too, for example
  // 147 without properties and 3632 values.
  const Range kRanges[] = {
      {10016, 10138, 123, 66, 12, 19, 38, 1, 543},  // AbstractRequestType .. BuyingSummaryType
      {10139, 10280, 142, 91, 27, 2, 49, 2, 721},   // CalculatedHandlingDiscountType .. DutchBINEnabledDefinitionType
      {10281, 10437, 157, 97, 40, 14, 46, 2, 418},  // EANEnabledDefinitionType .. KTypeSupportedDefinitionType
      {10438, 10596, 159, 115, 31, 13, 31, 2, 283}, // LabelType .. OrderType
      {10597, 10839, 243, 136, 21, 26, 81, 7, 379}, // PaginatedItemArrayType .. SeverityCodeType
      {10840, 10861, 22, 14, 0, 0, 8, 0, 241},      // ShipmentDeliveryStatusCodeType .. ShippingRegionCodeType
      {10862, 10871, 10, 6, 1, 0, 4, 1, 723},       // ShippingServiceCodeType .. ShippingTypeCodeType
      {10872, 11041, 170, 104, 15, 14, 52, 1, 324}, // SIFFTASRecommendationsType .. XSLFileType
  };
  std::map<uint16_t, const ClassInfo*> byId;
  for (const ClassInfo* c : UnitClasses()) byId[c->rttiId] = c;
  for (const Range& r : kRanges) {
    SCOPED_TRACE(r.first);
    Range got{r.first, r.last, 0, 0, 0, 0, 0, 0, 0};
    for (uint16_t id = r.first; id <= r.last; ++id) {
      // Fatal, because the map's [] below would add a null entry for a missing id, and FamilyOf
      // would then read through it.
      ASSERT_TRUE(byId.count(id)) << id;
      const ClassInfo* c = byId[id];
      ++got.classes;
      switch (FamilyOf(c)) {
        case Family::Complex:
          ++got.complex;
          got.withoutProps += c->propCount == 0;
          break;
        case Family::Derived:
          ++got.derived;
          break;
        case Family::Enum: {
          ++got.enums;
          auto e = NewEnum(c);
          got.closed += !e->IsCustomValueAllowed();
          got.values += e->EnumCount();
          break;
        }
        // A value or list class inside a group is reported by name, and the loop goes on to the
        // next id.
        default:
          ADD_FAILURE() << c->name << " is no type of a letter group";
      }
    }
    // Compares the seven tallies in one step; the bounds are left out because they were copied
    // from the row.
    EXPECT_EQ(std::tie(got.classes, got.complex, got.withoutProps, got.derived, got.enums, got.closed, got.values),
              std::tie(r.classes, r.complex, r.withoutProps, r.derived, r.enums, r.closed, r.values));
  }
}

TEST_F(MerchantDataSchemaTest, LargestTablesAndPropertyLists) {
  // The count stands first in the pair, so sorting goes by size and then by name.
  std::vector<std::pair<int, std::string>> tables;
  for (const ClassInfo* c : UnitClasses())
    if (FamilyOf(c) == Family::Enum) tables.emplace_back(NewEnum(c)->EnumCount(), std::string(c->name).substr(8));
  // Sorting through reverse iterators puts the largest table first.
  std::sort(tables.rbegin(), tables.rend());
  tables.resize(7);
  EXPECT_EQ(tables, (std::vector<std::pair<int, std::string>>{{711, "ShippingServiceCodeType"},
                                                              {349, "AccountDetailEntryCodeType"},
                                                              {249, "CountryCodeType"},
                                                              {175, "CurrencyCodeType"},
                                                              {166, "ShippingCarrierCodeType"},
                                                              {139, "FeatureIDCodeType"},
                                                              {107, "NotificationEventTypeCodeType"}}));
  // Fixed counts for chosen classes, in no order of size: ItemType has 140 and the next row 144.
  const std::pair<const char*, int> kProps[] = {
      {"ItemType", 140},       {"FeatureDefinitionsType", 144}, {"CategoryFeatureType", 139},
      {"SiteDefaultsType", 145}, {"TransactionType", 75},       {"UserType", 45},
      {"SellerType", 33},      {"ShippingDetailsType", 34},     {"ShipmentType", 27},
      {"StoreType", 19},
  };
  for (auto [name, n] : kProps) EXPECT_EQ(Cls(std::string("TeBayMD_") + name).propCount, n) << name;
}

}  // namespace
}  // namespace orvo::md_test
