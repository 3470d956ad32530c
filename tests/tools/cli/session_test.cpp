// `orvo session check` on good, incomplete, undecryptable and loose-mode files; the session
// defaults of every command. No secret is ever printed.
#include <sys/stat.h>

#include <atomic>
#include <memory>

#include <orvo/base/session/credential_protect.h>
#include <orvo/base/session/ebay_session.h>
#include "tests/support/http_test_server.h"
#include "tests/support/raw_test_server.h"
#include "tests/tools/cli/cli_test.h"

namespace orvo::cli_test {
namespace {

namespace fs = std::filesystem;
using orvo::testing::WriteFile;

// ExpectNoSecret searches the output for these two, so they must be texts that no report would
// hold for another reason.
constexpr const char* kToken = "clear-token-value-77";
constexpr const char* kCert = "clear-cert-value-88";

// Every key of every service, with `token` and `cert` as stored.
std::string FullSection(const std::string& token, const std::string& cert) {
  // The values go in exactly as given, so a test chooses clear or protected text for both.
  std::string s = "[EBAYSESSION]\nSiteID=0\nToken=" + token + "\nGlobalID=EBAY-US\nAppID=app\nDevID=dev\nCertID=" + cert + "\n";
  // Each URL ends in its own key, as in FindingUrl=.../FindingUrl. No OAuth key is among them: the
  // renewal tests append theirs, which land in this section because no other follows it.
  for (const char* key : {"EPSURL", "BestMatchUrl", "ProductUrl", "ProductMetaUrl", "FindingUrl", "ShoppingUrl",
                          "TradingUrl", "MerchandisingUrl", "FeedbackUrl", "ClientAlertUrl", "MerchantDataUrl",
                          "FileTransferUrl", "BulkDataUrl", "ResoCaseMgtUrl", "ReturnMgtUrl", "BPMgtUrl",
                          "RelatedItemsMgtUrl"})
    s += std::string(key) + "=https://127.0.0.1:9/" + key + "\n";
  return s;
}

// Protected with the key file `keyFile` (made when missing).
std::string Protect(const fs::path& keyFile, const char* clear) {
  // The key file is a setting outside any object, so it is given for this one call and reset
  // before returning.
  SetCredentialKeyFile(keyFile.string());
  std::string stored = ProtectSecret(clear);
  SetCredentialKeyFile({});
  return stored;
}

// What a check printed and how it ended; standard error is not kept, as RunCheck already expects
// it empty.
struct Check {
  int status;
  std::string out;
};

// Writes `ini` over the home's default session file and runs the check on it, with `extra` after
// the command's words. Every run thus starts from the text given, and whatever an earlier run
// wrote back into the file is gone.
Check RunCheck(const Home& home, const std::string& ini, std::vector<std::string> extra = {}) {
  fs::create_directories(home / "config/orvo");
  WriteFile(home / "config/orvo/sessions.ini", ini);
  std::vector<std::string> args = {"session", "check"};
  args.insert(args.end(), extra.begin(), extra.end());
  Outcome o = home.Run(args);
  // A failing check reports on standard output as well, so this holds for the tests that expect
  // status 1.
  EXPECT_EQ(o.err, "");
  return {o.status, o.out};
}

// `stored` takes the protected texts as they stand in the file: these must not be printed either,
// though they are not clear.
void ExpectNoSecret(const std::string& out, const std::vector<std::string>& stored) {
  EXPECT_EQ(out.find(kToken), std::string::npos) << out;
  EXPECT_EQ(out.find(kCert), std::string::npos) << out;
  // A piece is searched for, characters 5 to 16 of the stored text, so an output that shows just a
  // part holding them fails too. A stored text of fewer than 5 characters would make substr throw.
  for (const std::string& s : stored) EXPECT_EQ(out.find(s.substr(5, 12)), std::string::npos) << out;
}

TEST(SessionCheck, AGoodSectionWithProtectedValues) {
  Home home;
  // The first call makes the key file and the second uses it again, so one key opens both values.
  std::string token = Protect(home / "session.key", kToken), cert = Protect(home / "session.key", kCert);
  Check c = RunCheck(home, FullSection(token, cert));
  EXPECT_EQ(c.status, 0) << c.out;
  EXPECT_NE(c.out.find("Session [EBAYSESSION] of " + (home / "config/orvo/sessions.ini").string()), std::string::npos);
  EXPECT_NE(c.out.find("  Token          protected, decrypts"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("  CertID         protected, decrypts"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find(", mode 0600, safe"), std::string::npos) << c.out;
  // Names are padded to 20 columns: "trading" has 7 letters, so 13 spaces follow it, then "
  // ready".
  for (const char* svc : {"trading", "shopping", "clientalerts", "resolutioncasemgt", "relateditemsmgt"})
    EXPECT_NE(c.out.find("  " + std::string(svc) + std::string(20 - std::string(svc).size(), ' ') + " ready"),
              std::string::npos)
        << svc << "\n" << c.out;
  // Covers the services the loop above does not name: a single lacking key anywhere in the report
  // would fail here.
  EXPECT_EQ(c.out.find("missing"), std::string::npos) << c.out;
  ExpectNoSecret(c.out, {token, cert});
}

// A lacking key does not fail the check by itself: the status is 0 as long as one service can be
// called.
TEST(SessionCheck, AnIncompleteSectionSaysWhatEachServiceLacks) {
  Home home;
  // Finding gets its application id and URL, which is enough for it. The token is in clear text,
  // to see it reported as such without being shown.
  Check c = RunCheck(home, std::string("[EBAYSESSION]\nAppID=app\nFindingUrl=https://127.0.0.1:9/f\nToken=") + kToken +
                               "\n[Other]\nAppID=x\n");
  EXPECT_EQ(c.status, 0) << c.out;  // Finding can be called
  EXPECT_NE(c.out.find("  Token          clear text (protected at the next save)"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("  finding              ready"), std::string::npos) << c.out;
  // AppID and Token are given, so this line names just the four others; a service whose needs are
  // met but for its URL names the URL alone, as the next one does.
  EXPECT_NE(c.out.find("  trading              missing DevID, CertID, TradingUrl, EPSURL"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("  resolutioncasemgt    missing ResoCaseMgtUrl"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("  bestmatch            missing GlobalID, BestMatchUrl"), std::string::npos) << c.out;
  // Nothing is stored protected here, so the clear values alone are searched for.
  ExpectNoSecret(c.out, {});

  // The section is chosen by its name; one no service can use fails the check.
  Check other = RunCheck(home, std::string("[EBAYSESSION]\nAppID=app\n[Other]\nDevID=x\n"), {"Other"});
  // The section was found and its report printed, yet the status is 1, so a script can rely on the
  // status without reading the text.
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("Session [Other] of"), std::string::npos) << other.out;
  EXPECT_NE(other.out.find("No service can be called with this section."), std::string::npos) << other.out;
}

// The program reads with session.key. The token was protected with other.key and fails, while the
// certificate, protected with the right one, still decrypts: each value is judged by itself.
TEST(SessionCheck, AValueProtectedWithAnotherKeyDoesNotDecrypt) {
  Home home;
  std::string token = Protect(home / "other.key", kToken);
  std::string cert = Protect(home / "session.key", kCert);
  Check c = RunCheck(home, FullSection(token, cert));
  // Status 1 although Finding has its AppID and URL: a stored value that does not decrypt fails
  // the check, where a value that is merely absent does not.
  EXPECT_EQ(c.status, 1) << c.out;
  EXPECT_NE(c.out.find("  Token          protected, does NOT decrypt: Token does not decrypt"), std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("  CertID         protected, decrypts"), std::string::npos) << c.out;
  // Without its token, Best Match cannot be called.
  EXPECT_NE(c.out.find("  bestmatch            missing Token"), std::string::npos) << c.out;
  ExpectNoSecret(c.out, {token, cert});
}

TEST(SessionCheck, AKeyFileOthersMayReadIsNotSafe) {
  Home home;
  std::string token = Protect(home / "session.key", kToken), cert = Protect(home / "session.key", kCert);
  // The mode is changed after both values are protected, so the key is the right one and its mode
  // alone makes the difference.
  ASSERT_EQ(::chmod((home / "session.key").c_str(), 0644), 0);
  Check c = RunCheck(home, FullSection(token, cert));
  EXPECT_EQ(c.status, 1) << c.out;
  // The line gives the mode found and the command that mends it, with the full path of the key
  // file.
  EXPECT_NE(c.out.find("mode 0644, NOT safe: group or others may use it (chmod 600 " + (home / "session.key").string() + ")"),
            std::string::npos)
      << c.out;
  // A key file with such a mode is not used at all, so even values made with it count as not
  // decrypting.
  EXPECT_NE(c.out.find("  Token          protected, does NOT decrypt"), std::string::npos) << c.out;
  ExpectNoSecret(c.out, {token, cert});
}

// A section whose protected values cannot be used here: `call` says why as `session check`
// does (the key file's mode), for the services that need them, and sends nothing; a service that
// needs none of them is called.
TEST(SessionCheck, CallShowsTheKeyFilesModeAsTheCheckDoes) {
  Home home;
  orvo::testing::HttpTestServer server;
  server.SetReply(orvo::testing::Reply::Text(
      200, "<findItemsByKeywordsResponse><ack>Success</ack></findItemsByKeywordsResponse>", "text/xml"));
  std::string token = Protect(home / "session.key", kToken), cert = Protect(home / "session.key", kCert);
  ASSERT_EQ(::chmod((home / "session.key").c_str(), 0644), 0);
  fs::create_directories(home / "config/orvo");
  const fs::path file = home / "config/orvo/sessions.ini";
  // The section now holds FindingUrl twice. No expectation rests on which one counts, because the
  // Finding call below gives its own with --set.
  WriteFile(file, FullSection(token, cert) + "FindingUrl=" + server.Url("/f") + "\n");
  const std::string key = (home / "session.key").string();
  // Trading is pointed at the recording server, so the count of 0 below shows that nothing was
  // sent, not that it went elsewhere.
  Outcome call = home.Run({"call", "trading", "GetItem", "ItemID=1", "--set", "TradingUrl=" + server.Url("/ws")});
  EXPECT_EQ(call.status, 2);
  // Token cannot be used either, but the message is one line about one value, CertID.
  EXPECT_EQ(call.err, "orvo: CertID of [EBAYSESSION] in " + file.string() + " cannot be used: key file " + key +
                          ", mode 0644, NOT safe: group or others may use it (chmod 600 " + key + ")\n");
  EXPECT_EQ(server.RequestCount(), 0u);
  Outcome check = home.Run({"session", "check"});
  EXPECT_NE(check.out.find(key + ", mode 0644, NOT safe: group or others may use it (chmod 600 " + key + ")"),
            std::string::npos)
      << check.out;
  // Finding needs no protected value. (Its answer read from the loopback of the test.)
  Outcome finding = home.Run({"call", "finding", "findItemsByKeywords", "keywords=x", "--set",
                              "FindingUrl=" + server.Url("/f"), "-o", "pnv"});
  EXPECT_EQ(finding.status, 0) << finding.err;
  // The one request is Finding's; the refused Trading call added none.
  EXPECT_EQ(server.RequestCount(), 1u);
  // Both the error line of the call and the report are searched, since both speak of the protected
  // values.
  ExpectNoSecret(call.err + check.out, {token, cert});
}

// A session file that cannot be read says so, for every command that reads it; `session check`
// takes --section as every command does.
TEST(SessionCheck, AnUnreadableFileSaysPermissionDenied) {
  Home home;
  const fs::path file = home / "locked.ini";
  WriteFile(file, "[EBAYSESSION]\nAppID=a\nFindingUrl=http://127.0.0.1:9/\n");
  // Mode 0 shuts out the owner as well, but not root, who passes file modes; hence the launcher.
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  const std::vector<std::string> launcher = HeldToFileModes();
  // Root without setpriv could open the file in spite of its mode and the expected error would not
  // come, so the test is skipped, not failed.
  if (!launcher.empty() && !fs::exists(launcher.front())) GTEST_SKIP() << "no setpriv to run without root's powers";
  // One text for three commands: they must fail with the very same line, whatever they would have
  // done with the session.
  const std::string says = "orvo: session file " + file.string() + " cannot be read: permission denied\n";
  for (std::vector<std::string> args :
       {std::vector<std::string>{"call", "finding", "findItemsByKeywords", "keywords=x"},
        std::vector<std::string>{"session", "check"}, std::vector<std::string>{"bulk", "status", "5"}}) {
    args.insert(args.end(), {"--session", file.string()});
    // RunOrvo is used directly in order to pass the launcher; the environment and the working
    // folder are the home's, as elsewhere.
    Outcome o = RunOrvo(args, home.env, {}, home.dir.path().string(), launcher);
    EXPECT_EQ(o.status, 2) << args[0] << ": " << o.err;
    EXPECT_EQ(o.err, says) << args[0];
  }
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);

  WriteFile(home / "two.ini", "[EBAYSESSION]\nAppID=a\n[Other]\nAppID=b\nFindingUrl=http://127.0.0.1:9/\n");
  // The path is relative to the home folder, where the program runs, and the report names the file
  // as it was given, not in full.
  Outcome named = home.Run({"session", "check", "--section", "Other", "--session", "two.ini"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(named.out.starts_with("Session [Other] of two.ini\n")) << named.out;
  // The section may be a plain word or the value of --section; the two outputs must be equal to
  // the last character.
  EXPECT_EQ(home.Run({"session", "check", "Other", "--session", "two.ini"}).out, named.out);
}

// The session file of every command: --session, else $ORVO_SESSION, else the user's config
// folder (XDG_CONFIG_HOME, else ~/.config); the section [EBAYSESSION] unless named.
TEST(SessionDefaults, WhichFileAndSection) {
  Home home;
  fs::create_directories(home / "config/orvo");
  fs::create_directories(home / ".config/orvo");
  // The files hold much the same, so what tells them apart is the path in the report's first line.
  WriteFile(home / "config/orvo/sessions.ini", "[EBAYSESSION]\nAppID=a\n");
  WriteFile(home / ".config/orvo/sessions.ini", "[EBAYSESSION]\nAppID=a\n");
  WriteFile(home / "env.ini", "[EBAYSESSION]\nAppID=a\n[Named]\nAppID=a\n");
  WriteFile(home / "given.ini", "[Named]\nAppID=a\n");
  // Lays `env` over the home's environment, runs the check and returns the first line of its
  // output, which names the section and the file chosen. The exit status is not looked at: these
  // sections are too bare to call a service.
  auto firstLine = [&](std::vector<std::string> args, std::map<std::string, std::string> env) {
    std::map<std::string, std::string> e = home.env;
    for (auto& [k, v] : env) e[k] = v;
    std::vector<std::string> a = {"session", "check"};
    a.insert(a.end(), args.begin(), args.end());
    Outcome o = RunOrvo(a, e, {}, home.dir.path().string());
    EXPECT_EQ(o.err, "");
    // An output without a line end comes back whole, as find then gives npos.
    return o.out.substr(0, o.out.find('\n'));
  };
  const std::string env = (home / "env.ini").string();
  EXPECT_EQ(firstLine({}, {}), "Session [EBAYSESSION] of " + (home / "config/orvo/sessions.ini").string());
  // An empty value removes the variable from the program's environment, so the search falls
  // through to the .config folder under the home.
  EXPECT_EQ(firstLine({}, {{"XDG_CONFIG_HOME", ""}}),
            "Session [EBAYSESSION] of " + (home / ".config/orvo/sessions.ini").string());
  // The config folder still holds its file here, so this shows that the variable goes before it.
  EXPECT_EQ(firstLine({}, {{"ORVO_SESSION", env}}), "Session [EBAYSESSION] of " + env);
  EXPECT_EQ(firstLine({"Named"}, {{"ORVO_SESSION", env}}), "Session [Named] of " + env);
  // The variable stays set, so --session must win over it; given.ini has no [EBAYSESSION], so the
  // section has to be named.
  EXPECT_EQ(firstLine({"Named", "--session", "given.ini"}, {{"ORVO_SESSION", env}}), "Session [Named] of given.ini");
}

// The OAuth renewal: whether the section can renew, a renewal now that says when the token
// expires, a refresh token the endpoint replaced written back protected, never a secret shown.
TEST(SessionCheck, TellsWhetherTheTokenCanRenewAndWhenARenewedOneExpires) {
  // The runs share one endpoint, so its request count carries on from run to run, while RunCheck
  // writes the session file anew for each.
  Home home;
  orvo::testing::RawTestServer endpoint;
  const std::string cert = Protect(home / "session.key", kCert);
  const std::string refresh = Protect(home / "session.key", "refresh-secret-1");
  // The URL gets a query that plays the part of a secret, so that the report can be searched for
  // it.
  const std::string renewal = "OAuthTokenUrl=" + endpoint.Url("/identity/v1/oauth2/token?secret=q") +
                              "\nOAuthRefreshToken=" + refresh + "\n";

  Check none = RunCheck(home, FullSection(kToken, cert));
  EXPECT_EQ(none.status, 0) << none.out;
  EXPECT_NE(none.out.find("  OAuth renewal  not set up"), std::string::npos) << none.out;

  Check can = RunCheck(home, FullSection(kToken, cert) + renewal);
  EXPECT_EQ(can.status, 0) << can.out;
  EXPECT_NE(can.out.find("  OAuthRefreshToken protected, decrypts"), std::string::npos) << can.out;
  // The line must end right after the path: the query is left out of what is shown.
  EXPECT_NE(can.out.find("  OAuth renewal  can renew at " + endpoint.Url("/identity/v1/oauth2/token") + "\n"),
            std::string::npos)
      << can.out;
  EXPECT_NE(can.out.find("  access token   none held"), std::string::npos) << can.out;
  EXPECT_EQ(endpoint.RequestCount(), 0u);  // a check without --renew sends nothing

  endpoint.SetReply(orvo::testing::Reply::Text(
      200, R"({"access_token":"access-secret-2","expires_in":7200,"refresh_token":"refresh-secret-3"})",
      "application/json"));
  // The answer brings a new refresh token besides the access token, which makes the program write
  // the session file back.
  Check renewed = RunCheck(home, FullSection(kToken, cert) + renewal, {"--renew"});
  EXPECT_EQ(renewed.status, 0) << renewed.out;
  EXPECT_NE(renewed.out.find("  access token   renewed: expires "), std::string::npos) << renewed.out;
  // 7200 seconds are 2 hours; slightly less is left when the line is printed, and it counts whole
  // minutes, so 1 h 59 min.
  EXPECT_NE(renewed.out.find(" UTC (in 1 h 59 min)"), std::string::npos) << renewed.out;
  ASSERT_EQ(endpoint.RequestCount(), 1u);
  // The endpoint gets the clear refresh token, though the file holds it protected.
  EXPECT_EQ(endpoint.LastRequest().body, "grant_type=refresh_token&refresh_token=refresh-secret-1");
  // The replaced refresh token is in the file, protected.
  const std::string file = orvo::testing::ReadFile(home / "config/orvo/sessions.ini");
  // Absence alone would also hold if nothing had been written, so the file is loaded below with
  // the same key and the new token read out of it.
  EXPECT_EQ(file.find("refresh-secret-3"), std::string::npos);
  TeBaySession stored(nullptr);
  SetCredentialKeyFile((home / "session.key").string());
  stored.LoadFromINI((home / "config/orvo/sessions.ini").string(), "EBAYSESSION");
  SetCredentialKeyFile({});
  EXPECT_EQ(stored.getOAuthRefreshToken(), "refresh-secret-3");
  // "refresh-secret" begins both the old and the new token, so one search covers the two.
  for (const char* secret : {"refresh-secret", "access-secret", "secret=q"})
    EXPECT_EQ(renewed.out.find(secret), std::string::npos) << secret << "\n" << renewed.out;
  ExpectNoSecret(renewed.out, {cert, refresh});

  // Refused: the endpoint's error and description, what it echoes of the secrets masked.
  endpoint.SetReply(orvo::testing::Reply::Text(
      400, R"({"error":"invalid_grant","error_description":"refresh-secret-1 was revoked"})", "application/json"));
  // RunCheck has put refresh-secret-1 back into the file. The endpoint's description repeats that
  // very token, and the report must show **** in its place.
  Check refused = RunCheck(home, FullSection(kToken, cert) + renewal, {"--renew"});
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("  access token   renewal failed: HTTP Error : the OAuth token endpoint refused the "
                             "renewal (" + endpoint.Url("/identity/v1/oauth2/token") +
                             "): invalid_grant: **** was revoked (code invalid_grant)"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find("refresh-secret"), std::string::npos) << refused.out;

  // Half set up: what is lacking.
  Check half = RunCheck(home, "[EBAYSESSION]\nAppID=app\nFindingUrl=https://127.0.0.1:9/f\nOAuthRefreshToken=" +
                                  refresh + "\n");
  // Finding has what it needs, yet the status is 1: a renewal set up by half fails the check,
  // while none at all, as in the first run, does not.
  EXPECT_EQ(half.status, 1) << half.out;
  // AppID is in the section and so is not named; the two keys that are lacking are named together.
  EXPECT_NE(half.out.find("  OAuth renewal  cannot renew: OAuthTokenUrl, CertID are empty or cannot be read"),
            std::string::npos)
      << half.out;
}

// A call with a session file that holds a refresh token renews the access token first; a
// refresh token the endpoint replaced goes back into the file, unless --set gave the one used.
TEST(SessionDefaults, ACallRenewsTheTokenAndKeepsAReplacedRefreshToken) {
  Home home;
  orvo::testing::RawTestServer service, endpoint;
  // Just the renewed token is accepted. The file's own Token=t would be answered 401, so a call
  // that succeeds proves the renewal came first and its token was used.
  service.SetHandler([](const orvo::testing::RecordedRequest& r) {
    return r.Header("X-EBAY-API-IAF-TOKEN") == "access-2"
               ? orvo::testing::Reply::Text(
                     200, "<GeteBayOfficialTimeResponse><Ack>Success</Ack></GeteBayOfficialTimeResponse>", "text/xml")
               : orvo::testing::Reply::Text(401, "no");
  });
  endpoint.SetReply(orvo::testing::Reply::Text(
      200, R"({"access_token":"access-2","expires_in":7200,"refresh_token":"refresh-3"})", "application/json"));
  // The values are written in clear text, so a protected one found later was written by the
  // program.
  const std::string section = "[Main]\nDevID=d\nAppID=a\nCertID=c\nToken=t\nEPSURL=http://127.0.0.1:9/\nTradingUrl=" +
                              service.Url("/ws") + "\nOAuthTokenUrl=" + endpoint.Url("/token") +
                              "\nOAuthRefreshToken=refresh-1\n";
  // Loads the file through the library with the home's key, so the tests compare clear text
  // whichever form the file holds.
  auto storedRefresh = [&] {
    TeBaySession s(nullptr);
    SetCredentialKeyFile((home / "session.key").string());
    s.LoadFromINI((home / "s.ini").string(), "Main");
    SetCredentialKeyFile({});
    return s.getOAuthRefreshToken();
  };
  WriteFile(home / "s.ini", section);
  Outcome o = home.Run({"call", "trading", "GeteBayOfficialTime", "--session", "s.ini", "--section", "Main", "-o", "pnv"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "Ack=Success\n");
  // One renewal served the whole call.
  EXPECT_EQ(endpoint.RequestCount(), 1u);
  EXPECT_EQ(storedRefresh(), "refresh-3");
  EXPECT_EQ(orvo::testing::ReadFile(home / "s.ini").find("refresh-3"), std::string::npos);  // protected

  // The first run replaced refresh-1 in the file; writing the section again puts it back for the
  // second case.
  WriteFile(home / "s.ini", section);
  o = home.Run({"call", "trading", "GeteBayOfficialTime", "--session", "s.ini", "--section", "Main", "--set",
                "OAuthRefreshToken=refresh-given", "-o", "pnv"});
  EXPECT_EQ(o.status, 0) << o.err;
  // The token given with --set is the one sent, ahead of the file's.
  EXPECT_EQ(endpoint.LastRequest().body, "grant_type=refresh_token&refresh_token=refresh-given");
  // The endpoint answered with refresh-3 this time too, so leaving the file alone is a choice and
  // not the lack of a new token.
  EXPECT_EQ(storedRefresh(), "refresh-1");  // the file's stays: the one used was not the file's
}

// --set goes over the file's values, and the transport settings apply to the call.
TEST(SessionDefaults, OneOffValuesAndTransportSettings) {
  Home home;
  orvo::testing::HttpTestServer server;
  server.SetReply(orvo::testing::Reply::Text(
      200, "<GeteBayOfficialTimeResponse><Ack>Success</Ack></GeteBayOfficialTimeResponse>", "text/xml"));
  // The file's URL does not lead to the test's server and its SiteID is 3, so a request that
  // arrives with 77 shows both values overridden.
  WriteFile(home / "s.ini", "[Main]\nDevID=d\nAppID=a\nCertID=c\nToken=t\nSiteID=3\nEPSURL=http://127.0.0.1:9/\n"
                            "TradingUrl=http://127.0.0.1:9/\n");
  // Each of these names must be taken by --transport and lead to the same request and answer.
  for (const char* transport : {"wininet", "winhttp", "winhttpcom", "urlmon", "TeBayWinInetHTTPLayer"}) {
    // "siteid" sets SiteID: the keys of --set are matched without regard to case.
    Outcome o = home.Run({"call", "trading", "GeteBayOfficialTime", "--session", "s.ini", "--section", "Main", "--set",
                          "TradingUrl=" + server.Url("/ws"), "--set", "siteid=77", "MessageID=m1", "--transport", transport,
                          "--timeout", "60", "--retries", "1", "-o", "pnv"});
    EXPECT_EQ(o.status, 0) << transport << ": " << o.err;
    EXPECT_EQ(o.out, "Ack=Success\n");
    EXPECT_EQ(server.LastRequest().Header("X-EBAY-API-SITEID"), "77");
    // The pair after a --set is the request's.
    EXPECT_NE(server.LastRequest().body.find("<MessageID>m1</MessageID>"), std::string::npos);
  }
  // Five transports with one attempt each; a hidden repeat would raise the count.
  EXPECT_EQ(server.RequestCount(), 5u);
}

// The retry keys of a session file can be given one-off too: a write answered 500 is repeated
// only with RetryWriteCalls=1 (RetryBaseDelay=0 keeps the pauses nil); a value they do not take
// is a mistake of the command line. A failure's attempt lines follow its line on stderr.
TEST(SessionDefaults, RetryKeysGivenOneOffAndTheAttemptLinesOfAFailure) {
  Home home;
  // The file asks for a pause between attempts, which the one-off value below, again in lower
  // case, takes back to 0.
  WriteFile(home / "s.ini", "[Main]\nDevID=d\nAppID=a\nCertID=c\nToken=t\nEPSURL=http://127.0.0.1:9/\n"
                            "TradingUrl=http://127.0.0.1:9/\nRetryBaseDelay=7\n");
  for (bool repeat : {false, true}) {
    SCOPED_TRACE(repeat);
    // A new server for each round, so its request count starts at 0.
    orvo::testing::HttpTestServer server;
    // Shared with the handler, which keeps the counter alive: the server is declared first and so
    // is destroyed after this variable. Atomic because the server answers on threads of its own.
    auto served = std::make_shared<std::atomic<int>>(0);
    server.SetHandler([served](const orvo::testing::RecordedRequest&) {
      // The first request fails and later ones succeed, so the exit status tells whether a second
      // was made.
      if ((*served)++ == 0) return orvo::testing::Reply::Text(500, "broken");
      return orvo::testing::Reply::Text(200, "<CompleteSaleResponse><Ack>Success</Ack></CompleteSaleResponse>",
                                        "text/xml");
    });
    std::vector<std::string> args = {"call", "trading", "CompleteSale", "ItemID=1", "--session", "s.ini",
                                     "--section", "Main", "--set", "TradingUrl=" + server.Url("/ws"),
                                     "--set", "retrybasedelay=0", "-o", "pnv"};
    // Without this the write must stop after its first failure.
    if (repeat) args.insert(args.end(), {"--set", "RetryWriteCalls=1"});
    Outcome o = home.Run(args);
    EXPECT_EQ(o.status, repeat ? 0 : 1) << o.err;
    // With repeats: 500, then 200, so 2 requests and status 0. Without: one 500, 1 request and
    // status 1.
    EXPECT_EQ(server.RequestCount(), repeat ? 2u : 1u);
    if (repeat) {
      EXPECT_EQ(o.out, "Ack=Success\n");
    } else {
      // Why the failure was not repeated, under the failure's line.
      EXPECT_TRUE(o.err.ends_with("\norvo:   attempt 1: HTTP 500; not repeated: the request may have reached the "
                                  "service and the call changes data\n"))
          << o.err;
    }
  }
  {
    // A read that fails at every attempt: a line for each.
    orvo::testing::HttpTestServer server;
    // Every attempt gets the same answer, so the call uses up all it is allowed.
    server.SetReply(orvo::testing::Reply::Text(503, "busy"));
    Outcome o = home.Run({"call", "trading", "GeteBayOfficialTime", "--session", "s.ini", "--section", "Main", "--set",
                          "TradingUrl=" + server.Url("/ws"), "--set", "RetryBaseDelay=0", "--retries", "2"});
    EXPECT_EQ(o.status, 1);
    // A read is repeated without RetryWriteCalls, and --retries counts attempts, not repeats: 2
    // gives two requests, not three.
    EXPECT_EQ(server.RequestCount(), 2u);
    // The line break before it shows that the attempt lines come below the failure's own; the
    // length of the pause is left open.
    EXPECT_NE(o.err.find("\norvo:   attempt 1: HTTP 503; a pause of "), std::string::npos) << o.err;
    // The last attempt is followed by no pause, and its line says why the call stopped there.
    EXPECT_TRUE(o.err.ends_with("\norvo:   attempt 2: HTTP 503; no attempt left\n")) << o.err;
  }
  // One value for each kind of mistake: a word for a number, a negative number, a number that is
  // too large, and a word where the key takes 1.
  for (const char* set : {"RetryBaseDelay=soon", "RetryMaxDelay=-1", "RetryMaxDelay=90000", "RetryWriteCalls=yes"}) {
    Outcome o = home.Run({"call", "trading", "CompleteSale", "ItemID=1", "--session", "s.ini", "--section", "Main",
                          "--set", set});
    EXPECT_EQ(o.status, 2) << set;  // a mistake of the command line
    // The message repeats the argument as it was typed, so the user can tell which --set is meant
    // when there are several.
    EXPECT_NE(o.err.find(std::string("--set ") + set), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace orvo::cli_test
