// Ids and registration of the Merchant Data unit: type ids by declaration position, the 200 list
// ids in their own block and their element classes, the registration order.
#include <map>
#include <set>

#include "tests/apis/merchantdata/schema/merchantdata_schema_support.h"

namespace orvo::md_test {
namespace {

// Pins the numeric ids of the unit's classes and the order in which they enter the registry. Types
// take 10000 to 11041 and lists 11042 to 11241. The first two tests look classes up by name and
// compare them with fixed tables, so a type inserted in the middle shows up as shifted ids. The
// last one walks UnitClasses, whose order is the registry's own, and works out the expected list
// order from the properties of the types.
TEST_F(MerchantDataSchemaTest, TypeIdsFollowTheDeclarationOrder) {
  // Sample rows, not the full set. Several pin neighbours whose order depends on ignoring letter
  // case: MaximumUnpaidItemStrikesInfoType (10502) stands before
  // MaxItemCompatibilityDefinitionType (10503), and MyeBaySellingSummaryType (10537) before
  // MyMessagesAlertArrayType (10538). A case-sensitive sort would swap both pairs, since capitals
  // come before small letters there.
  const std::pair<const char*, uint16_t> kIds[] = {
      {"string", 10000}, {"AbstractRequestType", 10016}, {"AbstractResponseType", 10017},
      {"AccessRuleCurrentStatusCodeType", 10018}, {"AckCodeType", 10027},
      // A call type stands before its element class, also where the element's name sorts first.
      {"ActiveInventoryReportResponseType", 10028}, {"ActiveInventoryReport", 10029},
      {"ActiveInventoryReportRequestType", 10030}, {"ActiveInventoryReportRequest", 10031},
      {"AddItemRequestType", 10036}, {"AddItemRequest", 10037},
      {"BulkDataExchangeRequestsType", 10116}, {"BulkDataExchangeRequests", 10117},
      {"BulkDataExchangeResponsesType", 10118}, {"BulkDataExchangeResponses", 10119},
      {"CalculatedHandlingDiscountType", 10139}, {"CountryCodeType", 10210}, {"CurrencyCodeType", 10217},
      {"DetailLevelCodeType", 10235}, {"DutchBINEnabledDefinitionType", 10280}, {"EANEnabledDefinitionType", 10281},
      {"ErrorParameterType", 10318}, {"ErrorType", 10319}, {"ItemType", 10435},
      {"KTypeSupportedDefinitionType", 10437}, {"LabelType", 10438}, {"ListingSubtypeCodeType", 10455},
      {"ListingSubtypeEnum", 10456}, {"MaximumUnpaidItemStrikesInfoType", 10502},
      {"MaxItemCompatibilityDefinitionType", 10503}, {"MeasurementSystemCodeType", 10504},
      {"MerchantDataRequestHeaderType", 10512}, {"MyeBaySellingSummaryType", 10537},
      {"MyMessagesAlertArrayType", 10538}, {"OrderType", 10596}, {"PaginatedItemArrayType", 10597},
      {"RefundLineType", 10730}, {"RelistItemRequestType", 10748}, {"RelistItemRequest", 10749},
      {"SeverityCodeType", 10839}, {"ShipmentDeliveryStatusCodeType", 10840}, {"ShippingRegionCodeType", 10861},
      {"ShippingServiceCodeType", 10862}, {"ShippingTypeCodeType", 10871}, {"SIFFTASRecommendationsType", 10872},
      {"SiteCodeType", 10875}, {"VerifyAddFixedPriceItemRequestType", 11011},
      {"VerifyAddFixedPriceItemRequest", 11012}, {"VerifyAddItemRequestType", 11015},
      {"VerifyAddItemRequest", 11016}, {"WarningLevelCodeType", 11032}, {"XMLRequesterCredentialsType", 11040},
      {"XSLFileType", 11041},
  };
  // The rows leave out the TeBayMD_ prefix, which is put back here to form the registered name. A
  // mismatch does not stop the loop, so one run reports every shifted row.
  for (auto [name, id] : kIds) EXPECT_EQ(Cls(std::string("TeBayMD_") + name).rttiId, id) << name;
  // The same id must come back by three routes: the registry lookup in the table above, the static
  // class info, and a live object.
  EXPECT_EQ(TeBayMD_ItemType::kClassInfo.rttiId, 10435);
  EXPECT_EQ(TeBayMD_ItemType::Make()->getRTTIID(), 10435);
}

// The 200 lists, in id order, each named by its element type.
const std::pair<uint16_t, const char*> kLists[] = {
    {11042, "AddFixedPriceItemRequestType"}, {11043, "AddItemRequestType"},
    {11044, "EndFixedPriceItemRequestType"}, {11045, "EndItemRequestType"}, {11046, "OrderAckRequestType"},
    {11047, "RelistFixedPriceItemRequestType"}, {11048, "RelistItemRequestType"},
    {11049, "ReviseFixedPriceItemRequestType"}, {11050, "ReviseInventoryStatusRequestType"},
    {11051, "ReviseItemRequestType"}, {11052, "SetShipmentTrackingInfoRequestType"},
    {11053, "VerifyAddFixedPriceItemRequestType"}, {11054, "VerifyAddItemRequestType"},
    {11055, "AddFixedPriceItemResponseType"}, {11056, "AddItemResponseType"},
    {11057, "EndFixedPriceItemResponseType"}, {11058, "EndItemResponseType"}, {11059, "OrderAckResponseType"},
    {11060, "RelistFixedPriceItemResponseType"}, {11061, "RelistItemResponseType"},
    {11062, "ReviseFixedPriceItemResponseType"}, {11063, "ReviseInventoryStatusResponseType"},
    {11064, "ReviseItemResponseType"}, {11065, "SetShipmentTrackingInfoResponseType"},
    {11066, "VerifyAddFixedPriceItemResponseType"}, {11067, "VerifyAddItemResponseType"},
    {11068, "SKUDetailsType"}, {11069, "DiscountReasonCodeType"}, {11070, "ErrorType"}, {11071, "string"},
    {11072, "InventoryStatusType"}, {11073, "InventoryFeesType"}, {11074, "DetailLevelCodeType"},
    {11075, "ErrorParameterType"}, {11076, "AccountEntryType"}, {11077, "AdditionalAccountType"},
    {11078, "AddressAttributeType"}, {11079, "DeliveryURLDetailType"}, {11080, "AttributeType"},
    {11081, "AttributeSetType"}, {11082, "ValType"}, {11083, "AverageRatingDetailsType"},
    {11084, "BestOfferType"}, {11085, "BidGroupType"}, {11086, "BidGroupItemType"},
    {11087, "BidderDetailType"}, {11088, "ItemBidDetailsType"}, {11089, "BuyerPackageEnclosureType"},
    {11090, "SellerDashboardAlertType"}, {11091, "TaxIdentifierType"}, {11092, "BuyingGuideType"},
    {11093, "DiscountProfileType"}, {11094, "CancelOfferType"}, {11095, "CategoryType"},
    {11096, "ListingDurationReferenceType"}, {11097, "BuyerPaymentMethodCodeType"},
    {11098, "ExtendedProductFinderIDType"}, {11099, "CharacteristicsSetType"}, {11100, "HistogramEntryType"},
    {11101, "CharacteristicType"}, {11102, "CharityAffiliationDetailType"}, {11103, "CharityIDType"},
    {11104, "NonProfitAddressType"}, {11105, "NonProfitSocialAddressType"}, {11106, "CharityAffiliationType"},
    {11107, "ConditionType"}, {11108, "PromotedItemType"}, {11109, "DiscountType"}, {11110, "DisputeType"},
    {11111, "DisputeResolutionType"}, {11112, "DisputeMessageType"}, {11113, "ReturnsRefundMethodCodeType"},
    {11114, "ReturnsAcceptedCodeType"}, {11115, "ReturnsDurationCodeType"},
    {11116, "ReturnsShipmentPayeeCodeType"}, {11117, "PictureURLsType"}, {11118, "FeedbackDetailType"},
    {11119, "FeedbackPeriodType"}, {11120, "FeeType"}, {11121, "RecommendationEngineCodeType"},
    {11122, "SiteCodeType"}, {11123, "ItemType"}, {11124, "ItemBestOffersType"},
    {11125, "ItemCompatibilityType"}, {11126, "NameValueListType"}, {11127, "ItemRatingDetailsType"},
    {11128, "ItemTransactionIDType"}, {11129, "ListingEnhancementsCodeType"}, {11130, "token"},
    {11131, "ListingDurationDefinitionType"}, {11132, "ListingTipType"}, {11133, "LookupAttributeType"},
    {11134, "MarkUpMarkDownEventType"}, {11135, "PolicyViolationDurationDetailsType"}, {11136, "int"},
    {11137, "MaximumUnpaidItemStrikesDurationDetailsType"}, {11138, "MemberMessageExchangeType"},
    {11139, "MessageMediaType"}, {11140, "MembershipDetailType"}, {11141, "MerchantDataVariationType"},
    {11142, "ModifyNameType"}, {11143, "MyMessagesAlertType"}, {11144, "MyMessagesAlertIDType"},
    {11145, "MyMessagesExternalMessageIDType"}, {11146, "MyMessagesMessageType"},
    {11147, "MyMessagesMessageIDType"}, {11148, "MyMessagesFolderSummaryType"},
    {11149, "MyeBayFavoriteSearchType"}, {11150, "SearchFlagCodeType"}, {11151, "MyeBayFavoriteSellerType"},
    {11152, "NotificationDetailsType"}, {11153, "NotificationEnableType"}, {11154, "SummaryEventScheduleType"},
    {11155, "OfferType"}, {11156, "OrderType"}, {11157, "OrderIDType"}, {11158, "OrderTransactionType"},
    {11159, "ExternalTransactionType"}, {11160, "CancelDetailType"}, {11161, "PaymentTransactionCodeType"},
    {11162, "PaymentTransactionType"}, {11163, "TransactionReferenceType"}, {11164, "PickupOptionsType"},
    {11165, "anyURI"}, {11166, "PictureManagerFolderType"}, {11167, "PictureManagerPictureType"},
    {11168, "PictureManagerPictureDisplayType"}, {11169, "VariationSpecificPictureSetType"},
    {11170, "ProductType"}, {11171, "ProductInfoType"}, {11172, "DataElementSetType"},
    {11173, "ResponseAttributeSetType"}, {11174, "SearchAttributesType"}, {11175, "ProductSuggestionType"},
    {11176, "PromotionDetailsType"}, {11177, "PromotionRuleType"}, {11178, "RefundType"},
    {11179, "RefundFundingSourceType"}, {11180, "RefundTransactionInfoType"}, {11181, "RefundLineType"},
    {11182, "RefundTransactionType"}, {11183, "RequiredSellerActionCodeType"}, {11184, "ProductFamilyType"},
    {11185, "ProductFinderConstraintType"}, {11186, "RefundDetailsType"}, {11187, "ReturnsWithinDetailsType"},
    {11188, "ReturnsAcceptedDetailsType"}, {11189, "WarrantyOfferedDetailsType"},
    {11190, "WarrantyTypeDetailsType"}, {11191, "WarrantyDurationDetailsType"},
    {11192, "ShippingCostPaidByDetailsType"}, {11193, "RestockingFeeValueDetailsType"}, {11194, "ReviewType"},
    {11195, "SKUType"}, {11196, "SellerDiscountType"}, {11197, "ItemIDType"},
    {11198, "AverageRatingSummaryType"}, {11199, "UserAgreementInfoType"}, {11200, "LineItemType"},
    {11201, "ShippingFeatureCodeType"}, {11202, "ShipmentTrackingDetailsType"},
    {11203, "ShippingServiceOptionsType"}, {11204, "InternationalShippingServiceOptionsType"},
    {11205, "FlatRateInsuranceRangeCostType"}, {11206, "ShippingServiceCostOverrideType"},
    {11207, "ShippingTypeCodeType"}, {11208, "ShippingPackageCodeType"}, {11209, "ShippingCarrierCodeType"},
    {11210, "AnnouncementMessageType"}, {11211, "ShippingServicePackageDetailsType"},
    {11212, "ShippingPackageInfoType"}, {11213, "PictureSetMemberType"}, {11214, "StoreColorSchemeType"},
    {11215, "StoreCustomCategoryType"}, {11216, "StoreCustomListingHeaderLinkType"},
    {11217, "StoreCustomPageType"}, {11218, "StoreLogoType"}, {11219, "StoreSubscriptionType"},
    {11220, "StoreThemeType"}, {11221, "AmountType"}, {11222, "SuggestedCategoryType"},
    {11223, "NotificationEventTypeCodeType"}, {11224, "SupportedSellerProfileType"},
    {11225, "TaxIdentifierAttributeType"}, {11226, "TaxJurisdictionType"}, {11227, "TaxDetailsType"},
    {11228, "TopRatedProgramCodeType"}, {11229, "TransactionType"}, {11230, "UnitOfMeasurementType"},
    {11231, "UserIDType"}, {11232, "EBaySubscriptionTypeCodeType"}, {11233, "VariationType"},
    {11234, "PicturesType"}, {11235, "VeROSiteDetailType"}, {11236, "ShippingRegionCodeType"},
    {11237, "CountryCodeType"}, {11238, "VeROReportItemType"}, {11239, "VeROReportedItemType"},
    {11240, "ReasonCodeDetailType"}, {11241, "WantItNowPostType"},
};

// Takes each row through the whole chain from list to element: the list class is found by name,
// its id and element name are compared, a list is made, and the element it creates is checked for
// its class. The element's flags then put the row into one of four tallies, which are compared
// once after the loop.
TEST_F(MerchantDataSchemaTest, EveryListHasItsIdAndElementClass) {
  std::map<std::string, int> kinds;
  for (auto [id, element] : kLists) {
    SCOPED_TRACE(element);
    const std::string elementName = std::string("TeBayMD_") + element;
    const ClassInfo& list = Cls(elementName + "_Array");
    EXPECT_EQ(list.rttiId, id);
    // The list class refers to its element by name, not by a pointer to class info, so the text is
    // compared. The made list must report the same name below.
    EXPECT_STREQ(list.elementClass, elementName.c_str());
    // The registry creates lists without knowing their static type, hence the cast to the common
    // list base, which is enough to ask for the element name and to add an element.
    std::unique_ptr<TXWSDLArray> made(As<TXWSDLArray>(TXWSDLClass::CreateByClass(list, nullptr)));
    EXPECT_EQ(made->GetElementClassName(), elementName);
    TXWSDLClass* item = made->New();
    // Compares addresses of class info, so an element of a base class or of another class fails
    // here even if the names reported above are right.
    EXPECT_EQ(&item->ClassType(), &Cls(elementName));
    const ClassInfo& e = Cls(elementName);
    // The order of these questions matters: the enumeration flag is asked first and the value flag
    // second, so a row is counted once. The id separates the last two groups, since neither flag
    // tells a request or response entry from another complex type. Ids 11042 to 11067 are those
    // entries, which gives 11067 - 11042 + 1 = 26.
    if (e.Has(kClassEnum))
      ++kinds["enumeration"];
    else if (e.Has(kClassValue))
      ++kinds["simple"];
    else if (id <= 11067)
      ++kinds["file entry"];
    else
      ++kinds["complex"];
  }
  EXPECT_EQ(std::size(kLists), 200u);
  // The four tallies add up to the table: 21 + 19 + 26 + 134 = 200. Comparing whole maps also
  // fails on a missing group.
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"enumeration", 21}, {"simple", 19}, {"file entry", 26}, {"complex", 134}}));
  // Every list class of the unit is in the table.
  int lists = 0;
  // Has adds 0 or 1. The rows have 200 different ids and each was matched to a class above, so a
  // total of 200 leaves no list class without a row.
  for (const ClassInfo* c : UnitClasses()) lists += c->Has(kClassArray);
  EXPECT_EQ(lists, 200);
  // The typed classes are asked too, so that Make() and the static class info agree with what the
  // lookup by name gave.
  EXPECT_EQ(TeBayMD_ErrorType_Array::Make()->GetElementClassName(), "TeBayMD_ErrorType");
  EXPECT_EQ(TeBayMD_string_Array::Make()->GetElementClassName(), "TeBayMD_string");
  EXPECT_EQ(TeBayMD_BidGroupType_Array::kClassInfo.rttiId, 11085);
  EXPECT_EQ(TeBayMD_BidderDetailType_Array::kClassInfo.rttiId, 11087);
}

// Checks the registry position by position: 1042 types first, then 200 lists, 1242 in all. The
// expected order of the lists is not written out but rebuilt from the property tables, with a few
// names at both ends fixed by hand.
TEST_F(MerchantDataSchemaTest, TypesRegisterInIdOrderThenListsByFirstUse) {
  const std::vector<const ClassInfo*> reg = UnitClasses();
  // Fatal, because the code below indexes up to 1041 and steps from both ends of the list names,
  // which needs the full size.
  ASSERT_EQ(reg.size(), 1242u);
  // Position and id move together: index 0 has id 10000 and index 1041 has id 11041. The walk at
  // the end relies on this when it takes index order for id order.
  for (size_t i = 0; i < 1042; ++i) EXPECT_EQ(reg[i]->rttiId, 10000 + i) << reg[i]->name;
  EXPECT_STREQ(reg[0]->name, "TeBayMD_string");
  EXPECT_STREQ(reg[1041]->name, "TeBayMD_XSLFileType");
  std::vector<std::string> lists;
  // Everything after the types is taken as a list without looking at its flag. The final
  // comparison settles it, since the names collected there come from list classes alone.
  for (size_t i = 1042; i < reg.size(); ++i) lists.emplace_back(reg[i]->name);
  // Registration order of lists is not their id order: the first one here, of DetailLevelCodeType,
  // has id 11074, and the second, of string, has the lower id 11071.
  EXPECT_EQ(std::vector<std::string>(lists.begin(), lists.begin() + 4),
            (std::vector<std::string>{"TeBayMD_DetailLevelCodeType_Array", "TeBayMD_string_Array",
                                      "TeBayMD_ErrorType_Array", "TeBayMD_AccountEntryType_Array"}));
  // At the far end both orders agree, as these two lists also have the last ids, 11240 and 11241.
  EXPECT_EQ(std::vector<std::string>(lists.end() - 2, lists.end()),
            (std::vector<std::string>{"TeBayMD_ReasonCodeDetailType_Array", "TeBayMD_WantItNowPostType_Array"}));
  // Each list is registered right when a type first uses it: walking the types in id order, their
  // own properties in declaration order.
  std::vector<std::string> firstUse;
  // Lists already met. insert reports true for a new class and false for a known one, so a list
  // used by several types is placed at its first use and later uses add nothing.
  std::set<const ClassInfo*> seen;
  for (size_t i = 0; i < 1042; ++i)
    for (uint16_t k = 0; k < reg[i]->propCount; ++k)
      if (const ClassInfo* t = reg[i]->props[k].type; t->Has(kClassArray) && seen.insert(t).second)
        firstUse.emplace_back(t->name);
  // Equality covers more than order: a list that no type uses would be in the registered names but
  // not in the rebuilt ones, and a list in use but not registered in the unit would be missing
  // from the first.
  EXPECT_EQ(lists, firstUse);
}

}  // namespace
}  // namespace orvo::md_test
