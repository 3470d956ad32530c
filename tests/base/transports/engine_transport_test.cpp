// The call engine drives the real transports: it creates the one the HTTP settings name,
// replaces it when the name changes, and its service client posts through it.
#include <gtest/gtest.h>

#include <string>

#include <orvo/base/engine/ebay.h>
#include "tests/base/model/fixture/fixture_schema.h"
#include "tests/base/transports/transport_harness.h"
#include "tests/support/raw_test_server.h"

namespace orvo::test {
namespace {

using testing::RawTestServer;
using testing::Reply;

// A service client whose call posts one fixed body with one header line to one address.
class TPostingClient : public TeBay {
  ORVO_DECLARE_CLASS(TPostingClient)

 public:
  // The engine gets a request and a response object to hold, both created with this client as
  // owner; MakeDaCall reads neither, since its body is fixed.
  explicit TPostingClient(std::string url) : TeBay(nullptr), url_(std::move(url)) {
    SetRequestObject(fixture::TFix_AddThingsRequest::Create(this));
    SetResponseObject(fixture::TFix_ShippingType::Create(this));
  }
  // Called while this class is still whole: from the base destructor, virtual calls would no
  // longer reach the overrides here.
  ~TPostingClient() override { BeforeDestruction(); }
  // Lets a call get as far as MakeDaCall without a session being set up.
  bool IsSessionValid() override { return true; }
  TeBayHTTPLayer* Transport() const { return FHTTPLayer; }
  std::string answer;

 protected:
  // Runs inside Call(), by which time the engine has put the named transport into FHTTPLayer. The
  // body and the header line go in first, because the transport sends what its stream and list
  // hold. On failure FErr keeps the record.
  bool MakeDaCall() override {
    FRequestType = "Post";
    FHTTPLayer->getRequestStream().WriteText("<PostRequest/>");
    FHTTPLayer->getRequestHeaderList().Add("X-Call: Post");
    if (!FHTTPLayer->Call(url_, "POST", HTTP()->GetCompression(), HTTP()->GetTimeOut(), HTTP()->GetRetries(), FErr,
                          &FAbort))
      return false;
    TMemoryStream& response = FHTTPLayer->getResponseStream();
    // Some transports leave the stream at its end, so it is rewound before it is read.
    response.SetPosition(0);
    answer = response.ToString();
    FSuccess = true;
    return true;
  }

 private:
  std::string url_;
};

// There is no create function, because the constructor needs an address that creation by name
// could not supply.
constinit const ClassInfo TPostingClient::kClassInfo{
    .name = "TPostingClient", .parent = &TeBay::kClassInfo, .create = nullptr, .flags = kClassComponent};

class EngineDrivesTransports : public ::testing::Test {
 protected:
  // Set up once for the suite and before any client, since the client's constructor creates
  // fixture objects.
  static void SetUpTestSuite() { fixture::FixtureSchema_Initialize(); }
  static void TearDownTestSuite() { fixture::FixtureSchema_Finalize(); }
};

TEST_F(EngineDrivesTransports, CreatesAndReplacesTransportsByName) {
  RawTestServer server;
  server.SetReply(Reply::Text(200, "<PostResponse/>", "text/xml"));
  TPostingClient client(server.Url("/call"));
  ASSERT_NE(client.HTTP(), nullptr);
  EXPECT_EQ(client.HTTP()->LayerClassName(), "TeBayWinInetHTTPLayer");
  for (const TransportProfile& row : Transports()) {
    SCOPED_TRACE(row.className);
    client.HTTP()->SetLayerClassName(row.className);
    server.ClearRequests();
    client.answer.clear();
    ASSERT_TRUE(client.Call()) << client.Error().EStr;
    ASSERT_NE(client.Transport(), nullptr);
    EXPECT_EQ(client.Transport()->ClassName(), row.className);
    EXPECT_EQ(client.Transport()->Tag(), 0);  // a new one, not the one marked below
    // Marks this object: a Tag of 0 in the next row proves a new transport, and 7 after the second
    // call proves that the old one was kept.
    client.Transport()->SetTag(7);
    EXPECT_EQ(client.answer, "<PostResponse/>");
    EXPECT_EQ(client.Transport()->getRequestHeaderList().Count(), 0);  // cleared after the call
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.LastRequest().body, "<PostRequest/>");
    EXPECT_EQ(server.LastRequest().Header("X-Call"), "Post");

    // The same name keeps the transport.
    ASSERT_TRUE(client.Call());
    EXPECT_EQ(client.Transport()->Tag(), 7);
  }
}

TEST_F(EngineDrivesTransports, FailuresReachTheRecord) {
  RawTestServer server;
  server.SetReply(Reply::Text(404, "no"));
  TPostingClient client(server.Url("/call"));
  // Two attempts are allowed, so a single request shows that the 404 ended the call and not the
  // count.
  client.HTTP()->SetRetries(2);
  for (const TransportProfile& row : Transports()) {
    SCOPED_TRACE(row.className);
    client.HTTP()->SetLayerClassName(row.className);
    server.ClearRequests();
    EXPECT_FALSE(client.Call());
    ExpectStatusError(row, client.Error(), 404);
    EXPECT_EQ(server.RequestCount(), 1u);  // an answer 404 is final
    EXPECT_EQ(client.Error().EAttempts,
              std::vector<std::string>{"attempt 1: HTTP 404; not repeated: another attempt cannot mend it"});
  }
}

TEST_F(EngineDrivesTransports, AnUnknownNameIsRefused) {
  // No call is made, so the address is not contacted; only the setter is under test.
  TPostingClient client("http://127.0.0.1:1/");
  EXPECT_THROW(client.HTTP()->SetLayerClassName("TeBayNoSuchHTTPLayer"), Exception);
  EXPECT_EQ(client.HTTP()->LayerClassName(), "TeBayWinInetHTTPLayer");
}

}  // namespace
}  // namespace orvo::test
