// `orvo call` end to end: every service through its component against the loopback service,
// with the request from pairs, XML and JSON; the output forms; a failed call.
#include <signal.h>

#include <nlohmann/json.hpp>

#include <orvo/apis/finding/finding_component.h>
#include <orvo/base/json/orvo_json_writer.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include <orvo/base/xml/orvo_xml.h>
#include "tests/support/http_test_server.h"
#include "tests/support/lms_stand_in.h"
#include "tests/tools/cli/cli_test.h"

namespace orvo::cli_test {
namespace {

namespace fs = std::filesystem;
using orvo::testing::ReadFile;
using orvo::testing::WriteFile;

struct CallRow {
  const char* service;
  const char* operation;
  const char* pair;      // PATH=VALUE
  const char* element;   // how the value stands in the request document ("" when sent as pairs)
  int status = 0;        // the program's exit status against the loopback service
};

void PrintTo(const CallRow& r, std::ostream* os) { *os << r.service << " " << r.operation; }

// One call of every service. File Transfer's download names no job of the stand-in, which
// refuses it: the call fails with the service's answer.
const CallRow kCalls[] = {
    {"trading", "GetItem", "ItemID=110012345678", "<ItemID>110012345678</ItemID>"},
    {"shopping", "GetSingleItem", "ItemID=110012345678", "<ItemID>110012345678</ItemID>"},
    {"finding", "findItemsByKeywords", "keywords=phone", "<keywords>phone</keywords>"},
    {"bestmatch", "findBestMatchItemDetailsByCategory", "entriesPerPage=2", "<entriesPerPage>2</entriesPerPage>"},
    {"merchandising", "getMostWatchedItems", "maxResults=3", "<maxResults>3</maxResults>"},
    {"product", "getProductCompatibilities", "productIdentifier.ePID=83414", "<ePID>83414</ePID>"},
    {"productmeta", "getCompatibilitySearchNames", "categoryId=33559", "<categoryId>33559</categoryId>"},
    {"feedback", "createDSRSummaryByPeriod", "dateRangeEventType=ListingDate",
     "<dateRangeEventType>ListingDate</dateRangeEventType>"},
    {"clientalerts", "GetUserAlerts", "SessionID=abc", ""},
    {"merchantdata", "EndFixedPriceItem", "SKU=SKU-1", "<SKU>SKU-1</SKU>"},
    {"filetransfer", "downloadFile", "taskReferenceId=42", "<taskReferenceId>42</taskReferenceId>", 1},
    {"bulkdata", "createUploadJob", "uploadJobType=AddFixedPriceItem",
     "<uploadJobType>AddFixedPriceItem</uploadJobType>"},
    {"returnmgt", "getReturnDetail", "ReturnId.id=5000", "<id>5000</id>"},
    {"resolutioncasemgt", "getActivityOptions", "caseId.type=INR", "<type>INR</type>"},
    {"businesspoliciesmgt", "getConsolidationJobStatus", "JobId=5", "<JobId>5</JobId>"},
    {"relateditemsmgt", "findBundles", "findAllByStatus=ACTIVE", "<findAllByStatus>ACTIVE</findAllByStatus>"},
};

class EveryService : public ::testing::TestWithParam<CallRow> {};

// The request made from pairs, from its XML document (on standard input) and from its JSON
// document is one and the same request, sent alike; the answer comes back in every form.
TEST_P(EveryService, PairsXmlAndJsonMakeTheSameRequest) {
  const CallRow& r = GetParam();
  Home home;
  const std::vector<std::string> base = {"call", r.service, r.operation};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = base;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };

  Outcome xml = home.Run(with({r.pair, "--dry-run", "-o", "xml"}));
  Outcome json = home.Run(with({r.pair, "--dry-run", "-o", "json"}));
  Outcome pnv = home.Run(with({r.pair, "--dry-run", "-o", "pnv"}));
  ASSERT_EQ(xml.status, 0) << xml.err;
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(pnv.out, std::string(r.pair) + "\n");
  WriteFile(home / "request.json", json.out);

  // The same request read back from each document.
  EXPECT_EQ(home.Run(with({"--xml", "-", "--dry-run", "-o", "pnv"}), xml.out).out, pnv.out);
  EXPECT_EQ(home.Run(with({"--json", "request.json", "--dry-run", "-o", "pnv"})).out, pnv.out);

  // Sent: the captured requests of the three are alike and hold the value.
  std::string sent[3];
  const std::vector<std::vector<std::string>> forms = {
      {r.pair}, {"--xml", "-"}, {"--json", "request.json"}};
  for (size_t i = 0; i < forms.size(); ++i) {
    std::string dir = "capture" + std::to_string(i);
    std::vector<std::string> args = with(forms[i]);
    args.insert(args.end(), {"--loopback", "--capture", dir, "-o", "json"});
    Outcome o = home.Run(args, i == 1 ? xml.out : std::string());
    EXPECT_EQ(o.status, r.status) << o.err;
    sent[i] = FileEndingWith(home / dir, "-request.xml");
    if (r.status == 0) {
      EXPECT_TRUE(nlohmann::json::accept(o.out)) << o.out;
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_NE(o.err.find("failed: service error"), std::string::npos) << o.err;
    }
  }
  EXPECT_NE(sent[0].find(r.element), std::string::npos) << sent[0];
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(sent[2], sent[0]);
  // The request as sent (the capture, its token masked) is a request document too.
  if (!sent[0].empty()) {
    Outcome replay = home.Run(with({"--xml", "-", "--dry-run", "-o", "pnv"}), sent[0]);
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.out, pnv.out);
  }
}

INSTANTIATE_TEST_SUITE_P(Services, EveryService, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.service); });

// Requests of nested lists, values of lists and attributes of values, read from pairs, written
// as JSON and read back: the same pairs.
TEST(CallRequests, NestedListsAndAttributesRoundTripThroughJson) {
  Home home;
  const std::vector<std::string> pairs = {"keywords=phone case", "paginationInput.entriesPerPage=2",
                                          "itemFilter(0).name=MaxPrice", "itemFilter(0).value(0)=25",
                                          "itemFilter(0).paramName=Currency", "itemFilter(1).name=Condition",
                                          "itemFilter(1).value(0)=New", "itemFilter(1).value(1)=Used"};
  std::vector<std::string> args = {"call", "finding", "findItemsByKeywords"};
  args.insert(args.end(), pairs.begin(), pairs.end());
  args.insert(args.end(), {"--dry-run", "-o", "json"});
  Outcome json = home.Run(args);
  ASSERT_EQ(json.status, 0) << json.err;
  auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["paginationInput"]["entriesPerPage"], 2);  // an int is a number
  EXPECT_EQ(j["itemFilter"].size(), 2u);
  EXPECT_EQ(j["itemFilter"][1]["value"], nlohmann::json::array({"New", "Used"}));
  Outcome back = home.Run({"call", "finding", "findItemsByKeywords", "--json", "-", "--dry-run", "-o", "pnv"}, json.out);
  EXPECT_EQ(back.out,
            "paginationInput.entriesPerPage=2\nkeywords=phone case\nitemFilter(0).paramName=Currency\n"
            "itemFilter(0).name=MaxPrice\nitemFilter(0).value(0)=25\nitemFilter(1).name=Condition\n"
            "itemFilter(1).value(0)=New\nitemFilter(1).value(1)=Used\n");

  Outcome amount = home.Run({"call", "trading", "AddItem", "Item.StartPrice=1.5", "Item.StartPrice.currencyID=USD",
                             "Item.Title=x", "--dry-run", "-o", "json"});
  EXPECT_EQ(amount.out, "{\"Item\":{\"StartPrice\":{\"Value\":1.5,\"currencyID\":\"USD\"},\"Title\":\"x\"}}\n");
  Outcome xml = home.Run({"call", "trading", "AddItem", "--json", "-", "--dry-run"}, amount.out);
  EXPECT_NE(xml.out.find("<StartPrice currencyID=\"USD\">1.5</StartPrice>"), std::string::npos) << xml.out;
}

// Pairs given with a document override its values and add to its lists.
TEST(CallRequests, PairsOverrideTheDocument) {
  Home home;
  Outcome o = home.Run({"call", "finding", "findItemsByKeywords", "--xml", "-", "keywords=new", "itemFilter(1).name=B",
                        "--dry-run", "-o", "pnv"},
                       "<findItemsByKeywordsRequest><keywords>old</keywords><itemFilter><name>A</name></itemFilter>"
                       "</findItemsByKeywordsRequest>");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "keywords=new\nitemFilter(0).name=A\nitemFilter(1).name=B\n");
}

// ---- output forms -------------------------------------------------------------------------

// The built-in answers (no corpus) in each form, against small golden files.
TEST(CallOutput, EveryFormOfABuiltInAnswer) {
  Home home(false);
  const fs::path golden = fs::path(ORVO_SOURCE_DIR) / "tests/tools/cli/golden";
  struct {
    std::vector<std::string> options;
    const char* file;
  } forms[] = {{{"-o", "xml"}, "GeteBayTime.xml"},
               {{"-o", "xml", "--pretty"}, "GeteBayTime.pretty.xml"},
               {{"-o", "json"}, "GeteBayTime.json"},
               {{"-o", "json", "--pretty"}, "GeteBayTime.pretty.json"},
               {{"-o", "pnv"}, "GeteBayTime.pnv"}};
  for (const auto& f : forms) {
    std::vector<std::string> args = {"call", "shopping", "GeteBayTime", "--loopback"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    Outcome o = home.Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, ReadFile(golden / f.file)) << f.file;
  }
}

// A recorded answer of the corpus in each form: what the program prints is what the library
// makes of the same document, and it holds what the document says.
TEST(CallOutput, EveryFormOfARecordedAnswer) {
  const fs::path doc = fs::path(ORVO_SOURCE_DIR) / "../shared/corpus/finding/findItemsByKeywordsResponse-sandbox-3items.xml";
  const std::string recorded = ReadFile(doc);
  if (recorded.empty()) GTEST_SKIP() << "no corpus beside the source tree";
  Home home;
  auto run = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"call", "finding", "findItemsByKeywords", "keywords=x", "--loopback"};
    args.insert(args.end(), more.begin(), more.end());
    Outcome o = home.Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
  };

  // The golden forms, derived from the document at run time.
  FindingUnits_Initialize();
  auto expected = TeBayF_FindItemsByKeywordsResponse::Make();
  TMemoryStream ms;
  ms.Write(recorded.data(), static_cast<int64_t>(recorded.size()));
  ms.SetPosition(0);
  TORVOXml().XMLStreamToXWSDLObject(expected.get(), ms, nullptr);
  TMemoryStream xml;
  TORVOXml().XWSDLObjectToXMLStream(expected.get(), xml, "findItemsByKeywordsResponse", {}, "UTF-8", false);
  EXPECT_EQ(run({"-o", "xml"}), std::string(reinterpret_cast<const char*>(xml.Memory()), xml.Size()) + "\n");
  EXPECT_EQ(run({"-o", "json"}), XWSDLObjectToJson(*expected) + "\n");
  EXPECT_EQ(run({"-o", "pnv"}), XWSDLObjectToPNVLines(*expected));
  FindingUnits_Finalize();

  // What the document says, seen through the JSON form: items, typed values, amounts.
  auto j = nlohmann::json::parse(run({"-o", "json"}));
  const std::string firstId = orvo::testing::XmlValue(recorded, "itemId");
  ASSERT_EQ(j["searchResult"]["item"].size(), 3u);
  EXPECT_EQ(j["searchResult"]["item"][0]["itemId"], firstId);
  EXPECT_TRUE(j["searchResult"]["item"][0]["autoPay"].is_boolean());
  EXPECT_TRUE(j["searchResult"]["item"][0]["sellingStatus"]["currentPrice"]["Value"].is_number());
  EXPECT_EQ(j["searchResult"]["item"][0]["sellingStatus"]["currentPrice"]["currencyId"],
            orvo::testing::XmlValue(recorded, "currentPrice", nullptr, "currencyId"));
  EXPECT_EQ(j["timestamp"], orvo::testing::XmlValue(recorded, "timestamp"));

  // --select: a value, a subtree in each form, and a path the answer does not hold.
  EXPECT_EQ(run({"--select", "searchResult.item(0).itemId"}), firstId + "\n");
  EXPECT_EQ(run({"--select", "searchResult.item(0).itemId", "-o", "json"}), "\"" + firstId + "\"\n");
  std::string sub = run({"--select", "searchResult.item(1).sellingStatus", "-o", "pnv"});
  EXPECT_TRUE(sub.starts_with("searchResult.item(1).sellingStatus.currentPrice=")) << sub;
  std::string subXml = run({"--select", "searchResult.item(1).sellingStatus"});
  EXPECT_NE(subXml.find("<sellingStatus>"), std::string::npos) << subXml;
  // A list in XML: one document, its root the list's holder, the items in it.
  std::string list = run({"--select", "searchResult.item"});
  size_t declarations = 0;
  for (size_t at = list.find("<?xml"); at != std::string::npos; at = list.find("<?xml", at + 1)) ++declarations;
  EXPECT_EQ(declarations, 1u) << list;
  EXPECT_NE(list.find("?><searchResult><item><itemId>" + firstId + "</itemId>"), std::string::npos) << list;
  EXPECT_TRUE(list.ends_with("</item></searchResult>\n")) << list;
  size_t items = 0;
  for (size_t at = list.find("<item>"); at != std::string::npos; at = list.find("<item>", at + 1)) ++items;
  EXPECT_EQ(items, 3u);
  EXPECT_EQ(run({"--select", "searchResult.item", "-o", "json"}).front(), '[');

  // A path the answer does not hold: nothing on stdout, one line on stderr, exit status 1.
  Outcome none = home.Run({"call", "finding", "findItemsByKeywords", "keywords=x", "--loopback", "--select",
                           "searchResult.item(7).itemId"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "orvo: --select searchResult.item(7).itemId: the answer holds nothing there\n");
}

// The capture holds the request and answer as exchanged, with the credentials masked.
TEST(CallOutput, CaptureMasksTheCredentials) {
  Home home;
  WriteFile(home / "sessions.ini",
            "[EBAYSESSION]\nDevID=dev-secret-1\nAppID=app-secret-2\nCertID=cert-secret-3\nToken=token-secret-4\n");
  orvo::testing::HttpTestServer server;
  server.SetReply(orvo::testing::Reply::Text(
      200, "<GetUserResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Ack>Success</Ack></GetUserResponse>", "text/xml"));
  Outcome o = home.Run({"call", "trading", "GetUser", "--session", "sessions.ini", "--set", "TradingUrl=" + server.Url("/ws"),
                        "--set", "EPSURL=" + server.Url("/eps"), "--capture", "cap"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string all = FileEndingWith(home / "cap", "-request.xml") + FileEndingWith(home / "cap", "-request-headers.txt") +
                    FileEndingWith(home / "cap", "-response.xml");
  for (const char* secret : {"dev-secret-1", "app-secret-2", "cert-secret-3", "token-secret-4"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  EXPECT_NE(all.find("<eBayAuthToken>****</eBayAuthToken>"), std::string::npos) << all;
  EXPECT_NE(all.find("X-EBAY-API-CALL-NAME: GetUser"), std::string::npos) << all;
  EXPECT_NE(all.find("<Ack>Success</Ack>"), std::string::npos);
  // The session values went out as set: the server saw the real ones.
  EXPECT_EQ(server.LastRequest().Header("X-EBAY-API-CERT-NAME"), "cert-secret-3");
}

// A list at the answer's root, selected in XML: one document whose root is the answer's element.
TEST(CallOutput, ASelectedListOfTheAnswersRootIsOneDocument) {
  if (!fs::is_directory(fs::path(ORVO_SOURCE_DIR) / "../shared/corpus/shopping")) GTEST_SKIP() << "no corpus";
  Home home;
  Outcome o = home.Run({"call", "shopping", "GetMultipleItems", "ItemID(0)=1", "--loopback", "--select", "Item"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><GetMultipleItemsResponse><Item>"))
      << o.out.substr(0, 200);
  EXPECT_TRUE(o.out.ends_with("</Item></GetMultipleItemsResponse>\n"));
  EXPECT_EQ(o.out.find("<?xml", 1), std::string::npos);
}

// The pairs -o pnv prints are the pairs a request takes: given back, the same values.
TEST(CallOutput, PairLinesAreThePairsTheRequestTakes) {
  Home home;
  const std::vector<std::string> typed = {"Item.Title=100%", "Item.Description=two%0Alines", "Item.SubTitle=50%25 off"};
  std::vector<std::string> args = {"call", "trading", "AddItem"};
  args.insert(args.end(), typed.begin(), typed.end());
  args.insert(args.end(), {"--dry-run", "-o", "pnv"});
  Outcome pnv = home.Run(args);
  ASSERT_EQ(pnv.status, 0) << pnv.err;
  EXPECT_EQ(pnv.out, "Item.Description=two%0Alines\nItem.SubTitle=50% off\nItem.Title=100%\n");
  std::vector<std::string> back = {"call", "trading", "AddItem"};
  for (size_t at = 0; at < pnv.out.size();) {
    size_t end = pnv.out.find('\n', at);
    back.push_back(pnv.out.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> asJson = back;
  back.insert(back.end(), {"--dry-run", "-o", "pnv"});
  EXPECT_EQ(home.Run(back).out, pnv.out);
  asJson.insert(asJson.end(), {"--dry-run", "-o", "json"});
  EXPECT_EQ(home.Run(asJson).out,
            "{\"Item\":{\"Description\":\"two\\nlines\",\"SubTitle\":\"50% off\",\"Title\":\"100%\"}}\n");
}

// A request whose document, pairs or --select is at fault is refused before anything is sent; the
// keys given with --set stand for a session file when they are every key the call needs.
TEST(CallRequests, NothingIsSentForARequestOrPathAtFault) {
  Home home;
  orvo::testing::HttpTestServer server;
  server.SetReply(orvo::testing::Reply::Text(
      200, "<GetItemResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Ack>Success</Ack></GetItemResponse>", "text/xml"));
  const std::vector<std::string> session = {"--set", "DevID=dev", "--set", "AppID=app", "--set", "CertID=cert",
                                            "--set", "Token=token", "--set", "TradingUrl=" + server.Url("/ws"),
                                            "--set", "EPSURL=" + server.Url("/eps")};
  struct {
    std::vector<std::string> args;
    const char* input;
  } rows[] = {
      {{"--json", "-"}, R"({"ItemID":"1","DetailLevel":["ReturnAlll"]})"},
      {{"--json", "-"}, R"({"ItemID":"1",})"},
      {{"--xml", "-"}, "<GetItemRequest><ItemID>1</ItemID><Bogus/></GetItemRequest>"},
      {{"ItemID=1", "--select", "Item.ItemIDD"}, ""},
      {{"IncludeWatchCount=maybe"}, ""},
  };
  for (const auto& r : rows) {
    std::vector<std::string> args = {"call", "trading", "GetItem"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    args.insert(args.end(), session.begin(), session.end());
    Outcome o = home.Run(args, r.input);
    EXPECT_EQ(o.status, 2) << r.input << o.err;
    EXPECT_EQ(server.RequestCount(), 0u) << r.input;
  }
  std::vector<std::string> args = {"call", "trading", "GetItem", "--json", "-", "-o", "pnv"};
  args.insert(args.end(), session.begin(), session.end());
  Outcome ok = home.Run(args, R"({"GetItemRequest":{"ItemID":"5"}})");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "Ack=Success\n");
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_NE(server.LastRequest().body.find("<ItemID>5</ItemID>"), std::string::npos) << server.LastRequest().body;

  // Without a key the call needs, the file is asked for, naming what is missing.
  Outcome lacking = home.Run({"call", "trading", "GetItem", "ItemID=1", "--set", "AppID=app"});
  EXPECT_EQ(lacking.status, 2);
  EXPECT_NE(lacking.err.find("no session file "), std::string::npos) << lacking.err;
  EXPECT_NE(lacking.err.find("give the keys the call lacks with --set (DevID, CertID, TradingUrl, EPSURL)"),
            std::string::npos)
      << lacking.err;
  // A file named with --session must be there, whatever --set gives.
  args.insert(args.end(), {"--session", "missing.ini"});
  EXPECT_EQ(home.Run(args, "{}").status, 2);
  EXPECT_EQ(server.RequestCount(), 1u);
}

// Every form a credential takes in what is exchanged is masked in the capture and on stderr: as
// it is, escaped for XML, percent-encoded.
TEST(CallOutput, CaptureAndStderrMaskEveryFormOfACredential) {
  Home home;
  const std::string token = "A&B<c>\"SECRET'x y%z";
  orvo::testing::HttpTestServer server;
  // An answer that gives the token back in each form, with a warning that holds it.
  server.SetReply(orvo::testing::Reply::Text(
      200,
      "<GetUserResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Ack>Warning</Ack><Errors><ShortMessage>token "
      "A&amp;B&lt;c&gt;\"SECRET'x y%z</ShortMessage><LongMessage>token A&amp;B&lt;c&gt;&quot;SECRET&apos;x y%z and "
      "A%26B%3Cc%3E%22SECRET%27x%20y%25z and a%26b%3cc%3e</LongMessage><ErrorCode>9</ErrorCode><SeverityCode>Warning"
      "</SeverityCode></Errors><User><Email>A%26B%3cc%3e%22SECRET%27x%20y%25z</Email></User></GetUserResponse>",
      "text/xml"));
  Outcome o = home.Run({"call", "trading", "GetUser", "--set", "DevID=dev-secret-1", "--set", "AppID=app-secret-2",
                        "--set", "CertID=cert-secret-3", "--set", "Token=" + token, "--set",
                        "TradingUrl=" + server.Url("/ws"), "--set", "EPSURL=" + server.Url("/eps"), "--capture", "cap"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string request = FileEndingWith(home / "cap", "-request.xml");
  EXPECT_NE(request.find("<eBayAuthToken>****</eBayAuthToken>"), std::string::npos) << request;
  const std::string all = request + FileEndingWith(home / "cap", "-request-headers.txt") +
                          FileEndingWith(home / "cap", "-response.xml") + o.err;
  for (const char* secret : {"SECRET", "dev-secret-1", "app-secret-2", "cert-secret-3"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
  EXPECT_NE(o.err.find("answered with a warning, code 9: "), std::string::npos) << o.err;
  // Sent as given.
  EXPECT_NE(server.LastRequest().body.find("A&amp;B&lt;c&gt;\"SECRET'x y%z"), std::string::npos);
}

// Client Alerts sends its request in the query of an address: the capture holds the address, with
// the query's credentials masked.
TEST(CallOutput, ClientAlertsCaptureHoldsTheAddressWithItsCredentialsMasked) {
  Home home;
  orvo::testing::HttpTestServer server;
  server.SetReply(orvo::testing::Reply::Text(200, R"({"Ack":"Success","SessionID":"s-1","SessionData":"d-1"})",
                                             "application/json"));
  Outcome o = home.Run({"call", "clientalerts", "Login", "ClientAlertsAuthToken=ca-secret-token", "--set",
                        "AppID=app-secret-id", "--set", "ClientAlertUrl=" + server.Url("/ca"), "--capture", "cap"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(FileEndingWith(home / "cap", "-request-address.txt"),
            server.Url("/ca") + "?callname=Login&ClientAlertsAuthToken=****&&appid=****&version=963&siteid=0\n");
  EXPECT_NE(server.LastRequest().target.find("ClientAlertsAuthToken=ca-secret-token"), std::string::npos);
  Outcome logout = home.Run({"call", "clientalerts", "Logout", "SessionID=session-secret", "--set", "AppID=app-secret-id",
                             "--set", "ClientAlertUrl=" + server.Url("/ca"), "--capture", "cap2"});
  ASSERT_EQ(logout.status, 0) << logout.err;
  EXPECT_EQ(FileEndingWith(home / "cap2", "-request-address.txt"),
            server.Url("/ca") + "?callname=Logout&SessionID=****&&appid=****&version=963&siteid=0\n");
  std::string all;
  for (const char* dir : {"cap", "cap2"})
    for (const auto& e : fs::directory_iterator(home / dir)) all += ReadFile(e.path());
  for (const char* secret : {"ca-secret-token", "app-secret-id", "session-secret"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
}

// ---- failed calls -------------------------------------------------------------------------

TEST(CallFailure, TheServicesErrorIsTheRecordOnStderr) {
  Home home;
  orvo::testing::HttpTestServer server;
  server.SetReply(orvo::testing::Reply::Text(
      200,
      "<GetItemResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Ack>Failure</Ack><Errors><ShortMessage>Invalid "
      "item ID.</ShortMessage><LongMessage>The item does not exist.</LongMessage><ErrorCode>17</ErrorCode>"
      "<SeverityCode>Error</SeverityCode></Errors></GetItemResponse>",
      "text/xml"));
  WriteFile(home / "config/orvo/sessions.ini", "");
  fs::create_directories(home / "config/orvo");
  WriteFile(home / "config/orvo/sessions.ini", "[EBAYSESSION]\nDevID=d\nAppID=a\nCertID=c\nToken=t\nTradingUrl=" +
                                                   server.Url("/ws") + "\nEPSURL=" + server.Url("/eps") + "\n");
  Outcome o = home.Run({"call", "trading", "GetItem", "ItemID=1", "-o", "pnv"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "orvo: GetItem failed: service error, code 17: EBAY Error : Invalid item ID.\n");
  // The answer itself is printed: the service's errors can be read there.
  EXPECT_NE(o.out.find("Errors(0).LongMessage=The item does not exist."), std::string::npos) << o.out;

  // A transport failure: nothing listens at the address.
  Outcome t = home.Run({"call", "trading", "GetItem", "ItemID=1", "--set",
                        "TradingUrl=http://127.0.0.1:" + std::to_string(orvo::testing::UnusedPort()) + "/ws",
                        "--retries", "0"});
  EXPECT_EQ(t.status, 1);
  EXPECT_TRUE(t.err.starts_with("orvo: GetItem failed: transport failure, code ")) << t.err;
  EXPECT_EQ(t.out, "");

  // Ctrl-C while the answer comes: the call is aborted, one line says so, exit status 130.
  orvo::testing::HttpTestServer stalled;
  stalled.SetReply(orvo::testing::Reply::Stalled(std::string(4096, ' '), 16, std::chrono::minutes(2)));
  OrvoProcess interrupted({"call", "trading", "GetItem", "ItemID=1", "--set", "TradingUrl=" + stalled.Url("/ws")},
                          home.env, {}, home.dir.path().string());
  ASSERT_TRUE(stalled.WaitForRequests(1));
  interrupted.Signal(SIGINT);
  Outcome i = interrupted.Wait();
  stalled.ReleaseStalls();
  EXPECT_EQ(i.status, 130);
  EXPECT_EQ(i.err, "orvo: interrupted; the call was aborted\n");
  EXPECT_EQ(i.out, "");

  // A session without what the service needs fails the call before anything is sent.
  Outcome s = home.Run({"call", "trading", "GetItem", "--set", "DevID="});
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("DevID is empty"), std::string::npos) << s.err;
}

}  // namespace
}  // namespace orvo::cli_test
