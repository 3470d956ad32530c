// Request documents read with the checks of pairs: what a document stores (seen as its pairs),
// and every refusal naming the path and the problem, in XML and in JSON.
#include <gtest/gtest.h>

#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_component.h>
#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/json/orvo_json_writer.h>
#include <orvo/base/model/orvo_value_text.h>
#include <orvo/base/pnv/orvo_pnv_documents.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>

namespace orvo {
namespace {

// Feeds small request texts to the XML and JSON readers and compares plain strings: Read returns
// the stored object's pair lines on success or the exception's text on a refusal. One table of
// rows expects the first outcome, another the second. The remaining tests go around Read: they
// call the value check, the schema type names and the nearest-name search directly, and send one
// object through the JSON writer and back. The API units are initialized once for the whole suite,
// and each test builds its own objects, so no test depends on the order of the others.
class PnvDocuments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FindingUnits_Initialize();
    TradingUnits_Initialize();
    ResolutionCaseMgtUnits_Initialize();
  }
  static void TearDownTestSuite() {
    // The units are finalized in the reverse of the order they were initialized in, so the first
    // one up is the last one down.
    ResolutionCaseMgtUnits_Finalize();
    TradingUnits_Finalize();
    FindingUnits_Finalize();
  }
};

// Read tests for kXml alone and sends anything else to the JSON reader, so a third form added here
// would be read as JSON until Read has a branch for it.
enum class Form { kXml, kJson };

// One document with its expected outcome. The class and the root name have to belong together: cls
// decides which object is created, while root is the element name handed to the reader.
struct DocRow {
  Form form;
  const ClassInfo* cls;
  const char* root;
  // A std::string, unlike its neighbours, because one row builds its text at run time: 300 opening
  // brackets followed by 300 closing ones.
  std::string doc;
  // The two tests compare this differently: the stored pairs must match in full, while a refusal
  // need only contain this text.
  const char* result;  // the pairs stored, or (a part of) the refusal's message
};

// Both exception types come back as their message with refused left true, so a row doesn't say
// which of the two it expects. An exception of another type leaves the function and fails the
// running test.
std::string Read(const DocRow& r, bool* refused) {
  // The unique_ptr owns the new object, so it's freed on the early returns from the handlers too.
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(*r.cls, nullptr));
  *refused = true;
  try {
    if (r.form == Form::kXml) XMLRequestToXWSDLObject(*obj, r.doc, r.root);
    else JsonRequestToXWSDLObject(*obj, r.doc, r.root);
  } catch (const EPnvReadError& e) {
    return e.what();
  } catch (const ERequestDocumentError& e) {
    return e.what();
  }
  *refused = false;
  // Writing the pairs stands outside the try block and after refused is cleared, so an error
  // thrown by the writer can't pass for a refusal of the document.
  return XWSDLObjectToPNVLines(*obj);
}

TEST_F(PnvDocuments, WhatADocumentStores) {
  const ClassInfo* finding = &TeBayF_FindItemsByKeywordsRequest::kClassInfo;
  const ClassInfo* addItem = &TeBayT_AddItemRequest::kClassInfo;
  // The expected lines follow the order of the pair writer, not of the document: the first row
  // gives keywords before paginationInput, yet paginationInput is written first. A null member
  // disappears, but a null inside an array holds its index, so [null,"1"] gives value(0)= and
  // value(1)=1. Numbers keep their spelling, 1.50 staying 1.50, and the empty SubTitle element
  // leaves no line.
  const DocRow rows[] = {
      // The content, or the content wrapped in the request's element (either letter case).
      {Form::kJson, finding, "findItemsByKeywordsRequest", R"({"keywords":"lamp","paginationInput":{"entriesPerPage":2}})",
       "paginationInput.entriesPerPage=2\nkeywords=lamp\n"},
      {Form::kJson, finding, "findItemsByKeywordsRequest", R"({"FindItemsByKeywordsRequest":{"keywords":"lamp"}})",
       "keywords=lamp\n"},
      // Lists as arrays, a list given one item alone, lists of values, null left out.
      {Form::kJson, finding, "findItemsByKeywordsRequest",
       R"({"itemFilter":[{"name":"MaxPrice","value":["25","30"]},{"name":"Condition","value":"New"}],"keywords":null})",
       "itemFilter(0).name=MaxPrice\nitemFilter(0).value(0)=25\nitemFilter(0).value(1)=30\nitemFilter(1).name=Condition\n"
       "itemFilter(1).value(0)=New\n"},
      {Form::kJson, finding, "findItemsByKeywordsRequest", R"({"itemFilter":{"name":"MaxPrice"}})",
       "itemFilter(0).name=MaxPrice\n"},
      // An item with nothing set keeps its place.
      {Form::kJson, finding, "findItemsByKeywordsRequest", R"({"itemFilter":[{},{"name":"A","value":[null,"1"]}]})",
       "itemFilter(0)=\nitemFilter(1).name=A\nitemFilter(1).value(0)=\nitemFilter(1).value(1)=1\n"},
      {Form::kXml, finding, "findItemsByKeywordsRequest",
       "<findItemsByKeywordsRequest><itemFilter/><itemFilter><name>A</name></itemFilter></findItemsByKeywordsRequest>",
       "itemFilter(0)=\nitemFilter(1).name=A\n"},
      // A value with attributes; numbers and booleans as written; a later member over an earlier.
      {Form::kJson, addItem, "AddItemRequest",
       R"({"Item":{"StartPrice":{"Value":1.50,"currencyID":"USD"},"Title":"x","Title":"y","BuyerResponsibleForShipping":true}})",
       "Item.StartPrice=1.50\nItem.StartPrice.currencyID=USD\nItem.Title=y\nItem.BuyerResponsibleForShipping=true\n"},
      {Form::kXml, addItem, "AddItemRequest",
       "<?xml version=\"1.0\"?>\n<AddItemRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">\n  <Item>\n"
       "    <StartPrice currencyID=\"USD\">1.5</StartPrice>\n    <Title>Lamp &amp; shade</Title>\n"
       "    <SubTitle></SubTitle>\n  </Item>\n</AddItemRequest>\n",
       "Item.StartPrice=1.5\nItem.StartPrice.currencyID=USD\nItem.Title=Lamp & shade\n"},
      {Form::kXml, finding, "findItemsByKeywordsRequest",
       "<FINDITEMSBYKEYWORDSREQUEST xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
       "<itemFilter><name>A</name><value>1</value><value>2</value></itemFilter><itemFilter xsi:nil=\"false\"><name>B"
       "</name></itemFilter></FINDITEMSBYKEYWORDSREQUEST>",
       "itemFilter(0).name=A\nitemFilter(0).value(0)=1\nitemFilter(0).value(1)=2\nitemFilter(1).name=B\n"},
      // A document as a request writer sends it: its credentials come from the session.
      {Form::kXml, &TeBayT_GetItemRequest::kClassInfo, "GetItemRequest",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><GetItemRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
       "<RequesterCredentials><eBayAuthToken>****</eBayAuthToken></RequesterCredentials><ItemID>1</ItemID>"
       "</GetItemRequest>",
       "ItemID=1\n"},
  };
  for (const DocRow& r : rows) {
    bool refused = false;
    // If a document is refused by mistake, the returned message shows up in the mismatch and tells
    // why. EXPECT rather than ASSERT lets the remaining rows run.
    EXPECT_EQ(Read(r, &refused), r.result) << r.doc;
    EXPECT_FALSE(refused) << r.doc;
  }
}

TEST_F(PnvDocuments, RefusalsNameThePathAndTheProblem) {
  const ClassInfo* sellerList = &TeBayT_GetSellerListRequest::kClassInfo;
  const ClassInfo* addItem = &TeBayT_AddItemRequest::kClassInfo;
  const ClassInfo* getItem = &TeBayT_GetItemRequest::kClassInfo;
  const char* gsl = "GetSellerListRequest";
  // Some results stop early on purpose: "ItemID.x: " fixes the path alone, and "not well-formed
  // XML: " leaves the rest of the wording open. Columns count from 1. In {"ItemID":"1",} the comma
  // is character 14 and the brace 15, so the message gives column 15. A text that ends too soon is
  // placed at its last character: {"ItemID": 1 has 12 characters and ends at column 12.
  const DocRow rows[] = {
      // Values of each kind, in both forms.
      {Form::kJson, sellerList, gsl, R"({"Pagination":{"EntriesPerPage":"abc"}})",
       "Pagination.EntriesPerPage: not an int: abc"},
      {Form::kXml, sellerList, gsl, "<GetSellerListRequest><Pagination><EntriesPerPage>abc</EntriesPerPage></Pagination>"
                                    "</GetSellerListRequest>",
       "Pagination.EntriesPerPage: not an int: abc"},
      {Form::kJson, sellerList, gsl, R"({"IncludeWatchCount":"maybe"})", "IncludeWatchCount: not a boolean"},
      {Form::kXml, sellerList, gsl, "<GetSellerListRequest><StartTimeFrom>now</StartTimeFrom></GetSellerListRequest>",
       "StartTimeFrom: not a date and time"},
      {Form::kJson, getItem, "GetItemRequest", R"({"DetailLevel":["ReturnAll","ReturnAlll"]})",
       "DetailLevel(1): not a value of DetailLevelCodeType: ReturnAlll (one of ReturnAll, "},
      // Names: unknown ones with the nearest, in objects, lists and attributes.
      {Form::kJson, getItem, "GetItemRequest", R"({"NoSuch":"1"})", "NoSuch: GetItemRequest has no property NoSuch"},
      {Form::kJson, getItem, "GetItemRequest", R"({"ItemId2":"1"})",
       "ItemId2: GetItemRequest has no property ItemId2 (did you mean ItemID?)"},
      {Form::kXml, addItem, "AddItemRequest",
       "<AddItemRequest><Item><RequesterCredentials/></Item></AddItemRequest>",
       "Item.RequesterCredentials: ItemType has no property RequesterCredentials"},  // only the request's own
      {Form::kXml, addItem, "AddItemRequest", "<AddItemRequest><Item><Titel>x</Titel></Item></AddItemRequest>",
       "Item.Titel: ItemType has no property Titel (did you mean Title?)"},
      {Form::kXml, addItem, "AddItemRequest", "<AddItemRequest><Item><StartPrice currency=\"USD\">1</StartPrice></Item>"
                                              "</AddItemRequest>",
       "Item.StartPrice.currency: AmountType has no property currency (did you mean currencyID?)"},
      // Shapes: the root, arrays, objects for values and values for objects.
      {Form::kJson, getItem, "GetItemRequest", R"({"GetUserRequest":{"UserID":"x"}})",
       "the document holds a GetUserRequest: give a GetItemRequest or its content"},
      {Form::kXml, getItem, "GetItemRequest", "<GetUserRequest/>", "the root element is GetUserRequest: give GetItemRequest"},
      {Form::kJson, getItem, "GetItemRequest", "[1, 2]", "not a JSON object"},
      {Form::kJson, getItem, "GetItemRequest", R"({"ItemID":["1","2"]})", "ItemID: ItemID is not a list"},
      {Form::kJson, getItem, "GetItemRequest", R"({"DetailLevel":[["ReturnAll"]]})", "DetailLevel(0): an array in an array"},
      {Form::kJson, sellerList, gsl, R"({"Pagination":3})",
       "Pagination: an object of type PaginationType, not a value: give one of its properties, as Pagination."},
      {Form::kJson, getItem, "GetItemRequest", R"({"ItemID":{"x":"1"}})", "ItemID.x: "},
      {Form::kXml, sellerList, gsl, "<GetSellerListRequest><Pagination>3</Pagination></GetSellerListRequest>",
       "Pagination: an object of type PaginationType, not a value"},
      // Text that is no JSON or no XML: where.
      {Form::kJson, getItem, "GetItemRequest", "{\"ItemID\":\"1\",}",
       "not JSON: a comma with nothing after it before \"}\" at line 1, column 15"},
      {Form::kJson, getItem, "GetItemRequest", "{\n  \"DetailLevel\": [\"ReturnAll\",\n  ]\n}",
       "a comma with nothing after it before \"]\" at line 3, column 3"},
      {Form::kJson, getItem, "GetItemRequest", "{\"ItemID\": 1", "not JSON: the text ends at line 1, column 12"},
      {Form::kJson, getItem, "GetItemRequest", "", "not JSON: the text is empty"},
      {Form::kJson, getItem, "GetItemRequest", " \n", "not JSON: the text is empty"},
      {Form::kJson, getItem, "GetItemRequest", "{\"a\":\"\xC3\"}", "not JSON at line 1, column 8"},  // a UTF-8 sequence cut short
      {Form::kJson, getItem, "GetItemRequest", "{\"ItemID\": x}", "not JSON at line 1, column 12: unexpected \"x\""},
      {Form::kJson, getItem, "GetItemRequest", "{} {}", "not JSON at line 1, column 4"},
      {Form::kJson, getItem, "GetItemRequest", std::string(300, '[') + std::string(300, ']'), "nested deeper than 200"},
      {Form::kXml, getItem, "GetItemRequest", "<GetItemRequest><ItemID>1</GetItemRequest>", "not well-formed XML: "},
  };
  for (const DocRow& r : rows) {
    bool refused = false;
    // The text is kept because both checks need it: if nothing was refused it holds the pairs that
    // were stored, which the first check prints.
    std::string got = Read(r, &refused);
    EXPECT_TRUE(refused) << r.doc << " gave " << got;
    // A search for an empty string succeeds in any text, so each row needs a result that isn't
    // empty or this check proves nothing.
    EXPECT_NE(got.find(r.result), std::string::npos) << r.doc << "\n" << got;
  }
}

// The messages of values name the schema type; an enumeration of many values names the nearest
// few instead of listing them all.
TEST_F(PnvDocuments, ValueMessagesNameTheTypeAndTheNearestValues) {
  // These messages are compared whole. The one for QQQQQQ includes the number of values in the
  // enumeration, so adding a currency code changes the expected text.
  struct {
    const ClassInfo* cls;
    const char* text;
    const char* why;
  } cases[] = {
      {&TeBayRCM_IsoCurrencyCode::kClassInfo, "USDD", "not a value of IsoCurrencyCode: USDD (did you mean USD?)"},
      {&TeBayRCM_IsoCurrencyCode::kClassInfo, "QQQQQQ", "not a value of IsoCurrencyCode: QQQQQQ (none of its 64 values is near)"},
      {&TeBayT_DetailLevelCodeType::kClassInfo, "x",
       "not a value of DetailLevelCodeType: x (one of ReturnAll, ItemReturnDescription, ItemReturnAttributes, "
       "ItemReturnCategories, ReturnSummary, ReturnHeaders, ReturnMessages)"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TXWSDLClass> v(TXWSDLClass::CreateByClass(*c.cls, nullptr));
    std::string why;
    // The result of the cast is used without a null test, so each class in the table has to derive
    // from TXWSDLType; an object or list class doesn't belong here.
    EXPECT_FALSE(ValueTextFits(*DynCast<TXWSDLType>(v.get()), c.text, &why));
    EXPECT_EQ(why, c.why);
  }
  // Messages use the schema's spelling, not the C++ one: the TeBayT_ prefix goes, an _Array class
  // becomes "list of" its item type, and TXWSDLSingle reads as float.
  EXPECT_EQ(SchemaTypeName(TeBayT_ItemType::kClassInfo), "ItemType");
  EXPECT_EQ(SchemaTypeName(TeBayT_DetailLevelCodeType_Array::kClassInfo), "list of DetailLevelCodeType");
  EXPECT_EQ(SchemaTypeName(TXWSDLString::kClassInfo), "string");
  EXPECT_EQ(SchemaTypeName(TXWSDLSingle::kClassInfo), "float");
  EXPECT_EQ(SchemaTypeName(TXWSDLDateTime::kClassInfo), "dateTime");
}

// The nearest names: one or two letters off, a swap, a beginning; only the nearest kept.
TEST_F(PnvDocuments, NearestNames) {
  // The views point at string literals, which live as long as the program, so the results may
  // refer to them freely.
  const std::vector<std::string_view> names = {"Title", "SubTitle", "Site", "ItemID", "ItemSpecifics", "Quantity"};
  // "title" shows that letter case alone still finds a name, and "ItemSpec" that a beginning
  // counts even with five letters missing. "Itm" finds nothing, being three letters short of
  // ItemID.
  struct {
    const char* name;
    std::vector<std::string_view> near;
  } cases[] = {
      {"Titel", {"Title"}},  {"title", {"Title"}},        {"ItemIDD", {"ItemID"}},
      {"Itm", {}},           {"ItemSpec", {"ItemSpecifics"}}, {"Quantitty", {"Quantity"}},
      {"Bogus", {}},         {"Sit", {"Site"}},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestNames(c.name, names), c.near) << c.name;
  // Both names are one letter away: S becomes T for Title, and the l is dropped for Site. Names
  // equally near are all offered, in the order of the list.
  EXPECT_EQ(DidYouMean("Sitle", names), " (did you mean Title or Site?)");
}

// A request written as JSON by the library reads back the same.
TEST_F(PnvDocuments, TheJsonWritersDocumentReadsBack) {
  auto r = TeBayT_AddItemRequest::Make();
  // Index 0 comes before index 1 because a pair can only reach an existing item or add the next
  // one. The false at the end checks that a boolean set to false is written, not treated as unset.
  for (const char* pair : {"Item.Title=Lamp", "Item.StartPrice=1.5", "Item.StartPrice.currencyID=USD",
                           "Item.PaymentMethods(0)=PayPal", "Item.PaymentMethods(1)=CashOnPickup",
                           "Item.ShippingDetails.ShippingServiceOptions(0).ShippingService=Other",
                           "Item.Quantity=3", "Item.BuyerResponsibleForShipping=false"}) {
    std::string_view p = pair;
    // Splits at the first "=": in "Item.Title=Lamp" it stands at offset 10, so the path is the
    // first 10 characters and the value starts at 11. Each string in the list must contain one,
    // since a failed find would make the whole text both path and value.
    PNVPairToXWSDLObject(*r, p.substr(0, p.find('=')), p.substr(p.find('=') + 1));
  }
  auto back = TeBayT_AddItemRequest::Make();
  JsonRequestToXWSDLObject(*back, XWSDLObjectToJson(*r, true), "AddItemRequest");
  // Comparing pair lines covers the nested objects, both lists and the currencyID attribute in one
  // check, with no need to visit each property.
  EXPECT_EQ(XWSDLObjectToPNVLines(*back), XWSDLObjectToPNVLines(*r));
}

}  // namespace
}  // namespace orvo
