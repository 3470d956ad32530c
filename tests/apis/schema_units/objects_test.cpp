// Objects of the units: what a new object holds, its properties, the null state, attribute
// lists recorded with their "_", and which escaped names travel as attributes or as elements.
#include "base/orvo_rtti.h"
#include "tests/apis/schema_units/schema_units.h"
#include "tests/support/schema_walk.h"

namespace orvo::schema_units {
namespace {

std::vector<std::string> PropertyNames(const ClassInfo& cls) {
  std::vector<std::string> out;
  for (const PropInfo* p : CollectObjectProps(cls)) out.emplace_back(p->name);
  return out;
}

// A new `root` holds at `path` an object of `cls` with `properties` properties (its own and
// inherited); everything reachable from the root is null.
struct HeldCase {
  const char* root;
  const char* path;
  const char* cls;
  int properties;
};

TEST_F(SchemaUnitsTest, NewObjectsHoldNullChildren) {
  const HeldCase cases[] = {
      {"TeBayS_GetSingleItemResponse", "Item", "TeBayS_SimpleItemType", 82},
      {"TeBayS_GeteBayTimeRequest", "", "TeBayS_GeteBayTimeRequest", 1},
      {"TeBayS_AbstractResponseType", "Errors", "TeBayS_ErrorType_Array", 0},
      {"TeBayS_AbstractResponseType", "Ack", "TeBayS_AckCodeType", 0},
      {"TeBayF_FindItemsByKeywordsResponse", "searchResult", "TeBayF_SearchResult", 3},
      {"TeBayBM_FindBestMatchItemDetailsByKeywordsResponse", "searchResult", "TeBayBM_BestMatchSearchResult", 3},
      {"TeBayM_getDealsResponse", "itemRecommendations.item", "TeBayM_Item_Array", 0},
      {"TeBayM_getTopSellingProductsResponse", "productRecommendations.product", "TeBayM_Product_Array", 0},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(std::string(c.root) + "." + c.path);
    auto root = New(c.root);
    TXWSDLClass* held = At(root.get(), c.path);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->ClassType().name, c.cls);
    EXPECT_EQ(static_cast<int>(CollectObjectProps(held->ClassType()).size()), c.properties);
    schema_walk::Walk(*root, [](const TXWSDLClass& o) { EXPECT_TRUE(o.IsNull()) << o.ClassType().name; });
  }
}

TEST_F(SchemaUnitsTest, ClassesCarryTheirBasesPropertiesFirst) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"TeBayS_GeteBayTimeRequest", {"MessageID"}},
      {"TeBayS_GeteBayTimeResponse", {"Timestamp", "Ack", "Errors", "Build", "Version", "CorrelationID"}},
      {"TeBayS_GetUserProfileRequest", {"MessageID", "UserID", "IncludeSelector"}},
      {"TeBayS_CategoryArrayType", {"Category"}},
      {"TeBayS_NameValueListArrayType", {"NameValueList"}},
      {"TeBayF_FindItemsByProductRequest",
       {"paginationInput", "buyerPostalCode", "affiliate", "sortOrder", "productId", "itemFilter", "outputSelector"}},
      {"TeBayF_FindItemsForFavoriteSearchRequest", {"searchId", "searchName", "startTimeFrom", "paginationInput"}},
      {"TeBayF_GetVersionResponse", {"ack", "errorMessage", "version", "timestamp"}},
      {"TeBayBM_FindBestMatchItemDetailsBySellerRequest",
       {"sellerUserName", "categoryId", "paginationInput", "itemFilter", "ignoreFeatured"}},
      {"TeBayBM_GetBestMatchItemDetailsResponse", {"ack", "errorMessage", "version", "timestamp", "item"}},
      {"TeBayBM_GetVersionRequest", {}},
      {"TeBayM_GetTopSellingProductsRequest", {"maxResults", "affiliate"}},
      {"TeBayM_getDealsResponse", {"ack", "errorMessage", "version", "timestamp", "itemRecommendations"}},
      {"TeBayM_GetVersionRequest", {}},
  };
  for (const auto& [cls, names] : cases) EXPECT_EQ(PropertyNames(Cls(cls)), names) << cls;
  // The derived class of Best Match's search item holds the item's properties, then its own.
  const auto best = PropertyNames(Cls("TeBayBM_BestMatchSearchItem"));
  ASSERT_EQ(best.size(), 30u);
  EXPECT_EQ(best.front(), "itemId");
  EXPECT_EQ(best[24], "condition");
  EXPECT_EQ(best.back(), "bestMatchData");
}

TEST_F(SchemaUnitsTest, SettingOneValueMakesEveryObjectOnItsPathNonNull) {
  const std::pair<const char*, const char*> cases[] = {
      {"TeBayS_GetSingleItemResponse", "Item.ItemID"},
      {"TeBayS_GetUserProfileResponse", "User.UserID"},
      {"TeBayS_GetShippingCostsResponse", "ShippingDetails.SalesTax.SalesTaxState"},
      {"TeBayF_FindItemsByKeywordsResponse", "searchResult.delimiter"},
      {"TeBayBM_FindBestMatchItemDetailsBySellerRequest", "paginationInput.pageNumber"},
      {"TeBayM_getDealsResponse", "itemRecommendations"},
  };
  for (const auto& [root, path] : cases) {
    SCOPED_TRACE(std::string(root) + "." + path);
    auto obj = New(root);
    TXWSDLClass* leaf = At(obj.get(), path);
    ASSERT_NE(leaf, nullptr);
    if (auto* v = DynCast<TXWSDLType>(leaf))
      v->SetW3CValue("1");
    else  // the answer's one list, deeper down: one item makes it non-null
      As<TXWSDLArray>(At(leaf, "item"))->New();
    const std::string_view full = path;
    for (size_t end = 0; end != std::string_view::npos; end = full.find('.', end + 1))
      EXPECT_FALSE(At(obj.get(), full.substr(0, end))->IsNull()) << full.substr(0, end);
    EXPECT_FALSE(leaf->IsNull());
  }
}

TEST_F(SchemaUnitsTest, AttributeListsHoldThePropertyNamesWithTheirUnderscore) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"TeBayS_AmountType", {"currencyID"}},
      {"TeBayS_DistanceType", {"_unit"}},
      {"TeBayS_ProductIDType", {"_type"}},
      {"TeBayS_ErrorParameterType", {"ParamID"}},
      {"TeBayS_AddressType", {}},
      {"TeBayF_Amount", {"currencyId"}},
      {"TeBayF_Distance", {"_unit"}},
      {"TeBayF_ErrorParameter", {"_name"}},
      {"TeBayF_GalleryURL", {"gallerySize"}},
      {"TeBayF_ProductId", {"_type"}},
      {"TeBayF_Aspect", {"_name"}},
      {"TeBayF_AspectValueHistogram", {"valueName"}},
      {"TeBayF_SearchResult", {"count"}},
      {"TeBayF_ItemFilter", {}},
      {"TeBayBM_BestMatchSearchResult", {"count"}},
      {"TeBayBM_ItemGroupSummary", {"itemGroup", "itemGroupName", "itemGroupCount"}},
      {"TeBayBM_SearchItemGroup", {"itemGroup", "itemGroupName", "itemGroupCount"}},
      {"TeBayM_Amount", {"currencyId"}},
      {"TeBayM_ErrorParameter", {"_name"}},
      {"TeBayM_ProductId", {"_type"}},
  };
  for (const auto& [cls, attrs] : cases) {
    auto obj = New(cls);
    EXPECT_EQ(obj->AttributeList(), attrs) << cls;
    for (const std::string& a : attrs) EXPECT_TRUE(obj->PropertyIsAttribute(a)) << cls << "." << a;
  }
  EXPECT_FALSE(New("TeBayF_ItemFilter")->PropertyIsAttribute("_name"));
  EXPECT_TRUE(New("TeBayS_DistanceType")->PropertyIsAttribute("_UNIT"));
}

// One property set (and the object's own value, for a simple type), written and read back.
struct WireCase {
  const char* cls;
  const char* value;  // the object's own text, or null
  const char* property;
  const char* text;
  const char* written;  // after the declaration
};

TEST_F(SchemaUnitsTest, EscapedNamesTravelWithoutTheirUnderscoreAsAttributesOrElements) {
  const WireCase cases[] = {
      {"TeBayS_DistanceType", "2.5", "_unit", "km", "<R unit=\"km\">2.5</R>"},
      {"TeBayS_ProductIDType", "0131103628", "_type", "ISBN", "<R type=\"ISBN\">0131103628</R>"},
      {"TeBayS_AmountType", "9.5", "currencyID", "EUR", "<R currencyID=\"EUR\">9.5</R>"},
      {"TeBayS_AddressType", nullptr, "_Name", "Ann Lee", "<R><Name>Ann Lee</Name></R>"},
      {"TeBayS_ExternalProductIDType", nullptr, "_Type", "ISBN", "<R><Type>ISBN</Type></R>"},
      {"TeBayF_ItemFilter", nullptr, "_name", "MaxPrice", "<R><name>MaxPrice</name></R>"},
      {"TeBayF_ItemAttribute", nullptr, "_name", "Colour", "<R><name>Colour</name></R>"},
      {"TeBayF_UnitPriceInfo", nullptr, "_type", "kg", "<R><type>kg</type></R>"},
      {"TeBayF_ErrorParameter", "14", "_name", "itemId", "<R name=\"itemId\">14</R>"},
      {"TeBayF_GalleryURL", "http://i.example.com/1.jpg", "gallerySize", "Large",
       "<R gallerySize=\"Large\">http://i.example.com/1.jpg</R>"},
      {"TeBayBM_ItemFilter", nullptr, "_name", "Condition", "<R><name>Condition</name></R>"},
      {"TeBayBM_ErrorParameter", "x", "_name", "keywords", "<R name=\"keywords\">x</R>"},
      {"TeBayM_ItemFilter", nullptr, "_name", "ListingType", "<R><name>ListingType</name></R>"},
      {"TeBayM_ErrorParameter", "7", "_name", "maxResults", "<R name=\"maxResults\">7</R>"},
      {"TeBayM_ProductId", "53039031", "_type", "Reference", "<R type=\"Reference\">53039031</R>"},
  };
  constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  for (const WireCase& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.property);
    auto obj = New(c.cls);
    if (c.value) As<TXWSDLType>(obj.get())->SetW3CValue(c.value);
    As<TXWSDLType>(At(obj.get(), c.property))->SetW3CValue(c.text);
    const std::string out = Written(*obj, "R");
    EXPECT_EQ(out, std::string(kDecl) + c.written);
    auto back = New(c.cls);
    TMemoryStream in;
    in.Assign(out);
    back->LoadFromStream(in);
    EXPECT_EQ(As<TXWSDLType>(At(back.get(), c.property))->GetW3CValue(), c.text);
  }
}

TEST_F(SchemaUnitsTest, ObjectsWhoseOnlySetPropertiesAreAttributesAreNull) {
  const std::pair<const char*, const char*> cases[] = {
      {"TeBayS_ErrorParameterType", "ParamID"},       {"TeBayS_AmountType", "currencyID"},
      {"TeBayF_SearchResult", "count"},               {"TeBayF_Amount", "currencyId"},
      {"TeBayBM_ItemGroupSummary", "itemGroupCount"}, {"TeBayBM_BestMatchSearchResult", "count"},
      {"TeBayM_ErrorParameter", "_name"},
  };
  for (const auto& [cls, attribute] : cases) {
    auto obj = New(cls);
    As<TXWSDLType>(At(obj.get(), attribute))->SetW3CValue("1");
    EXPECT_TRUE(obj->IsNull()) << cls;
  }
  auto p = New("TeBayS_ErrorParameterType");
  As<TXWSDLType>(At(p.get(), "Value"))->SetW3CValue("ItemID");
  EXPECT_FALSE(p->IsNull());
}

}  // namespace
}  // namespace orvo::schema_units
