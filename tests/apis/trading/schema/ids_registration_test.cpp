// Ids of the Trading classes, the order in which the units register them, name look-up and
// repeated initialisation.
#include <algorithm>
#include <set>

#include "tests/apis/trading/schema/trading_schema_support.h"

namespace orvo::trading_test {
namespace {

struct IdCase {
  const char* name;
  uint16_t id;
};

// A sample, chosen largely at neighbours and block ends: 1010 is the last non-list class, 1011 the
// first list and 1162 the last. A class added in the middle of a block would shift the ids after
// it and show up here.
const IdCase kIds[] = {
    {"TeBayT_string", 0}, {"TeBayT_positiveInteger", 15}, {"TeBayT_AbstractRequestType", 16},
    {"TeBayT_AbstractResponseType", 17}, {"TeBayT_AccountDetailEntryCodeType", 18}, {"TeBayT_AckCodeType", 25},
    {"TeBayT_AddItemRequestType", 30}, {"TeBayT_AddItemRequest", 31}, {"TeBayT_AddItemRequestContainerType", 32},
    {"TeBayT_BuyingSummaryType", 130}, {"TeBayT_CalculatedHandlingDiscountType", 131},
    {"TeBayT_CompleteSaleRequest", 172}, {"TeBayT_CustomSecurityHeaderType", 199},
    {"TeBayT_DutchBINEnabledDefinitionType", 243}, {"TeBayT_EANEnabledDefinitionType", 244},
    {"TeBayT_ErrorType", 285}, {"TeBayT_FeaturedFirstCodeType", 294}, {"TeBayT_FeaturedPlusCodeType", 295},
    {"TeBayT_FulfillmentType", 320}, {"TeBayT_GalleryStatusCodeType", 321},
    {"TeBayT_GetStoreCategoryUpdateStatusRequestType", 433}, {"TeBayT_GetStoreRequestType", 437},
    {"TeBayT_ItemType", 520}, {"TeBayT_ItemTypeCodeType", 521}, {"TeBayT_KTypeSupportedDefinitionType", 522},
    {"TeBayT_NotificationMessageType", 634}, {"TeBayT_NotificationMessage", 635},
    {"TeBayT_RequesterCredentials", 742}, {"TeBayT_RevokeTokenResponse", 796},
    {"TeBayT_SafePaymentRequiredDefinitionType", 797}, {"TeBayT_SetUserNotesRequest", 851},
    {"TeBayT_ShippingRegionCodeType", 874}, {"TeBayT_ShippingServiceCodeType", 875},
    {"TeBayT_ShippingServiceCostOverrideListType", 876}, {"TeBayT_SKUType", 892}, {"TeBayT_UserIDType", 959},
    {"TeBayT_UUIDType", 963}, {"TeBayT_VerifyAddItemRequest", 982}, {"TeBayT_XMLRequesterCredentialsType", 1010},
    {"TeBayT_DiscountReasonCodeType_Array", 1011}, {"TeBayT_string_Array", 1021}, {"TeBayT_ItemType_Array", 1028},
    {"TeBayT_DetailLevelCodeType_Array", 1062}, {"TeBayT_ErrorType_Array", 1063},
    {"TeBayT_ReasonCodeDetailType_Array", 1162},
    // The official-time call: ids of our own choice outside the block 0 to 1162.
    {"TeBayT_GeteBayOfficialTimeRequestType", 1163}, {"TeBayT_GeteBayOfficialTimeRequest", 1164},
    {"TeBayT_GeteBayOfficialTimeResponseType", 1165}, {"TeBayT_GeteBayOfficialTimeResponse", 1166},
    // The picture-service unit.
    {"TeBayT_EPSPictureFileType", 19999}, {"TeBayT_EPSRequestType", 19998}, {"TeBayT_EPSPictureURLType", 19997},
    {"TeBayT_EPSResponseType", 19996},
};

// The id is read in three ways, from the class record, through the static function and from a live
// object, and all must agree.
TEST_F(TradingSchemaTest, ClassesHaveTheirIds) {
  for (const IdCase& c : kIds) {
    SCOPED_TRACE(c.name);
    const ClassInfo& info = Cls(c.name);
    EXPECT_EQ(info.rttiId, c.id);
    EXPECT_EQ(TXWSDLClass::getRTTIID(info), c.id);
    EXPECT_EQ(New(c.name)->getRTTIID(), c.id);
  }
  EXPECT_EQ(TeBayT_ItemType::kClassInfo.rttiId, 520);
  EXPECT_EQ(TeBayT_ItemType_Array::kClassInfo.rttiId, 1028);
}

// The 1167 ids are 1011 non-list classes (0 to 1010), 152 lists (1011 to 1162) and the 4
// official-time classes (1163 to 1166). The picture-service classes, with ids from 19996 to 19999,
// must not be among TradingClasses() or the count fails.
TEST_F(TradingSchemaTest, IdsFillTheBlockWithoutGaps) {
  std::vector<uint16_t> ids;
  for (const ClassInfo* c : TradingClasses()) ids.push_back(c->rttiId);
  std::sort(ids.begin(), ids.end());
  ASSERT_EQ(ids.size(), 1167u);
  // After sorting, each id must equal its index, which rules out gaps and duplicates at once.
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], i);
  // The array flag and the id range must agree in both directions: no list outside 1011 to 1162
  // and no other class inside.
  for (const ClassInfo* c : TradingClasses()) EXPECT_EQ(c->Has(kClassArray), c->rttiId >= 1011 && c->rttiId <= 1162);
}

// The Trading block of the registry: the position of TeBayT_string and the 1,167 entries after it.
std::vector<const ClassInfo*> TradingBlock() {
  std::vector<const ClassInfo*> all = ClassRegistry::All();
  auto first = std::find(all.begin(), all.end(), &TeBayT_string::kClassInfo);
  // The ASSERT macros return without a value and so cannot be used in a function that returns a
  // vector. The callers assert the block's size instead before they index into it.
  EXPECT_NE(first, all.end());
  EXPECT_GE(all.end() - first, 1167);
  // The minimum keeps the range inside the registry when fewer entries follow; if TeBayT_string is
  // not found, the block is empty.
  return std::vector<const ClassInfo*>(first, first + std::min<ptrdiff_t>(1167, all.end() - first));
}

// Comparing names instead of pointers makes a failed comparison readable.
std::vector<std::string> Names(std::vector<const ClassInfo*>::const_iterator a,
                               std::vector<const ClassInfo*>::const_iterator b) {
  std::vector<std::string> out;
  for (; a != b; ++a) out.emplace_back((*a)->name);
  return out;
}

// For these classes the position in the block equals the id. Lists do not follow this rule, so the
// loop stops at 1010.
TEST_F(TradingSchemaTest, NonListClassesRegisterInIdOrder) {
  auto block = TradingBlock();
  ASSERT_EQ(block.size(), 1167u);
  for (uint16_t i = 0; i <= 1010; ++i) ASSERT_EQ(block[i]->rttiId, i) << block[i]->name;
  EXPECT_STREQ(block[0]->name, "TeBayT_string");
  EXPECT_STREQ(block[17]->name, "TeBayT_AbstractResponseType");
  EXPECT_STREQ(block[1010]->name, "TeBayT_XMLRequesterCredentialsType");
}

TEST_F(TradingSchemaTest, ListsRegisterInOrderOfFirstUse) {
  auto block = TradingBlock();
  ASSERT_EQ(block.size(), 1167u);
  // First use: the non-list classes in id order, each with its own properties in declaration order.
  std::vector<const ClassInfo*> expected;
  // Rebuilds the expected order from the property tables instead of a fixed list, so the test
  // follows the schema. It relies on positions 0 to 1010 being the non-list classes in id order,
  // which the test above checks.
  for (uint16_t i = 0; i <= 1010; ++i)
    for (uint16_t k = 0; k < block[i]->propCount; ++k) {
      const ClassInfo* t = block[i]->props[k].type;
      // A list type used by several properties counts at its first use only. The vector is
      // searched rather than replaced by a set because the order of insertion is the result.
      if (t->Has(kClassArray) && std::find(expected.begin(), expected.end(), t) == expected.end())
        expected.push_back(t);
    }
  ASSERT_EQ(expected.size(), 152u);
  // The end is exclusive: positions 1011 to 1162 hold the 152 lists, and the official-time classes
  // start at 1163.
  EXPECT_EQ(Names(block.begin() + 1011, block.begin() + 1163), Names(expected.begin(), expected.end()));
  EXPECT_EQ(Names(block.begin() + 1011, block.begin() + 1017),
            (std::vector<std::string>{"TeBayT_DetailLevelCodeType_Array", "TeBayT_string_Array",
                                      "TeBayT_ErrorType_Array", "TeBayT_AccountEntryType_Array",
                                      "TeBayT_AdditionalAccountType_Array", "TeBayT_DiscountReasonCodeType_Array"}));
  // Position and id differ for lists: the first one registered has id 1062, while id 1011 belongs
  // to TeBayT_DiscountReasonCodeType_Array, sixth in the order above.
  EXPECT_EQ(block[1011]->rttiId, 1062);
  EXPECT_EQ(Names(block.begin() + 1160, block.begin() + 1163),
            (std::vector<std::string>{"TeBayT_ShippingRegionCodeType_Array", "TeBayT_CountryCodeType_Array",
                                      "TeBayT_ReasonCodeDetailType_Array"}));
  EXPECT_EQ(Names(block.begin() + 1163, block.end()),
            (std::vector<std::string>{"TeBayT_GeteBayOfficialTimeRequestType", "TeBayT_GeteBayOfficialTimeRequest",
                                      "TeBayT_GeteBayOfficialTimeResponseType",
                                      "TeBayT_GeteBayOfficialTimeResponse"}));
}

// These four register in the order of falling ids, 19999 down to 19996. They are searched for on
// their own because their place relative to the Trading block is not fixed here.
TEST_F(TradingSchemaTest, PictureServiceTypesRegisterInTheirOrder) {
  std::vector<const ClassInfo*> all = ClassRegistry::All();
  auto first = std::find(all.begin(), all.end(), &TeBayT_EPSPictureFileType::kClassInfo);
  // Also stops the test when the class is not registered, since the distance to the end is then 0.
  ASSERT_GE(all.end() - first, 4);
  EXPECT_EQ(Names(first, first + 4),
            (std::vector<std::string>{"TeBayT_EPSPictureFileType", "TeBayT_EPSRequestType",
                                      "TeBayT_EPSPictureURLType", "TeBayT_EPSResponseType"}));
  EXPECT_TRUE(TeBayT_EPSRequestType::kClassInfo.InheritsFrom(&TeBayT_AbstractRequestType::kClassInfo));
  EXPECT_TRUE(TeBayT_EPSResponseType::kClassInfo.InheritsFrom(&TeBayT_AbstractResponseType::kClassInfo));
}

TEST_F(TradingSchemaTest, LookupFindsClassesButNoEnumerator) {
  for (const char* name : {"TeBayT_GetItemResponse", "TeBayT_ItemType_Array", "TeBayT_ErrorType_Array",
                           "TeBayT_AckCodeType", "TeBayT_GeteBayOfficialTimeRequest", "TeBayT_EPSRequestType"})
    EXPECT_NE(ClassRegistry::Find(name), nullptr) << name;
  EXPECT_EQ(ClassRegistry::Find("TeBayT_GetItemResponse"), &TeBayT_GetItemResponse::kClassInfo);
  // The look-up ignores letter case.
  EXPECT_EQ(ClassRegistry::Find("tebayt_getitemresponse"), &TeBayT_GetItemResponse::kClassInfo);
  EXPECT_EQ(ClassRegistry::Find("TeBayT_ErrorType_Enumerator"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TeBayT_ItemType_Enumerator"), nullptr);
  // Find answers an unknown name with null, Get raises. A name one letter short is unknown too, so
  // there is no match by prefix.
  EXPECT_THROW(ClassRegistry::Get("TeBayT_ItemTyp"), EClassNotFound);
}

// Each Initialize here is paired with a Finalize, in reverse order, so the fixture's own hold on
// the units is left as it was.
TEST_F(TradingSchemaTest, RepeatedInitialisationRegistersNothingAndFinalisationUnregistersNothing) {
  size_t before = ClassRegistry::All().size();
  eBayTradingAPI_Initialize();
  ORVOAPI_Initialize();
  EXPECT_EQ(ClassRegistry::All().size(), before);
  ORVOAPI_Finalize();
  eBayTradingAPI_Finalize();
  // The fixture's initialisation still holds the units and the base run-time.
  EXPECT_NE(ORVORTTICache, nullptr);
  EXPECT_EQ(ClassRegistry::All().size(), before);
  EXPECT_NE(ClassRegistry::Find("TeBayT_ItemType"), nullptr);
  EXPECT_TRUE(New("TeBayT_ItemType")->IsNull());
}

// Uses no fixture, so no fixture's initialisation surrounds these calls.
TEST(TradingSchemaUnit, LastFinalisationLeavesTheClassesRegistered) {
  eBayTradingAPI_Initialize();
  // Counted after the first initialisation, as the classes may not be registered before it.
  size_t n = ClassRegistry::All().size();
  eBayTradingAPI_Finalize();
  EXPECT_EQ(ClassRegistry::All().size(), n);
  EXPECT_EQ(ClassRegistry::Find("TeBayT_ItemType"), &TeBayT_ItemType::kClassInfo);
  // A later load finds them in place and registers nothing twice.
  eBayTradingAPI_Initialize();
  EXPECT_EQ(ClassRegistry::All().size(), n);
  eBayTradingAPI_Finalize();
}

}  // namespace
}  // namespace orvo::trading_test
