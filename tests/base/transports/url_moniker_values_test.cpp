// The URL-moniker client's helpers and the answers it gives the binding, without a network:
// form encoding, the option, method and code-page values, the bind information, security.
#include <gtest/gtest.h>

#include <orvo/base/transports/orvo_url_moniker.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/http/wininet.h>
#include "tests/base/transports/transport_harness.h"
#include "tests/support/raw_test_server.h"

namespace orvo::test {
namespace {

using Option = TORVOUrlMonikerOption;
using Method = TORVOUrlMonikerMethod;

// Encoding goes byte by byte: a space becomes "+", ASCII letters, digits, "-" and "_" stay, and
// the other bytes here become "%" with two upper-case digits, even "~", "." and "*". A character
// of several UTF-8 bytes so gives several escapes, three for the euro sign. The row with a zero
// byte passes its length, 3, since a plain literal would end at the zero.
TEST(UrlMonikerText, URLEncode) {
  struct Row {
    std::string in, out;
  };
  for (const Row& row : std::vector<Row>{{"a b&c-d_e", "a+b%26c-d_e"},
                                         {"", ""},
                                         {"AZaz09", "AZaz09"},
                                         {"x=1/2?", "x%3D1%2F2%3F"},
                                         {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},  // UTF-8 bytes
                                         {"\xE2\x82\xAC", "%E2%82%AC"},
                                         {std::string("a\0b", 3), "a%00b"},
                                         {"~.*", "%7E%2E%2A"}}) {
    EXPECT_EQ(TORVOUrlMoniker::URLEncode(row.in), row.out) << row.in;
  }
}

TEST(UrlMonikerText, URLDecodeWithBoundsChecks) {
  struct Row {
    std::string in, out;
  };
  // A raw "&" decodes to a line break, so a form comes out with one field per line. A "%" without
  // two hexadecimal digits after it is copied alone and the scan resumes at the very next
  // character: in "%4%41" the first "%" and the "4" are copied, then "%41" gives "A". What has
  // been decoded is not scanned again.
  for (const Row& row : std::vector<Row>{{"a%3Db&c+d", "a=b\r\nc d"},
                                         {"%C3%A9", "\xC3\xA9"},
                                         {"%3d%2f", "=/"},  // lower-case digits are digits too
                                         {"100%", "100%"},  // a "%" at the end
                                         {"%4", "%4"},      // one digit before the end
                                         {"%", "%"},
                                         {"%G1x", "%G1x"},  // not hexadecimal: copied
                                         {"%%41", "%A"},
                                         {"%4%41", "%4A"},
                                         {"&&", "\r\n\r\n"},
                                         {"", ""}}) {
    EXPECT_EQ(TORVOUrlMoniker::URLDecode(row.in), row.out) << row.in;
  }
  // The round trip holds although decoding turns "&" into a line break, because the encoder has
  // already made "&" into "%26" and "%" into "%25"; only a raw "&" is a separator.
  const std::string text = "name=Zo\xC3\xAB & co/100%";
  EXPECT_EQ(TORVOUrlMoniker::URLDecode(TORVOUrlMoniker::URLEncode(text)), text);
}

TEST(UrlMonikerValues, OptionsMethodsAndCodePages) {
  EXPECT_EQ(TORVOUrlMoniker::OptionsToValue({}), 0u);
  // Options combine as bits, 1 and 2 giving 3. The values are those of urlmon's BINDF_ flags, so
  // they must not be renumbered.
  EXPECT_EQ(TORVOUrlMoniker::OptionsToValue({Option::Asynchronous, Option::AsyncStorage}), 3u);
  EXPECT_EQ(TORVOUrlMoniker::OptionsToValue({Option::GetNewestVersion}), 0x10u);
  EXPECT_EQ(TORVOUrlMoniker::OptionsToValue({Option::Pragma_No_Cache}), 0x2000u);
  EXPECT_EQ(TORVOUrlMoniker::OptionsToValue({Option::FromUrlmon}), 0x100000u);
  EXPECT_EQ(TORVOUrlMoniker::OptionsToValue({Option::Reserved_3}), 0x800000u);

  EXPECT_EQ(TORVOUrlMoniker::MethodToValue(Method::Get), 0u);
  EXPECT_EQ(TORVOUrlMoniker::MethodToValue(Method::Post), 1u);
  EXPECT_EQ(TORVOUrlMoniker::MethodToValue(Method::Put), 2u);
  // Head has no bind verb of its own in urlmon: 3 is the custom verb, and GetBindInfo adds the
  // name "HEAD" beside it.
  EXPECT_EQ(TORVOUrlMoniker::MethodToValue(Method::Head), 3u);

  using CP = TORVOUrlMonikerCodePage;
  struct Row {
    CP page;
    uint32_t value;
  };
  // These are the Windows CP_ constants, which are not consecutive, so a position in the
  // enumeration cannot stand in for the value.
  for (Row row : {Row{CP::Ansi, 0}, Row{CP::OEM, 1}, Row{CP::Mac, 2}, Row{CP::ThreadsAnsi, 3}, Row{CP::Symbol, 42},
                  Row{CP::UTF7, 65000}, Row{CP::UTF8, 65001}})
    EXPECT_EQ(TORVOUrlMoniker::CodePageToValue(row.page), row.value);
}

TEST(UrlMonikerValues, Defaults) {
  TORVOUrlMoniker client(nullptr);
  EXPECT_EQ(client.AutoRetry(), 0);
  EXPECT_FALSE(client.Busy());
  EXPECT_EQ(client.Cookie(), "");
  EXPECT_EQ(client.CodePage(), TORVOUrlMonikerCodePage::Ansi);
  EXPECT_EQ(client.HTTPStatus(), 0u);
  EXPECT_EQ(client.LastError(), 0);
  EXPECT_EQ(client.Method(), Method::Get);
  EXPECT_EQ(client.URL(), "");
  EXPECT_EQ(client.UserAgent(), "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)");
  EXPECT_FALSE(client.UseCache());
  EXPECT_EQ(client.TimeOut(), 180000u);
  EXPECT_EQ(client.ConnectTimeOut(), 0u);
  EXPECT_EQ(client.SendTimeOut(), 0u);
  EXPECT_EQ(client.ReceiveTimeOut(), 0u);
  EXPECT_FALSE(client.Redirected());
}

// One client serves all the rows with its body set throughout, so the rows show that the current
// method alone decides whether the body is handed over: Post passes "a=1", while Put and Head,
// asked after it, give empty data.
TEST(UrlMonikerValues, BindInformationByMethod) {
  TORVOUrlMoniker client(nullptr);
  client.SetBody("a=1");
  client.SetCodePage(TORVOUrlMonikerCodePage::UTF8);
  struct Row {
    Method method;
    uint32_t verb;
    uint32_t tymed;
    std::string data;
    const char* customVerb;
  };
  for (const Row& row : {Row{Method::Get, urlmon::BINDVERB_GET, urlmon::TYMED_NULL, "", ""},
                         Row{Method::Post, urlmon::BINDVERB_POST, urlmon::TYMED_HGLOBAL, "a=1", ""},
                         Row{Method::Put, urlmon::BINDVERB_PUT, urlmon::TYMED_HGLOBAL, "", ""},
                         Row{Method::Head, urlmon::BINDVERB_CUSTOM, urlmon::TYMED_HGLOBAL, "", "HEAD"}}) {
    SCOPED_TRACE(row.verb);
    client.SetMethod(row.method);
    // Starts at a value that is not expected back, so the zero below proves that GetBindInfo wrote
    // the flags.
    uint32_t flags = 99;
    urlmon::BindInfo info;
    ASSERT_EQ(client.GetBindInfo(&flags, &info), urlmon::S_OK);
    EXPECT_EQ(flags, 0u);  // no start has set options
    EXPECT_EQ(info.verb, row.verb);
    EXPECT_EQ(info.custom_verb, row.customVerb);
    EXPECT_EQ(info.data.tymed, row.tymed);
    EXPECT_EQ(std::string(info.data.hglobal.begin(), info.data.hglobal.end()), row.data);
    // The size counts the body's bytes alone, 3 for "a=1", with no terminating zero.
    EXPECT_EQ(info.data_size, row.data.size());
    EXPECT_EQ(info.code_page, 65001u);
    EXPECT_EQ(info.security.length, 12u);
  }
}

TEST(UrlMonikerValues, BodyTextBothWays) {
  TORVOUrlMoniker client(nullptr);
  // The length 10 covers "caf", the two bytes of the accented letter, the zero and "tail". Body()
  // reads this response stream, whereas SetBody() feeds the request data that GetBindInfo returns,
  // so the two are not a getter and setter of one value.
  client.ResponseStream().Assign(std::string("caf\xC3\xA9\0tail", 10));
  EXPECT_EQ(client.Body(), "caf\xC3\xA9");  // up to the first zero byte
  client.SetBody("");
  urlmon::BindInfo info;
  uint32_t flags = 0;
  client.SetMethod(Method::Post);
  client.GetBindInfo(&flags, &info);
  EXPECT_TRUE(info.data.hglobal.empty());
  EXPECT_EQ(info.data_size, 0u);
}

TEST(UrlMonikerValues, NoCredentialsNoWindowAndSecurityProblemsAlwaysEndTheBinding) {
  TORVOUrlMoniker client(nullptr);
  uint64_t window = 5;
  // Filled beforehand so that the checks show Authenticate clearing all three outputs, not merely
  // leaving them alone.
  std::string user = "x", password = "y";
  EXPECT_EQ(client.Authenticate(&window, &user, &password), urlmon::S_OK);
  EXPECT_EQ(window, 0u);
  EXPECT_EQ(user, "");
  EXPECT_EQ(password, "");
  EXPECT_EQ(client.OnSecurityProblem(12045), urlmon::E_ABORT);
  client.SetShowSecurityError(4242);
  EXPECT_EQ(client.GetWindow(urlmon::WindowReason::Security, &window), urlmon::S_OK);
  EXPECT_EQ(window, 4242u);
  EXPECT_EQ(client.OnSecurityProblem(12045), urlmon::E_ABORT);  // a window does not change it
}

TEST(UrlMonikerValues, OfflineMeansNotConnectedAndNoProbe) {
  testing::RawTestServer probe;
  // Points the connectivity probe at a local server that counts connections, so an attempt to
  // reach the network while offline would show up in the count.
  http::SetConnectivityProbe(probe.Origin());
  auto setOffline = [](bool offline) {
    wininet::INTERNET_CONNECTED_INFO info{
        offline ? wininet::INTERNET_STATE_DISCONNECTED_BY_USER : wininet::INTERNET_STATE_CONNECTED, 0};
    // Handle 0 addresses the settings of the whole process, not one session, so the state outlives
    // this test unless it is set back.
    wininet::InternetSetOption(0, wininet::INTERNET_OPTION_CONNECTED_STATE, &info, sizeof info);
  };
  setOffline(true);
  EXPECT_FALSE(TORVOUrlMoniker::IsInternetConnected());
  EXPECT_FALSE(TORVOUrlMoniker::ConnectInternet(0));
  EXPECT_FALSE(TORVOUrlMoniker::ConnectInternet(77));
  // Both process-wide settings are restored before the count is checked. The last call then runs
  // in the connected state, so its false result does not come from being offline.
  setOffline(false);
  http::SetConnectivityProbe({});
  EXPECT_EQ(probe.Connections(), 0);
  EXPECT_FALSE(TORVOUrlMoniker::ConnectInternet(0));  // no dialling here
}

}  // namespace
}  // namespace orvo::test
