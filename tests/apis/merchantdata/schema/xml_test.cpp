// Merchant Data objects in XML, a few fixtures per shape: values with attributes, attribute-only
// objects, escaped names, property order, property-less classes and value items never set.
#include "tests/apis/merchantdata/schema/merchantdata_schema_support.h"

namespace orvo::md_test {
namespace {

// The document without its declaration, root "X" and no namespace.
std::string Write(const TXWSDLClass& obj) {
  // The text is cut down to what a test can state in one literal. Only line breaks at the two ends
  // are removed; any inside the document stay and would show up in a comparison.
  TMemoryStream out;
  obj.SaveToStream(out, "X", "");
  std::string s = out.ToString();
  // Steps over the two characters of "?>" as well. This relies on the writer putting a declaration
  // in front of the root.
  s = s.substr(s.find("?>") + 2);
  while (!s.empty() && s.front() == '\n') s.erase(0, 1);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The class is picked by its registered name at run time, which lets one table drive many types.
// The caller owns the returned object.
std::unique_ptr<TXWSDLClass> Read(std::string_view cls, const std::string& xml) {
  auto obj = New(cls);
  TMemoryStream in;
  in.Assign(xml);
  obj->LoadFromStream(in);
  return obj;
}

// A document read into a class and written again: the result, and the same once more.
struct Case {
  const char* what;
  const char* cls;
  const char* in;
  const char* out = nullptr;  // null: the same as `in`
};

// Each row goes through three steps: read, compare what is written with the expected text, then
// read that text into a fresh object and write it again.
TEST_F(MerchantDataSchemaTest, DocumentsReadAndWrittenPerShape) {
  // Where `out` is given, reading and writing change the document. The measure's attributes come
  // back in declared order, unit before measurementSystem, whatever their order on input.
  // ParentProduct with nothing but productID vanishes as a property, yet the next row keeps the
  // same attribute because NumItems gives the object content.
  const Case kCases[] = {
      {"an amount with its currency", "TeBayMD_DiscountProfileType",
       "<X><EachAdditionalAmount currencyID=\"USD\">10.0</EachAdditionalAmount></X>"},
      {"an amount without a currency", "TeBayMD_DiscountProfileType",
       "<X><EachAdditionalAmount>2.5</EachAdditionalAmount></X>"},
      {"a currency without an amount is not written", "TeBayMD_DiscountProfileType",
       "<X><EachAdditionalAmount currencyID=\"USD\"></EachAdditionalAmount><DiscountProfileID>7</DiscountProfileID></X>",
       "<X><DiscountProfileID>7</DiscountProfileID></X>"},
      {"a measure: text, then unit, then measurement system", "TeBayMD_DiscountProfileType",
       "<X><WeightOff measurementSystem=\"English\" unit=\"lbs\">2.5</WeightOff></X>",
       "<X><WeightOff unit=\"lbs\" measurementSystem=\"English\">2.5</WeightOff></X>"},
      {"a refund line: amount, currency, type", "TeBayMD_RefundLineArrayType",
       "<X><RefundLine currencyID=\"USD\" type=\"Full\">10.0</RefundLine></X>"},
      {"attribute-only objects: dropped as a property, kept as a list item", "TeBayMD_ProductFamilyType",
       "<X hasMoreChildren=\"true\"><ParentProduct productID=\"P1\"/><FamilyMembers productID=\"P2\" "
       "stockPhotoURL=\"http://p/2.jpg\" title=\"T\"/></X>",
       "<X hasMoreChildren=\"true\"><FamilyMembers productID=\"P2\" stockPhotoURL=\"http://p/2.jpg\" title=\"T\"/></X>"},
      {"a product's other properties are elements", "TeBayMD_ProductFamilyType",
       "<X><ParentProduct productID=\"P1\"><NumItems>3</NumItems></ParentProduct></X>"},
      {"a charity affiliation as a list item", "TeBayMD_CharitySellerType",
       "<X><CharityAffiliation id=\"7\" type=\"Direct\"/></X>"},
      {"an error parameter: attribute ParamID, element Value", "TeBayMD_ErrorType",
       "<X><ErrorParameters ParamID=\"0\"><Value>x</Value></ErrorParameters></X>"},
      {"a histogram entry: attributes id and name, element Count", "TeBayMD_CharacteristicsSetProductHistogramType",
       "<X><HistogramEntry id=\"1\" name=\"Red\"><Count>5</Count></HistogramEntry></X>"},
      {"a tax identifier: element Type beside the attribute name of its items", "TeBayMD_TaxIdentifierType",
       "<X><Type>CodiceFiscale</Type><Attribute name=\"IssuingCountry\">IT</Attribute></X>"},
      {"a tax reference: text and attribute name", "TeBayMD_TaxesType",
       "<X><eBayReference name=\"IOSS\">IM123</eBayReference></X>"},
      {"escaped names are written without their underscore", "TeBayMD_DescriptionTemplateType",
       "<X><Name>Basic</Name><Type>Layout</Type></X>"},
      {"properties in declaration order", "TeBayMD_ShipmentType",
       "<X><ShipmentTrackingNumber>1Z</ShipmentTrackingNumber><ShippingCarrierUsed>UPS</ShippingCarrierUsed></X>",
       "<X><ShippingCarrierUsed>UPS</ShippingCarrierUsed><ShipmentTrackingNumber>1Z</ShipmentTrackingNumber></X>"},
      {"property-less definitions are never written", "TeBayMD_FeatureDefinitionsType",
       "<X><KTypeSupported/><DutchBINEnabled/><ShippingTermsRequired/></X>", "<X/>"},
      // The writer's rule for a value item that holds no value: an empty element, the rest of the
      // document written.
      {"a value item never set is an empty element", "TeBayMD_AbstractRequestType",
       "<X><OutputSelector>Item</OutputSelector><OutputSelector/></X>"},
  };
  for (const Case& c : kCases) {
    // The row's description is added to each failure in this round, which the two comparisons
    // alone would not identify.
    SCOPED_TRACE(c.what);
    const std::string expected = c.out ? c.out : c.in;
    auto obj = Read(c.cls, c.in);
    const std::string written = Write(*obj);
    EXPECT_EQ(written, expected);
    // What has been written once must be stable. For a row that changes its document, such as the
    // reordered shipment, this shows that the changed form is read back without further loss:
    // "<X/>" has to give "<X/>" again.
    EXPECT_EQ(Write(*Read(c.cls, written)), written);
  }
}

TEST_F(MerchantDataSchemaTest, ValuesSetThroughTheAccessorsReachTheirElementsAndAttributes) {
  auto templ = TeBayMD_DescriptionTemplateType::Make();
  templ->Name_()->SetValue("Basic");
  templ->Type_()->SetW3CValue("Layout");
  // Going through XML and a second object shows that each value reached an element the reader
  // recognises, which asking the first object again would not.
  auto back = Read("TeBayMD_DescriptionTemplateType", Write(*templ));
  // The typed pointer is a view of the object that `back` owns, so it is valid only as long as
  // `back` is.
  auto* read = As<TeBayMD_DescriptionTemplateType>(back.get());
  EXPECT_EQ(read->Name_()->GetValue(), "Basic");
  EXPECT_EQ(read->Type_()->GetW3CValue(), "Layout");

  auto lines = TeBayMD_RefundLineArrayType::Make();
  TeBayMD_RefundLineType* line = lines->RefundLine()->New();
  // Both attributes are set before the amount, so that the null check below sees an item with
  // attributes alone.
  line->currencyID()->set_USD();
  line->type_()->SetW3CValue("Full");
  EXPECT_TRUE(line->IsNull());  // attributes alone make no value
  // The amount turns the item into a value, and the attributes set earlier are then written with
  // it. The integer 10 appears as "10.0", the form the amount type writes.
  line->SetValue(10);
  EXPECT_EQ(Write(*lines), "<X><RefundLine currencyID=\"USD\" type=\"Full\">10.0</RefundLine></X>");
}

}  // namespace
}  // namespace orvo::md_test
