// Objects of the units: what a new object holds, its properties, the null state, attribute
// lists recorded with their "_", and which escaped names travel as attributes or as elements.
#include <set>

#include <orvo/base/model/orvo_rtti.h>
#include "tests/apis/schema_units/schema_units.h"
#include "tests/support/schema_walk.h"

namespace orvo::schema_units {
namespace {

// Keeps the order of CollectObjectProps, inherited properties included, because the callers
// compare order as well as names.
std::vector<std::string> PropertyNames(const ClassInfo& cls) {
  std::vector<std::string> out;
  for (const PropInfo* p : CollectObjectProps(cls)) out.emplace_back(p->name);
  return out;
}

// A new `root` holds at `path` an object of `cls` with `properties` properties (its own and
// inherited); everything reachable from the root is null.
struct HeldCase {
  const char* root;
  // Property names joined by dots, starting at the root; an empty path means the root itself.
  const char* path;
  const char* cls;
  // Zero for lists and enumerations: the items of a list and the text of an enumeration are not
  // properties.
  int properties;
};

TEST_F(SchemaUnitsTest, NewObjectsHoldNullChildren) {
  // The expected classes matter as much as the counts. Both compatibility answers call their
  // property compatibilityDetails, but one holds a list of TeBayP_Product and the other a list of
  // TeBayP_CompatibilityDetails.
  const HeldCase cases[] = {
      {"TeBayS_GetSingleItemResponse", "Item", "TeBayS_SimpleItemType", 82},
      {"TeBayS_GeteBayTimeRequest", "", "TeBayS_GeteBayTimeRequest", 1},
      {"TeBayS_AbstractResponseType", "Errors", "TeBayS_ErrorType_Array", 0},
      {"TeBayS_AbstractResponseType", "Ack", "TeBayS_AckCodeType", 0},
      {"TeBayF_FindItemsByKeywordsResponse", "searchResult", "TeBayF_SearchResult", 3},
      {"TeBayBM_FindBestMatchItemDetailsByKeywordsResponse", "searchResult", "TeBayBM_BestMatchSearchResult", 3},
      {"TeBayM_getDealsResponse", "itemRecommendations.item", "TeBayM_Item_Array", 0},
      {"TeBayM_getTopSellingProductsResponse", "productRecommendations.product", "TeBayM_Product_Array", 0},
      // The two compatibility answers hold lists of different item classes.
      {"TeBayP_getProductCompatibilitiesResponse", "compatibilityDetails", "TeBayP_Product_Array", 0},
      {"TeBayP_FindCompatibilitiesBySpecificationResponse", "compatibilityDetails",
       "TeBayP_CompatibilityDetails_Array", 0},
      {"TeBayP_GetProductDetailsResponse", "errorMessage.error", "TeBayP_ErrorData_Array", 0},
      {"TeBayPM_GetCompatibilitySearchValuesBulkResponse", "propertyValuesTree", "TeBayPM_PropertyNameValue", 3},
      {"TeBayFE_GetDSRSummaryResponse", "DSRSummary", "TeBayFE_DSRSummary_Array", 0},
      {"TeBayCA_ClientAlertsEventType", "", "TeBayCA_ClientAlertsEventType", 28},
      {"TeBayCA_AbstractResponseType", "Errors", "TeBayCA_ErrorType_Array", 0},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(std::string(c.root) + "." + c.path);
    auto root = New(c.root);
    TXWSDLClass* held = At(root.get(), c.path);
    // Stops the test here, as the checks below dereference held.
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->ClassType().name, c.cls);
    EXPECT_EQ(static_cast<int>(CollectObjectProps(held->ClassType()).size()), c.properties);
    // Runs after At has gone down the path, so it also shows that reaching a child doesn't end the
    // null state of the objects on the way.
    schema_walk::Walk(*root, [](const TXWSDLClass& o) { EXPECT_TRUE(o.IsNull()) << o.ClassType().name; });
  }
}

// Compares complete, ordered lists of names, so an extra, missing or moved property fails. In
// TeBayM_getDealsResponse the four properties common to the answers (ack, errorMessage, version,
// timestamp) come before its own itemRecommendations. An empty list stands for a class without
// properties, such as TeBayBM_GetVersionRequest.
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
      {"TeBayP_getProductCompatibilitiesResponse",
       {"ack", "errorMessage", "version", "timestamp", "paginationOutput", "compatibilityDetails"}},
      {"TeBayPM_getCompatibilitySearchDataVersionRequest", {"categoryId"}},
      {"TeBayPM_getCompatibilitySearchValuesRequest",
       {"categoryId", "propertyFilter", "listFormatOnly", "sortOrder", "propertyName"}},
      {"TeBayPM_GetCompatibilitySearchValuesBulkResponse",
       {"ack", "errorMessage", "version", "timestamp", "metadataVersion", "propertyValues", "propertyValuesTree",
        "treeFormat", "medataDetails"}},
      {"TeBayFE_CreateDSRSummaryByCategoryRequest", {"dateRange", "dateRangeEventType", "categoryId"}},
      {"TeBayFE_ErrorData",
       {"errorId", "domain", "severity", "category", "message", "subdomain", "exceptionId", "parameter"}},
      {"TeBayCA_GetUserAlertsRequest", {"MessageID", "SessionID", "SessionData", "Version"}},
      {"TeBayCA_GetPublicAlertsResponse", {"Timestamp", "Ack", "Errors", "Build", "Version", "CorrelationID", "Content"}},
  };
  for (const auto& [cls, names] : cases) EXPECT_EQ(PropertyNames(Cls(cls)), names) << cls;
  // The derived class of Best Match's search item holds the item's properties, then its own.
  const auto best = PropertyNames(Cls("TeBayBM_BestMatchSearchItem"));
  // An ASSERT, because front(), back() and index 24 below need a vector of the expected size.
  ASSERT_EQ(best.size(), 30u);
  EXPECT_EQ(best.front(), "itemId");
  EXPECT_EQ(best[24], "condition");
  EXPECT_EQ(best.back(), "bestMatchData");
}

// Sets one value at the end of each path and then asks every object from the root down to that
// value whether it is null. The null state is thus worked out from what an object contains, at any
// depth, and a caller needn't mark the parents.
TEST_F(SchemaUnitsTest, SettingOneValueMakesEveryObjectOnItsPathNonNull) {
  const std::pair<const char*, const char*> cases[] = {
      {"TeBayS_GetSingleItemResponse", "Item.ItemID"},
      {"TeBayS_GetUserProfileResponse", "User.UserID"},
      {"TeBayS_GetShippingCostsResponse", "ShippingDetails.SalesTax.SalesTaxState"},
      {"TeBayF_FindItemsByKeywordsResponse", "searchResult.delimiter"},
      {"TeBayBM_FindBestMatchItemDetailsBySellerRequest", "paginationInput.pageNumber"},
      {"TeBayM_getDealsResponse", "itemRecommendations"},
      {"TeBayP_GetProductCompatibilitiesRequest", "productIdentifier.ePID"},
      {"TeBayPM_getCompatibilitySearchValuesResponse", "propertyValuesTree.value.text.value"},
      {"TeBayFE_CreateDSRSummaryByPeriodRequest", "dateRange.dateFrom"},
      {"TeBayCA_ClientAlertsEventType", "Outbid.CurrentPrice"},
  };
  for (const auto& [root, path] : cases) {
    SCOPED_TRACE(std::string(root) + "." + path);
    auto obj = New(root);
    TXWSDLClass* leaf = At(obj.get(), path);
    ASSERT_NE(leaf, nullptr);
    // DynCast gives null when the object at the end of the path is not a simple type, which
    // selects the branch for the getDeals row. The text "1" has no meaning of its own; what counts
    // is that a value is set.
    if (auto* v = DynCast<TXWSDLType>(leaf))
      v->SetW3CValue("1");
    else  // the answer's one list, deeper down: one item makes it non-null
      As<TXWSDLArray>(At(leaf, "item"))->New();
    const std::string_view full = path;
    // Walks the prefixes of the path that end before a dot, beginning with the empty one, which is
    // the root. For "Item.ItemID" end is 0, then 4, giving "" and "Item"; the next search finds no
    // dot and ends the loop. Searching from end + 1 avoids finding the same dot again.
    for (size_t end = 0; end != std::string_view::npos; end = full.find('.', end + 1))
      EXPECT_FALSE(At(obj.get(), full.substr(0, end))->IsNull()) << full.substr(0, end);
    // The loop stops before the full path, so the last object is checked here.
    EXPECT_FALSE(leaf->IsNull());
  }
}

TEST_F(SchemaUnitsTest, AttributeListsHoldThePropertyNamesWithTheirUnderscore) {
  // The same property name can be an attribute in one class and an element in another: "_name" is
  // listed for TeBayF_ErrorParameter, while TeBayF_ItemFilter has an empty list. Names keep the
  // underscore of the property here, although the XML attribute is written without it.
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
      {"TeBayP_ErrorParameter", {"_name"}},
      {"TeBayP_Product", {}},
      {"TeBayPM_ErrorParameter", {"_name"}},
      {"TeBayFE_ErrorParameter", {"_name"}},
      {"TeBayCA_AmountType", {"currencyID"}},
      {"TeBayCA_ErrorParameterType", {"ParamID"}},
  };
  for (const auto& [cls, attrs] : cases) {
    auto obj = New(cls);
    // Compares the order too, which matters for classes with several attributes such as
    // TeBayBM_ItemGroupSummary. For a class with an empty list this is the only check, since the
    // loop below has nothing to run over.
    EXPECT_EQ(obj->AttributeList(), attrs) << cls;
    for (const std::string& a : attrs) EXPECT_TRUE(obj->PropertyIsAttribute(a)) << cls << "." << a;
  }
  // The class does have a property "_name", but as an element, so a name that exists is not enough
  // to make it an attribute.
  EXPECT_FALSE(New("TeBayF_ItemFilter")->PropertyIsAttribute("_name"));
  // The match ignores case but needs the underscore form: "_UNIT" finds "_unit".
  EXPECT_TRUE(New("TeBayS_DistanceType")->PropertyIsAttribute("_UNIT"));
}

// One property set (and the object's own value, for a simple type), written and read back.
struct WireCase {
  const char* cls;
  // Null for classes that are not simple types: they have no text of their own, and SetW3CValue is
  // not called on them.
  const char* value;  // the object's own text, or null
  const char* property;
  const char* text;
  // The full element under the root name "R", compared character by character, so it fixes
  // quoting, and whether the property is an attribute or a child element.
  const char* written;  // after the declaration
};

// Writes each object, compares the text, and loads that text into a second object. For
// TeBayS_DistanceType the value 2.5 and "_unit" set to km give an attribute unit="km" around the
// text 2.5, and reading has to bring unit back to the property "_unit".
TEST_F(SchemaUnitsTest, EscapedNamesTravelWithoutTheirUnderscoreAsAttributesOrElements) {
  // Only a leading underscore is dropped. Names without one travel exactly as spelt, which the row
  // for medataDetails shows.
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
      {"TeBayP_Product", nullptr, "_type", "Member", "<R><type>Member</type></R>"},
      {"TeBayP_ErrorParameter", "x", "_name", "y", "<R name=\"y\">x</R>"},
      {"TeBayPM_ErrorParameter", "123", "_name", "categoryId", "<R name=\"categoryId\">123</R>"},
      {"TeBayPM_GetCompatibilitySearchValuesBulkResponse", nullptr, "medataDetails", "m",
       "<R><medataDetails>m</medataDetails></R>"},
      {"TeBayFE_ErrorParameter", "x", "_name", "y", "<R name=\"y\">x</R>"},
      {"TeBayCA_AmountType", "5.5", "currencyID", "USD", "<R currencyID=\"USD\">5.5</R>"},
  };
  constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  for (const WireCase& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.property);
    auto obj = New(c.cls);
    if (c.value) As<TXWSDLType>(obj.get())->SetW3CValue(c.value);
    As<TXWSDLType>(At(obj.get(), c.property))->SetW3CValue(c.text);
    const std::string out = Written(*obj, "R");
    EXPECT_EQ(out, std::string(kDecl) + c.written);
    // A fresh object, so the value read below can only come from the written text and not from the
    // first object.
    auto back = New(c.cls);
    TMemoryStream in;
    in.Assign(out);
    back->LoadFromStream(in);
    EXPECT_EQ(As<TXWSDLType>(At(back.get(), c.property))->GetW3CValue(), c.text);
  }
}

// Attributes don't count towards the null state: an object with nothing but attributes set still
// reports null, and its own text or an element is needed to change that. Code that asks IsNull()
// about a search result with just its count set gets true.
TEST_F(SchemaUnitsTest, ObjectsWhoseOnlySetPropertiesAreAttributesAreNull) {
  const std::pair<const char*, const char*> cases[] = {
      {"TeBayS_ErrorParameterType", "ParamID"},       {"TeBayS_AmountType", "currencyID"},
      {"TeBayF_SearchResult", "count"},               {"TeBayF_Amount", "currencyId"},
      {"TeBayBM_ItemGroupSummary", "itemGroupCount"}, {"TeBayBM_BestMatchSearchResult", "count"},
      {"TeBayM_ErrorParameter", "_name"},
      {"TeBayP_ErrorParameter", "_name"},             {"TeBayPM_ErrorParameter", "_name"},
      {"TeBayFE_ErrorParameter", "_name"},            {"TeBayCA_ErrorParameterType", "ParamID"},
      {"TeBayCA_AmountType", "currencyID"},
  };
  for (const auto& [cls, attribute] : cases) {
    auto obj = New(cls);
    As<TXWSDLType>(At(obj.get(), attribute))->SetW3CValue("1");
    EXPECT_TRUE(obj->IsNull()) << cls;
  }
  // The counterpart: setting Value on the same kind of object as in the first row makes it
  // non-null.
  auto p = New("TeBayS_ErrorParameterType");
  As<TXWSDLType>(At(p.get(), "Value"))->SetW3CValue("ItemID");
  EXPECT_FALSE(p->IsNull());
}

// A Client Alerts alert: its kind and one property per kind of event, matched by name ignoring
// case ("OutBid" goes with Outbid).
TEST_F(SchemaUnitsTest, AClientAlertHoldsOneNullChildPerKindOfEvent) {
  // The order of properties matters below: the kind comes first, at index 0, and the 27 properties
  // for events follow it.
  auto event = New("TeBayCA_ClientAlertsEventType");
  const auto props = CollectObjectProps(event->ClassType());
  // An ASSERT, since the matching loop and the final count of 27 both rest on this number.
  ASSERT_EQ(props.size(), 28u);
  for (const PropInfo* p : props) {
    TXWSDLClass* child = event->GetProp(*p);
    ASSERT_NE(child, nullptr) << p->name;
    EXPECT_TRUE(child->IsNull()) << p->name;
  }
  EXPECT_TRUE(event->IsNull());
  // Two kinds of event share one class. The names are C strings, so this compares addresses, which
  // are equal because both come from the same ClassInfo.
  EXPECT_EQ(At(event.get(), "FixedPriceEndOfTransaction")->ClassType().name,
            At(event.get(), "FixedPriceTransaction")->ClassType().name);

  // This object is created only to reach the table of codes through TXWSDLEnum; its own value is
  // never set.
  auto codes = New("TeBayCA_ClientAlertsEventTypeCodeType");
  auto* table = As<TXWSDLEnum>(codes.get());
  std::set<std::string> matched;
  std::vector<std::string> caseDiffers;
  for (int k = 0; k < table->EnumCount(); ++k) {
    const std::string_view code = table->EnumValue(k);
    const PropInfo* hit = nullptr;
    // Starts at 1 to leave out the kind, which is not an event. The comparison ignores case, and
    // the exact one further down then collects the codes whose spelling differs from the
    // property's.
    for (size_t i = 1; i < props.size(); ++i)
      if (SameTextAscii(props[i]->name, code)) hit = props[i];
    // Guards the use of hit below and names the code that has no property.
    ASSERT_NE(hit, nullptr) << code;
    matched.insert(hit->name);
    if (code != hit->name) caseDiffers.push_back(std::string(code) + "/" + hit->name);
  }
  // A set counts distinct names, so 27 means that each of the 27 event properties was matched by
  // some code; two codes falling on one property would lower the number.
  EXPECT_EQ(matched.size(), 27u);
  // Holds the one accepted difference in case. Another mismatch in spelling would lengthen the
  // vector and fail with its name shown.
  EXPECT_EQ(caseDiffers, std::vector<std::string>{"OutBid/Outbid"});

  // The alert and the 28 event classes carry the kind as EventType.
  int carriers = 0;
  // Looks through the property tables of the unit's types and adds 1 for each that has EventType
  // with the code type. The type is compared by the address of its ClassInfo, so a property of
  // that name with another type is not counted.
  for (const ClassInfo* c : UnitOf("Client Alerts").types)
    for (uint16_t k = 0; k < c->propCount; ++k)
      carriers += std::string_view(c->props[k].name) == "EventType" &&
                  c->props[k].type == &Cls("TeBayCA_ClientAlertsEventTypeCodeType");
  EXPECT_EQ(carriers, 29);
}

// A Product Metadata value tree nests through childPropertyNameValue to any depth.
TEST_F(SchemaUnitsTest, PropertyNameValueTreesReadAndWriteAtAnyDepth) {
  // Has no whitespace between elements and follows the order in which the object writes its
  // properties, because the same string is compared with the output at the end. The tree has Make
  // Honda at the top, Model Accord with Year 2006 below it, and Model Civic as a second child.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<R><ack>Success</ack><propertyValuesTree><propertyName>Make</propertyName>"
      "<value><text><value>Honda</value></text></value><childPropertyNameValue><propertyName>Model</propertyName>"
      "<value><text><value>Accord</value></text></value><childPropertyNameValue><propertyName>Year</propertyName>"
      "<value><number><value>2006</value></number></value></childPropertyNameValue></childPropertyNameValue>"
      "<childPropertyNameValue><propertyName>Model</propertyName><value><text><value>Civic</value></text></value>"
      "</childPropertyNameValue></propertyValuesTree><treeFormat>true</treeFormat></R>";
  auto answer = New("TeBayPM_getCompatibilitySearchValuesResponse");
  TMemoryStream in;
  in.Assign(text);
  answer->LoadFromStream(in);
  TXWSDLClass* tree = At(answer.get(), "propertyValuesTree");
  // The property that holds children is a list of the class it belongs to, so the same path step
  // works again on each child.
  auto* children = As<TXWSDLArray>(At(tree, "childPropertyNameValue"));
  ASSERT_EQ(children->Count(), 2);
  auto* grandchildren = As<TXWSDLArray>(At(children->Get(0), "childPropertyNameValue"));
  ASSERT_EQ(grandchildren->Count(), 1);
  // The year sits under number and the models under text, so the path has to name the right branch
  // of value to find its content.
  EXPECT_EQ(As<TXWSDLType>(At(grandchildren->Get(0), "value.number.value"))->GetW3CValue(), "2006");
  EXPECT_EQ(As<TXWSDLType>(At(children->Get(1), "value.text.value"))->GetW3CValue(), "Civic");
  // Writing gives back the exact input, so both levels of nesting and the order of siblings
  // survive, and unset properties such as errorMessage leave no element behind.
  EXPECT_EQ(Written(*answer, "R"), text);
  // Properties.propertyName is a list of Property objects, Properties.dataset a single token; a
  // single-value request holds one propertyName, the bulk request a list of them.
  EXPECT_EQ(At(New("TeBayPM_Properties").get(), "propertyName")->ClassType().name,
            std::string_view("TeBayPM_Property_Array"));
  // The expected name is a string_view so that characters are compared; two C strings would be
  // compared by address. The temporary object lives until the end of the statement, long enough
  // for the comparison.
  EXPECT_EQ(At(New("TeBayPM_Properties").get(), "dataset")->ClassType().name, std::string_view("TeBayPM_token"));
  // Here dataset is a list of tokens, unlike the single token in Properties, so code can't treat
  // the two properties alike because of their name.
  EXPECT_EQ(At(New("TeBayPM_GetCompatibilitySearchNamesRequest").get(), "dataset")->ClassType().name,
            std::string_view("TeBayPM_token_Array"));
  EXPECT_EQ(At(New("TeBayPM_getCompatibilitySearchValuesRequest").get(), "propertyName")->ClassType().name,
            std::string_view("TeBayPM_string"));
  // The bulk request takes a list where the request above takes one string, so a caller adds items
  // here instead of setting a value.
  EXPECT_EQ(At(New("TeBayPM_getCompatibilitySearchValuesBulkRequest").get(), "propertyName")->ClassType().name,
            std::string_view("TeBayPM_string_Array"));
}

}  // namespace
}  // namespace orvo::schema_units
