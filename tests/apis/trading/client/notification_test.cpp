/*
 * Checks how a component is filled from a notification, a SOAP envelope whose Body holds a Trading
 * response. InitFromEbayNotificationXML takes the call's name from the Body's element, puts that
 * call's request and response in the component, reads the element into the response and returns
 * the name. An empty name means that no element was found, and an exception that the element is no
 * known response or the XML is broken. The tests use stored envelopes as well as small ones built
 * by Envelope().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <orvo/apis/trading/trading_component.h>
#include <orvo/platform/xml/utf.h>
#include "tests/support/corpus.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// The corpus lies beside the source directory, not inside it.
fs::path Corpus() { return fs::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "notifications"; }

std::string ReadFile(const fs::path& p) {
  // Binary mode keeps the stored bytes as they are, without any newline translation.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The body is inserted unchecked, so a test can also pass an element that is not closed.
std::string Envelope(std::string_view body) {
  return "<?xml version=\"1.0\"?><soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
         "<soapenv:Header/><soapenv:Body>" +
         std::string(body) + "</soapenv:Body></soapenv:Envelope>";
}

TEST(Notifications, EveryCorpusEnvelopeIsRead) {
  ORVO_SKIP_WITHOUT_CORPUS(Corpus());
  int read = 0;
  for (const auto& entry : fs::directory_iterator(Corpus())) {
    std::string text = ReadFile(entry.path());
    TeBayTrading c;
    std::string call = c.InitFromEbayNotificationXML(text);
    std::string file = entry.path().filename().string();
    // rfind with position 0 tests for a prefix. These envelopes yield no call, so the component
    // stays without a response.
    if (file.rfind("empty-body", 0) == 0) {
      EXPECT_EQ(call, "") << file;
      EXPECT_EQ(c.Response(), nullptr);
      continue;
    }
    // The checks below build class names from the call, GetItem giving TeBayT_GetItemResponse, and
    // dereference the response, so both must hold before going on.
    ASSERT_FALSE(call.empty()) << file;
    ASSERT_NE(c.Response(), nullptr) << file;
    EXPECT_EQ(c.Response()->ClassName(), "TeBayT_" + call + "Response") << file;
    EXPECT_EQ(c.Request()->ClassName(), "TeBayT_" + call + "Request") << file;
    EXPECT_FALSE(c.Response()->Ack()->IsNull()) << file;
    EXPECT_EQ(c.Response()->Owner(), &c);
    // The stream form gives the same result.
    TeBayTrading s;
    TMemoryStream m;
    m.Assign(text);
    EXPECT_EQ(s.InitFromEbayNotificationXML(m), call) << file;
    EXPECT_EQ(s.Response()->ToUnicodeString(), c.Response()->ToUnicodeString()) << file;
    ++read;
  }
  // Keeps the test from passing on a directory with few or no readable envelopes.
  EXPECT_GE(read, 10);
}

TEST(Notifications, TheViewOfTheCallHandsOutTheSameObjects) {
  TeBayTrading c;
  std::string call = c.InitFromEbayNotificationXML(
      Envelope("<GetItemResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Ack>Success</Ack>"
               "<Item><ItemID>123</ItemID><Title>Pen</Title></Item></GetItemResponse>"));
  EXPECT_EQ(call, "GetItem");
  TeBayT_GetItemResponse* r = c.GetItem().Response();
  EXPECT_EQ(r, c.Response());
  EXPECT_EQ(r->Item()->ItemID()->Value(), "123");
  EXPECT_EQ(c.GetItem().Request(), c.Request());
  // Without attributes, or in another letter case of the suffix: the same classes.
  TeBayTrading d;
  EXPECT_EQ(d.InitFromEbayNotificationXML(Envelope("<GetItemRESPONSE><Ack>Success</Ack></GetItemRESPONSE>")), "GetItem");
  EXPECT_EQ(d.Response()->ClassName(), "TeBayT_GetItemResponse");
  // The element's name is found behind a comment and ends at the line break before its attribute.
  EXPECT_EQ(d.InitFromEbayNotificationXML(Envelope("<!-- c --><GetUserResponse\n xmlns=\"urn:x\"/>")), "GetUser");
  EXPECT_EQ(d.InitFromEbayNotificationXML(std::u16string(u"") + xml::Utf8ToUtf16(Envelope("<GetUserResponse/>"))),
            "GetUser");
}

TEST(Notifications, WhatIsNoTradingResponseLeavesTheComponentAlone) {
  TeBayTrading c;
  TeBayT_AddItemRequest* req = c.AddItem().Request();
  TeBayT_AddItemResponse* resp = c.AddItem().Response();
  // ItemType, string and EPSResponseType name existing schema classes but are no call's response,
  // NoSuchCallResponse has the right ending but no class, and a namespace prefix is refused as
  // well. The unchanged pointers below show that the refusal comes before any object is replaced.
  for (const char* body : {"<ns1:GetItemResponse xmlns:ns1=\"urn:x\"/>", "<ItemType/>", "<string/>",
                           "<EPSResponseType/>", "<NoSuchCallResponse/>"}) {
    EXPECT_THROW(c.InitFromEbayNotificationXML(Envelope(body)), EClassNotFound) << body;
    EXPECT_EQ(c.Request(), req);
    EXPECT_EQ(c.Response(), resp);
  }
  std::string other = Envelope("<GetItemResponse/>");
  // Changes only the opening tag, into <soap:Bo:Body>. With no soapenv:Body start tag to find, the
  // result is an empty name rather than an exception.
  other.replace(other.find("soapenv:Body>"), 7, "soap:Bo");
  EXPECT_EQ(c.InitFromEbayNotificationXML(other), "");
  EXPECT_EQ(c.Response(), resp);
  EXPECT_THROW(c.InitFromEbayNotificationXML(Envelope("<GetItemResponse><Ack>Success</Ack>")), Exception);
}

TEST(Notifications, ApplicationObjectsAreLetGoAndTheRecordUntouched) {
  TeBayTrading c;
  auto mine = TeBayT_GetUserRequest::Make();
  c.SetRequest(mine.get());
  c.InitFromEbayNotificationXML(Envelope("<GetItemResponse><Ack>Failure</Ack></GetItemResponse>"));
  EXPECT_NE(c.Request(), mine.get());
  mine->UserID()->SetValue("still alive");
  // Reading a notification is not a call: even an Ack of Failure leaves the error record and the
  // request type as in a new component.
  EXPECT_EQ(c.Error(), TORVOError{});
  EXPECT_EQ(c.RequestType(), "");
}

}  // namespace
}  // namespace orvo
