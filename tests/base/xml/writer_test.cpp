/*
 * Builds small object trees from the fixture schema, has TORVOXml write them, and compares the
 * result with literal XML, so the tests fix element order, namespaces, escaping and number format
 * to the character. Most tests pass through ToStream, which writes a complete document into a
 * memory stream. Those that need a namespace on the root, a MIME stream or an abort flag create
 * the document and its root themselves, let the writer fill that root, and serialise it as a
 * separate step. The request tests at the end add the session, whose credentials become part of
 * the envelope.
 */
#include <gtest/gtest.h>

#include <orvo/base/xml/orvo_xml.h>
#include <orvo/platform/xml/utf.h>
#include "tests/base/model/fixture/fixture_schema.h"

namespace orvo {
namespace {

using namespace fixture;
// No line break follows the declaration, so the expected strings put the root element directly
// behind it.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// Each call uses a writer of its own and returns everything the stream holds. An empty root name
// makes the writer use the object's class name. Exceptions pass through, which the tests of
// refused input depend on.
std::string ToStream(TXWSDLClass* obj, std::string_view root = {}, std::string_view ns = {},
                     std::string_view enc = "UTF-8", bool bom = false) {
  TMemoryStream s;
  TORVOXml().XWSDLObjectToXMLStream(obj, s, root, ns, enc, bom);
  return s.ToString();
}

TEST(XmlWriter, ElementsAttributesAndNamesInPropertyOrder) {
  auto item = TFix_ItemType::Make();
  // Title is set before ItemID but expected after it, so the order in the output cannot come from
  // the order of assignment.
  item->Title()->SetValue("Pen & <ink>");
  item->ItemID()->SetValue("1");
  item->Price()->SetValue(19.99);
  item->Price()->currencyID()->set_USD();
  // An empty text still counts as a value and gives <Quantity/>, whereas a property that was never
  // set leaves no element at all.
  item->Quantity()->SetW3CValue("");  // present empty value
  TFix_NameValueType* nv = item->Specifics()->New();
  nv->Name_()->SetValue("Colour");
  nv->Value()->New()->SetValue("Black");
  nv->Value()->New()->SetValue("Gold");
  // ParamID is written as an attribute of Parameters and Value as a child element, although both
  // are set in the same way.
  TFix_ParameterType* p = item->Parameters()->New();
  p->ParamID()->SetValue("7");
  p->Value()->SetValue("v");
  // The attribute does not make Cost count as present, and with nothing else set Shipping is null
  // too, so neither element appears in the expected text.
  item->Shipping()->Cost()->currencyID()->set_EUR();  // only an attribute: the cost is null
  EXPECT_EQ(ToStream(item.get(), "Item"),
            std::string(kDecl) +
                "<Item><ItemID>1</ItemID><Title>Pen &amp; &lt;ink&gt;</Title><Quantity/>"
                "<Price currencyID=\"USD\">19.99</Price>"
                "<Specifics><Name>Colour</Name><Value>Black</Value><Value>Gold</Value></Specifics>"
                "<Parameters ParamID=\"7\"><Value>v</Value></Parameters></Item>");
}

TEST(XmlWriter, RootWithoutNamespaceAndEveryChildDeclaringIt) {
  auto ship = TFix_ShippingType::Make();
  ship->Service()->SetValue("UPS");
  ship->Weight()->SetValue(2);
  // With no root name the class name is used. The namespace given here goes on each child and not
  // on the root, and the whole number 2 is written as 2.0.
  EXPECT_EQ(ToStream(ship.get(), {}, "urn:x"),
            std::string(kDecl) +
                "<TFix_ShippingType><Service xmlns=\"urn:x\">UPS</Service><Weight xmlns=\"urn:x\">2.0</Weight>"
                "</TFix_ShippingType>");
}

TEST(XmlWriter, ObjectNamespacesApplyToTheirSubtreeOnly) {
  auto req = TFix_AddThingsRequest::Make();
  TFix_ItemType* item = req->Item()->New();
  item->Title()->SetValue("t");
  item->Price()->SetValue(1);
  item->Price()->currencyID()->SetXmlns("urn:attr");  // attributes never take a namespace
  item->Price()->currencyID()->set_GBP();
  // Set on the list, the namespace goes on the Item element. Title and Price lie inside it and
  // need no declaration of their own, while Shipping declares the different one it is given below.
  req->Item()->SetXmlns("urn:items");
  item->Shipping()->SetXmlns("urn:ship");
  item->Shipping()->Service()->SetValue("s");
  req->Note()->SetValue("n");
  xml::Document doc;
  // The root is created in the same namespace that is passed to the writer below, which is why
  // Note, written directly under it, carries no xmlns.
  xml::Node root = doc.CreateElement("AddThingsRequest", "urn:base");
  doc.SetDocumentElement(root);
  TORVOXml x;
  x.XWSDLObjectToXMLDocument(req.get(), nullptr, doc, root, "urn:base", nullptr);
  TMemoryStream s;
  // With both flags false the text has neither a declaration nor a byte order mark, so the
  // expected string starts at the root.
  x.XMLDocumentToXMLStream(doc, s, false, "UTF-8", false);
  EXPECT_EQ(s.ToString(),
            "<AddThingsRequest xmlns=\"urn:base\"><Item xmlns=\"urn:items\"><Title>t</Title>"
            "<Price currencyID=\"GBP\">1.0</Price><Shipping xmlns=\"urn:ship\"><Service>s</Service></Shipping>"
            "</Item><Note>n</Note></AddThingsRequest>");
}

TEST(XmlWriter, EmptyListsNullItemsAndNullRoots) {
  auto nv = TFix_NameValueType::Make();
  // A list without items normally writes nothing; marked as empty it writes a single empty
  // element.
  nv->Value()->SetIsEmpty(true);
  EXPECT_EQ(ToStream(nv.get(), "R"), std::string(kDecl) + "<R><Value/></R>");
  // From here on the items decide the output: two items give two elements, and the earlier empty
  // mark adds no third.
  nv->Value()->New();  // a null item: an empty element
  nv->Value()->New()->SetValue("x");
  EXPECT_EQ(ToStream(nv.get(), "R"), std::string(kDecl) + "<R><Value/><Value>x</Value></R>");
  // The root element is written even when its object is null, for a plain value as well as for a
  // class with fields.
  auto fresh = TFix_string::Make();
  EXPECT_EQ(ToStream(fresh.get()), std::string(kDecl) + "<TFix_string/>");
  auto fieldless = TFix_ShippingType::Make();
  EXPECT_EQ(ToStream(fieldless.get()), std::string(kDecl) + "<TFix_ShippingType/>");
}

TEST(XmlWriter, BinaryValuesGoToTheMimeStreamOrAsBase64) {
  auto item = TFix_ItemType::Make();
  item->Picture()->LoadFromString("abc");
  item->Title()->SetValue("t");
  // Without a MIME stream the bytes stay in the document as base64: "abc" becomes YWJj.
  EXPECT_EQ(ToStream(item.get(), "I"), std::string(kDecl) + "<I><Title>t</Title><Picture>YWJj</Picture></I>");
  xml::Document doc;
  xml::Node root = doc.CreateElement("I");
  doc.SetDocumentElement(root);
  TMemoryStream mime;
  // These 25 bytes and the position of 5 are there to be overcome: a writer that began at the
  // current position or did not cut the stream would leave some of the old text around "abc".
  mime.Assign("a much longer old content");
  mime.SetPosition(5);
  TORVOXml().XWSDLObjectToXMLDocument(item.get(), &mime, doc, root, {}, nullptr);
  EXPECT_EQ(mime.ToString(), "abc");  // from the start, and nothing of the old tail
  TMemoryStream out;
  TORVOXml().XMLDocumentToXMLStream(doc, out, false, "UTF-8", false);
  // The element stays in the document as an empty marker once its bytes have gone to the MIME
  // stream.
  EXPECT_EQ(out.ToString(), "<I><Title>t</Title><Picture/></I>");
}

TEST(XmlWriter, ASecondBinaryValueForTheMimeStreamIsRefused) {
  auto req = TFix_AddThingsRequest::Make();
  req->Item()->New()->Picture()->LoadFromString("first");
  req->Item()->New()->Title()->SetValue("no picture");
  // Every call builds a new document, so nothing from an earlier or refused write can affect the
  // next one.
  auto write = [&](TStream* mime) {
    xml::Document doc;
    xml::Node root = doc.CreateElement("R");
    doc.SetDocumentElement(root);
    TORVOXml().XWSDLObjectToXMLDocument(req.get(), mime, doc, root, {}, nullptr);
  };
  TMemoryStream mime;
  write(&mime);  // one binary value beside items without one
  EXPECT_EQ(mime.ToString(), "first");
  // A MIME stream holds one binary value, so this second picture must make the write fail instead
  // of replacing or extending the first.
  req->Item()->New()->Picture()->LoadFromString("second");
  try {
    write(&mime);
    ADD_FAILURE() << "no exception";
  } catch (const EXMLWriteRefused& e) {
    EXPECT_STREQ(e.what(), "more than one binary content");
  }
  write(nullptr);  // written inline as base64, both fit
}

// Classes of the application's that give their own text form or null test: the writer asks them.
class TFix_ShoutedString : public TFix_string {
  // The macro declares the kClassInfo that is defined below; without that declaration the
  // definition would not compile.
  ORVO_SCHEMA_CLASS(TFix_ShoutedString, TFix_string)
  std::string GetW3CValue() const override { return UpperAscii(TFix_string::GetW3CValue()); }
};
// constinit requires the record to be a compile-time constant, so it is ready before any dynamic
// initialisation can ask for it. The designated initialisers must keep the order in which
// ClassInfo declares its members.
constinit const ClassInfo TFix_ShoutedString::kClassInfo{.name = "TFix_ShoutedString",
                                                         .parent = &TFix_string::kClassInfo,
                                                         .create = &TFix_ShoutedString::CreateInstance,
                                                         .flags = kFlagsValue,
                                                         .rttiId = 19030};
// Null unless a service is named, whatever else is set.
class TFix_ServiceOnly : public TFix_ShippingType {
  ORVO_SCHEMA_CLASS(TFix_ServiceOnly, TFix_ShippingType)
  bool IsNull() const override { return Service()->IsNull(); }
};
// The flags match the base class: kFlagsComplex for a class with child elements, where the string
// class above uses kFlagsValue.
constinit const ClassInfo TFix_ServiceOnly::kClassInfo{.name = "TFix_ServiceOnly",
                                                       .parent = &TFix_ShippingType::kClassInfo,
                                                       .create = &TFix_ServiceOnly::CreateInstance,
                                                       .flags = kFlagsComplex,
                                                       .rttiId = 19031};

TEST(XmlWriter, OwnTextFormsAndNullTestsOfDerivedClassesAreAsked) {
  auto item = TFix_ItemType::Make();
  auto title = TFix_ShoutedString::Make();
  title->SetValue("pen");
  // The property is handed an object of a derived class, and the writer must call its overrides:
  // "pen" comes out as PEN.
  item->SetTitle(title.get());
  auto shipping = TFix_ServiceOnly::Make();
  // Weight alone leaves the overridden IsNull true, so the first expected text has no Shipping
  // although a field in it is set.
  shipping->Weight()->SetValue(1);
  item->SetShipping(shipping.get());
  EXPECT_EQ(ToStream(item.get(), "I"), std::string(kDecl) + "<I><Title>PEN</Title></I>");
  // Changed after SetShipping and still visible in the next output, so the item refers to this
  // very object and not to a copy.
  shipping->Service()->SetValue("Air");
  EXPECT_EQ(ToStream(item.get(), "I"),
            std::string(kDecl) + "<I><Title>PEN</Title><Shipping><Service>Air</Service><Weight>1.0</Weight></Shipping></I>");
}

TEST(RequestWriters, ASecondBinaryValueForTheMimeStreamIsRefusedToo) {
  TeBaySession session(nullptr);
  auto req = TFix_AddThingsRequest::Make();
  req->Item()->New()->Picture()->LoadFromString("first");
  TMemoryStream out, mime;
  TORVOXml().TradingXWSDLRequestObjectToXMLRequestStream(&session, req.get(), "AddThings", out, &mime, nullptr);
  EXPECT_EQ(mime.ToString(), "first");
  // As in the plain writer, the request keeps an empty Picture element for the content that went
  // to the MIME stream.
  EXPECT_NE(out.ToString().find("<Picture/>"), std::string::npos);
  req->Item()->New()->Picture()->LoadFromString("second");
  EXPECT_THROW(TORVOXml().TradingXWSDLRequestObjectToXMLRequestStream(&session, req.get(), "AddThings", out, &mime,
                                                                      nullptr),
               EXMLWriteRefused);
}

TEST(XmlWriter, EncodingsDeclarationsAndByteOrderMarks) {
  auto s = TFix_string::Make();
  // One character in two UTF-8 bytes, so each encoding below gives a different byte sequence: C3
  // A9 in UTF-8, the single unit 00E9 in UTF-16 and the single byte E9 in ISO-8859-1.
  s->SetValue("\xC3\xA9");  // é
  std::string utf8bom = ToStream(s.get(), "v", {}, "UTF-8", true);
  EXPECT_EQ(utf8bom, "\xEF\xBB\xBF" + std::string(kDecl) + "<v>\xC3\xA9</v>");
  std::u16string wide = TORVOXml().XWSDLObjectToWideString(s.get(), "v", true, true);
  // Stops the test here if nothing was written, because substr(1) on an empty string throws.
  ASSERT_FALSE(wide.empty());
  EXPECT_EQ(wide[0], u'\xFEFF');
  EXPECT_EQ(wide.substr(1), u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?><v>\u00e9</v>");
  EXPECT_EQ(TORVOXml().XWSDLObjectToWideString(s.get(), "v", false, false), u"<v>\u00e9</v>");
  std::string latin = ToStream(s.get(), "v", {}, "ISO-8859-1");
  EXPECT_NE(latin.find("<v>\xE9</v>"), std::string::npos);
  // An encoding name the writer does not know raises an exception; it does not fall back to UTF-8.
  EXPECT_THROW(ToStream(s.get(), "v", {}, "EBCDIC-XYZ"), Exception);
}

// A memory stream, whose content is replaced by the writer's block, and a descendant of it, which
// sees the bytes come through its own Write, end where the text ends, positioned there.
class CountingStream final : public TMemoryStream {
 public:
  int64_t Write(const void* buffer, int64_t count) override {
    written += count;
    // The count is taken from the request, not from the result, and the bytes are still stored by
    // the base class, so content and counter can be compared.
    return TMemoryStream::Write(buffer, count);
  }
  int64_t written = 0;
};

TEST(XmlWriter, OutputStreamsEndWhereTheTextEnds) {
  auto s = TFix_string::Make();
  s->SetValue("x");
  TMemoryStream out;
  // Far longer than the new text, so any part of the old content left behind would show up in the
  // comparison.
  out.Assign(std::string(500, 'z'));
  TORVOXml().XWSDLObjectToXMLStream(s.get(), out, "v", {}, "UTF-8", false);
  EXPECT_EQ(out.ToString(), std::string(kDecl) + "<v>x</v>");
  EXPECT_EQ(out.Position(), out.Size());
  CountingStream counted;
  counted.Assign(std::string(500, 'z'));
  // Reset after Assign, so that only what the writer sends is counted, however Assign fills the
  // stream.
  counted.written = 0;
  TORVOXml().XWSDLObjectToXMLStream(s.get(), counted, "v", {}, "UTF-8", false);
  EXPECT_EQ(counted.ToString(), std::string(kDecl) + "<v>x</v>");
  // Equal only if every byte of the final content came through Write exactly once.
  EXPECT_EQ(counted.written, counted.Size());
  EXPECT_EQ(counted.Position(), counted.Size());
}

TEST(XmlWriter, XmlFragmentValuesAndTheirFailure) {
  auto s = TFix_string::Make();
  s->SetValue("<b a=\"1\">bold</b>");
  // The value is now parsed and inserted as markup instead of being escaped. The setting outlasts
  // SetValue, so it also covers the two values assigned further down.
  s->SetValueIsXML(true);
  EXPECT_EQ(ToStream(s.get(), "v"), std::string(kDecl) + "<v><b a=\"1\">bold</b></v>");
  s->SetValue("<b>unclosed");
  try {
    ToStream(s.get(), "v");
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The message names XWSDLObjectToXMLDocument although the call was for a stream, and it is
    // compared in full, so rewording it breaks this test.
    EXPECT_STREQ(e.what(), "XWSDLObjectToXMLDocument : SAX Parsing Exception");
  }
  // A fragment that brings its own document type and an external entity must end in an exception,
  // not in output.
  s->SetValue("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>");
  EXPECT_THROW(ToStream(s.get(), "v"), Exception);
}

TEST(XmlWriter, AbortStopsTheWalkWithoutRaising) {
  auto req = TFix_AddThingsRequest::Make();
  for (int i = 0; i < 3; ++i) req->Item()->New()->Title()->SetValue("t");
  // Set before the walk begins, so not even the first of the three items is written. As no
  // exception is raised, a caller has to look at its own flag to tell a stopped document from a
  // complete one.
  std::atomic<bool> abort{true};
  xml::Document doc;
  xml::Node root = doc.CreateElement("R");
  doc.SetDocumentElement(root);
  EXPECT_NO_THROW(TORVOXml().XWSDLObjectToXMLDocument(req.get(), nullptr, doc, root, {}, &abort));
  TMemoryStream out;
  TORVOXml().XMLDocumentToXMLStream(doc, out, false, "UTF-8", false);
  EXPECT_EQ(out.ToString(), "<R/>");
}

TEST(RequestWriters, EnvelopeCredentialsAndNamespaces) {
  // The services' published namespaces; Product Metadata shares Product's, Best Match
  // Finding's, and Feedback, File Transfer and Bulk Data Merchandising's.
  constexpr std::string_view kSearch = "http://www.ebay.com/marketplace/search/v1/services";
  constexpr std::string_view kCatalog = "http://www.ebay.com/marketplace/marketplacecatalog/v1/services";
  constexpr std::string_view kServices = "http://www.ebay.com/marketplace/services";
  // The table holds pointers to member functions of the interface, which works only while all the
  // writers share this exact signature. A new service needs one more row with its namespace.
  struct W {
    void (IORVOXml::*fn)(TeBaySession*, TXWSDLClass*, std::string_view, TStream&, TStream*, const std::atomic<bool>*);
    std::string_view ns;
  } writers[] = {
      {&IORVOXml::TradingXWSDLRequestObjectToXMLRequestStream, "urn:ebay:apis:eBLBaseComponents"},
      {&IORVOXml::ShoppingXWSDLRequestObjectToXMLRequestStream, "urn:ebay:apis:eBLBaseComponents"},
      {&IORVOXml::FindingXWSDLRequestObjectToXMLRequestStream, kSearch},
      {&IORVOXml::ProductXWSDLRequestObjectToXMLRequestStream, kCatalog},
      {&IORVOXml::ProductMetaXWSDLRequestObjectToXMLRequestStream, kCatalog},
      {&IORVOXml::BestMatchXWSDLRequestObjectToXMLRequestStream, kSearch},
      {&IORVOXml::MerchandisingXWSDLRequestObjectToXMLRequestStream, kServices},
      {&IORVOXml::MerchantDataXWSDLRequestObjectToXMLRequestStream, "urn:ebay:apis:eBLBaseComponents"},
      {&IORVOXml::FeedbackXWSDLRequestObjectToXMLRequestStream, kServices},
      {&IORVOXml::FileTransferXWSDLRequestObjectToXMLRequestStream, kServices},
      {&IORVOXml::BulkDataXWSDLRequestObjectToXMLRequestStream, kServices},
      {&IORVOXml::RCMXWSDLRequestObjectToXMLRequestStream,
       "http://www.ebay.com/marketplace/resolution/v1/services"},
      {&IORVOXml::ReturnMgtXWSDLRequestObjectToXMLRequestStream, "http://www.ebay.com/marketplace/returns/v1/services"},
      {&IORVOXml::BusinessPoliciesMgtXWSDLRequestObjectToXMLRequestStream,
       "http://www.ebay.com/marketplace/selling/v1/services"},
      {&IORVOXml::RelatedItemsMgtXWSDLRequestObjectToXMLRequestStream,
       "http://www.ebay.com/marketplace/sellerinventory/v1/services"},
  };
  TeBaySession session(nullptr);
  // The blanks are expected back unchanged in eBayAuthToken: a token is written as it stands, not
  // trimmed.
  session.setToken(" tok ");
  auto req = TFix_AddThingsRequest::Make();
  req->Version()->SetValue("1");
  for (const W& w : writers) {
    auto engine = TORVOXml::Create();
    TMemoryStream out;
    (engine.get()->*w.fn)(&session, req.get(), "AddThings", out, nullptr, nullptr);
    // The credentials come first in the envelope, before the fields of the request itself.
    EXPECT_EQ(out.ToString(), std::string(kDecl) + "<AddThingsRequest xmlns=\"" + std::string(w.ns) +
                                  "\"><RequesterCredentials><eBayAuthToken> tok </eBayAuthToken>"
                                  "</RequesterCredentials><Version>1</Version></AddThingsRequest>");
  }
  TMemoryStream out;
  session.setOAuth("oauth");
  // The element name is the call name as given plus "Request", so the small first letter of
  // addThings is kept. With an OAuth token in the session the credentials element is left out,
  // although the other token is still set.
  TORVOXml().GenericRequestObjectToXMLRequestStream(kNsEBLBase, &session, req.get(), "addThings", out, nullptr, nullptr);
  EXPECT_EQ(out.ToString(), std::string(kDecl) + "<addThingsRequest xmlns=\"" + std::string(kNsEBLBase) +
                                "\"><Version>1</Version></addThingsRequest>");
  // Both tokens now hold only white space, and the request must then have no credentials element.
  session.setOAuth(" \t");
  session.setToken("   ");
  TORVOXml().TradingXWSDLRequestObjectToXMLRequestStream(&session, req.get(), "AddThings", out, nullptr, nullptr);
  EXPECT_EQ(out.ToString().find("RequesterCredentials"), std::string::npos);
}

}  // namespace
}  // namespace orvo
