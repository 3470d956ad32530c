// `orvo session check` on good, incomplete, undecryptable and loose-mode files; the session
// defaults of every command. No secret is ever printed.
#include <sys/stat.h>

#include <orvo/base/session/credential_protect.h>
#include "tests/support/http_test_server.h"
#include "tests/tools/cli/cli_test.h"

namespace orvo::cli_test {
namespace {

namespace fs = std::filesystem;
using orvo::testing::WriteFile;

constexpr const char* kToken = "clear-token-value-77";
constexpr const char* kCert = "clear-cert-value-88";

// Every key of every service, with `token` and `cert` as stored.
std::string FullSection(const std::string& token, const std::string& cert) {
  std::string s = "[EBAYSESSION]\nSiteID=0\nToken=" + token + "\nGlobalID=EBAY-US\nAppID=app\nDevID=dev\nCertID=" + cert + "\n";
  for (const char* key : {"EPSURL", "BestMatchUrl", "ProductUrl", "ProductMetaUrl", "FindingUrl", "ShoppingUrl",
                          "TradingUrl", "MerchandisingUrl", "FeedbackUrl", "ClientAlertUrl", "MerchantDataUrl",
                          "FileTransferUrl", "BulkDataUrl", "ResoCaseMgtUrl", "ReturnMgtUrl", "BPMgtUrl",
                          "RelatedItemsMgtUrl"})
    s += std::string(key) + "=https://127.0.0.1:9/" + key + "\n";
  return s;
}

// Protected with the key file `keyFile` (made when missing).
std::string Protect(const fs::path& keyFile, const char* clear) {
  SetCredentialKeyFile(keyFile.string());
  std::string stored = ProtectSecret(clear);
  SetCredentialKeyFile({});
  return stored;
}

struct Check {
  int status;
  std::string out;
};

Check RunCheck(const Home& home, const std::string& ini, std::vector<std::string> extra = {}) {
  fs::create_directories(home / "config/orvo");
  WriteFile(home / "config/orvo/sessions.ini", ini);
  std::vector<std::string> args = {"session", "check"};
  args.insert(args.end(), extra.begin(), extra.end());
  Outcome o = home.Run(args);
  EXPECT_EQ(o.err, "");
  return {o.status, o.out};
}

void ExpectNoSecret(const std::string& out, const std::vector<std::string>& stored) {
  EXPECT_EQ(out.find(kToken), std::string::npos) << out;
  EXPECT_EQ(out.find(kCert), std::string::npos) << out;
  for (const std::string& s : stored) EXPECT_EQ(out.find(s.substr(5, 12)), std::string::npos) << out;
}

TEST(SessionCheck, AGoodSectionWithProtectedValues) {
  Home home;
  std::string token = Protect(home / "session.key", kToken), cert = Protect(home / "session.key", kCert);
  Check c = RunCheck(home, FullSection(token, cert));
  EXPECT_EQ(c.status, 0) << c.out;
  EXPECT_NE(c.out.find("Session [EBAYSESSION] of " + (home / "config/orvo/sessions.ini").string()), std::string::npos);
  EXPECT_NE(c.out.find("  Token          protected, decrypts"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("  CertID         protected, decrypts"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find(", mode 0600, safe"), std::string::npos) << c.out;
  for (const char* svc : {"trading", "shopping", "clientalerts", "resolutioncasemgt", "relateditemsmgt"})
    EXPECT_NE(c.out.find("  " + std::string(svc) + std::string(20 - std::string(svc).size(), ' ') + " ready"),
              std::string::npos)
        << svc << "\n" << c.out;
  EXPECT_EQ(c.out.find("missing"), std::string::npos) << c.out;
  ExpectNoSecret(c.out, {token, cert});
}

TEST(SessionCheck, AnIncompleteSectionSaysWhatEachServiceLacks) {
  Home home;
  Check c = RunCheck(home, std::string("[EBAYSESSION]\nAppID=app\nFindingUrl=https://127.0.0.1:9/f\nToken=") + kToken +
                               "\n[Other]\nAppID=x\n");
  EXPECT_EQ(c.status, 0) << c.out;  // Finding can be called
  EXPECT_NE(c.out.find("  Token          clear text (protected at the next save)"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("  finding              ready"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("  trading              missing DevID, CertID, TradingUrl, EPSURL"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("  resolutioncasemgt    missing ResoCaseMgtUrl"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("  bestmatch            missing GlobalID, BestMatchUrl"), std::string::npos) << c.out;
  ExpectNoSecret(c.out, {});

  // The section is chosen by its name; one no service can use fails the check.
  Check other = RunCheck(home, std::string("[EBAYSESSION]\nAppID=app\n[Other]\nDevID=x\n"), {"Other"});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("Session [Other] of"), std::string::npos) << other.out;
  EXPECT_NE(other.out.find("No service can be called with this section."), std::string::npos) << other.out;
}

TEST(SessionCheck, AValueProtectedWithAnotherKeyDoesNotDecrypt) {
  Home home;
  std::string token = Protect(home / "other.key", kToken);
  std::string cert = Protect(home / "session.key", kCert);
  Check c = RunCheck(home, FullSection(token, cert));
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
  ASSERT_EQ(::chmod((home / "session.key").c_str(), 0644), 0);
  Check c = RunCheck(home, FullSection(token, cert));
  EXPECT_EQ(c.status, 1) << c.out;
  EXPECT_NE(c.out.find("mode 0644, NOT safe: group or others may use it (chmod 600 " + (home / "session.key").string() + ")"),
            std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("  Token          protected, does NOT decrypt"), std::string::npos) << c.out;
  ExpectNoSecret(c.out, {token, cert});
}

// The session file of every command: --session, else $ORVO_SESSION, else the user's config
// folder (XDG_CONFIG_HOME, else ~/.config); the section [EBAYSESSION] unless named.
TEST(SessionDefaults, WhichFileAndSection) {
  Home home;
  fs::create_directories(home / "config/orvo");
  fs::create_directories(home / ".config/orvo");
  WriteFile(home / "config/orvo/sessions.ini", "[EBAYSESSION]\nAppID=a\n");
  WriteFile(home / ".config/orvo/sessions.ini", "[EBAYSESSION]\nAppID=a\n");
  WriteFile(home / "env.ini", "[EBAYSESSION]\nAppID=a\n[Named]\nAppID=a\n");
  WriteFile(home / "given.ini", "[Named]\nAppID=a\n");
  auto firstLine = [&](std::vector<std::string> args, std::map<std::string, std::string> env) {
    std::map<std::string, std::string> e = home.env;
    for (auto& [k, v] : env) e[k] = v;
    std::vector<std::string> a = {"session", "check"};
    a.insert(a.end(), args.begin(), args.end());
    Outcome o = RunOrvo(a, e, {}, home.dir.path().string());
    EXPECT_EQ(o.err, "");
    return o.out.substr(0, o.out.find('\n'));
  };
  const std::string env = (home / "env.ini").string();
  EXPECT_EQ(firstLine({}, {}), "Session [EBAYSESSION] of " + (home / "config/orvo/sessions.ini").string());
  EXPECT_EQ(firstLine({}, {{"XDG_CONFIG_HOME", ""}}),
            "Session [EBAYSESSION] of " + (home / ".config/orvo/sessions.ini").string());
  EXPECT_EQ(firstLine({}, {{"ORVO_SESSION", env}}), "Session [EBAYSESSION] of " + env);
  EXPECT_EQ(firstLine({"Named"}, {{"ORVO_SESSION", env}}), "Session [Named] of " + env);
  EXPECT_EQ(firstLine({"Named", "--session", "given.ini"}, {{"ORVO_SESSION", env}}), "Session [Named] of given.ini");
}

// --set goes over the file's values, and the transport settings apply to the call.
TEST(SessionDefaults, OneOffValuesAndTransportSettings) {
  Home home;
  orvo::testing::HttpTestServer server;
  server.SetReply(orvo::testing::Reply::Text(
      200, "<GeteBayOfficialTimeResponse><Ack>Success</Ack></GeteBayOfficialTimeResponse>", "text/xml"));
  WriteFile(home / "s.ini", "[Main]\nDevID=d\nAppID=a\nCertID=c\nToken=t\nSiteID=3\nEPSURL=http://127.0.0.1:9/\n"
                            "TradingUrl=http://127.0.0.1:9/\n");
  for (const char* transport : {"wininet", "winhttp", "winhttpcom", "urlmon", "TeBayWinInetHTTPLayer"}) {
    Outcome o = home.Run({"call", "trading", "GeteBayOfficialTime", "--session", "s.ini", "--section", "Main", "--set",
                          "TradingUrl=" + server.Url("/ws"), "--set", "siteid=77", "MessageID=m1", "--transport", transport,
                          "--timeout", "60", "--retries", "1", "-o", "pnv"});
    EXPECT_EQ(o.status, 0) << transport << ": " << o.err;
    EXPECT_EQ(o.out, "Ack=Success\n");
    EXPECT_EQ(server.LastRequest().Header("X-EBAY-API-SITEID"), "77");
    // The pair after a --set is the request's.
    EXPECT_NE(server.LastRequest().body.find("<MessageID>m1</MessageID>"), std::string::npos);
  }
  EXPECT_EQ(server.RequestCount(), 5u);
}

}  // namespace
}  // namespace orvo::cli_test
