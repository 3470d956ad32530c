/*
 * Saves sessions to INI sections and loads them back, checking the text on disk, the values
 * restored and the reason given when a load fails. The tests run in one fixture that gives each
 * its own directory and credential key path, so that protecting a secret touches no other key. A
 * typical test fills a session, saves it, alters the file or the key, then loads into a second
 * session, since the first still holds its values in memory. The key path is shared by the
 * sessions of the process, so it must be chosen before a secret is saved or loaded.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <orvo/base/session/credential_protect.h>
#include "tests/base/engine/fakes.h"

namespace orvo::test {
namespace {

namespace fs = std::filesystem;

class SessionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the test name keeps tests apart: process 4711
    // running LoadResultAndMissingKeys works in orvo_session_4711_LoadResultAndMissingKeys.
    dir_ = fs::temp_directory_path() / ("orvo_session_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a directory left by an earlier run could bear this name;
    // removing one that does not exist is no error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The keys directory is deliberately not created here: the first protected save has to make
    // it, and the first test checks the mode it gets.
    SetCredentialKeyFile((dir_ / "keys" / "session.key").string());
  }
  void TearDown() override {
    SetCredentialKeyFile({});
    fs::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // A file that cannot be opened reads as empty text, so a check that something is absent needs
  // one beside it that something is present.
  static std::string Read(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next line loads it. An existing file is replaced.
  static void Write(const std::string& p, const std::string& text) { std::ofstream(p) << text; }
  // The values that must not appear in a file carry their own marker text, so a search for it
  // finds a leak under whichever key it happens. Several URLs are left unset.
  static void Fill(TeBaySession& s) {
    s.setToken("TOKEN-secret-1");
    s.setOAuth("oauth-in-memory");
    s.setGlobalID("EBAY-US");
    s.setSiteID(77);
    s.setAppID("app");
    s.setDevID("dev");
    s.setCertID("CERT-secret-2");
    s.setEPSURL("https://eps");
    s.setTradingUrl("https://trading");
    s.setAdminUsername("admin");
    s.setAdminPassword("PASSWORD-secret-3");
    s.setRCMUrl("https://rcm");
    s.setBPUrl("https://bp");
    s.setRIMgtUrl("https://ri");
  }
  fs::path dir_;
};

TEST_F(SessionFiles, SaveThenLoadRestoresEverythingButOAuthAndProtectsTheSecrets) {
  TeBaySession a(nullptr);
  Fill(a);
  a.SaveToINI(Path("s.ini"), "Main");
  std::string text = Read(Path("s.ini"));
  // Lowercase "oauth" matches the value of the access token but not a key spelled OAuth.
  for (const char* secret : {"TOKEN-secret-1", "CERT-secret-2", "PASSWORD-secret-3", "oauth"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // stops after the marker because the ciphertext differs at each save.
  EXPECT_EQ(text.rfind("[Main]\nSiteID=77\nToken=enc1:", 0), 0u) << text;
  EXPECT_NE(text.find("ResoCaseMgtUrl=https://rcm\n"), std::string::npos);
  EXPECT_NE(text.find("BPMgtUrl=https://bp\n"), std::string::npos);
  EXPECT_NE(text.find("RelatedItemsMgtUrl=https://ri\n"), std::string::npos);
  // SiteID first, then the text keys in their read order.
  std::vector<std::string> keys;
  std::istringstream lines(text);
  // The section header has no equals sign and is skipped; splitting at the first one keeps any in
  // the value out of the key.
  for (std::string l; std::getline(lines, l);)
    if (auto eq = l.find('='); eq != std::string::npos) keys.push_back(l.substr(0, eq));
  // Keys that Fill never sets, such as FindingUrl, are written too. The retry and renewal keys are
  // absent because this session leaves them at their defaults.
  const std::vector<std::string> want{
      "SiteID",         "Token",          "GlobalID",        "AppID",           "DevID",
      "CertID",         "EPSURL",         "BestMatchUrl",    "ProductUrl",      "ProductMetaUrl",
      "FindingUrl",     "ShoppingUrl",    "TradingUrl",      "MerchandisingUrl", "FeedbackUrl",
      "ClientAlertUrl", "MerchantDataUrl", "FileTransferUrl", "BulkDataUrl",     "AdminUsername",
      "AdminPassword",  "ResoCaseMgtUrl", "ReturnMgtUrl",    "BPMgtUrl",        "RelatedItemsMgtUrl"};
  EXPECT_EQ(keys, want);
  struct stat st{};
  ASSERT_EQ(::stat(CredentialKeyFile().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(fs::path(CredentialKeyFile()).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  TeBaySession b(nullptr);
  b.setOAuth("kept");
  // Saved as Main and loaded as main: section names match without regard to case.
  EXPECT_TRUE(b.LoadFromINI(Path("s.ini"), "main"));
  EXPECT_EQ(b.Token(), "TOKEN-secret-1");
  EXPECT_EQ(b.CertID(), "CERT-secret-2");
  EXPECT_EQ(b.AdminPassword(), "PASSWORD-secret-3");
  EXPECT_EQ(b.SiteID(), 77);
  EXPECT_EQ(b.RCMUrl(), "https://rcm");
  EXPECT_EQ(b.BPUrl(), "https://bp");
  EXPECT_EQ(b.OAuth(), "kept");
}

TEST_F(SessionFiles, LoadResultAndMissingKeys) {
  Write(Path("s.ini"), "[A]\nToken=t\nAppID=a\nDevID=d\nCertID=c\n[B]\nToken=t\nAppID=a\nDevID=d\nSiteID=x1\n");
  TeBaySession s(nullptr);
  // Filled first, so that an empty property afterwards shows that the load emptied it.
  Fill(s);
  EXPECT_TRUE(s.LoadFromINI(Path("s.ini"), "A"));
  EXPECT_EQ(s.TradingUrl(), "");  // missing keys empty their properties
  EXPECT_EQ(s.SiteID(), 0);
  EXPECT_FALSE(s.LoadFromINI(Path("s.ini"), "B"));  // no CertID: false, the rest loaded
  EXPECT_EQ(s.Token(), "t");
  EXPECT_EQ(s.SiteID(), 0);  // not a number
  EXPECT_FALSE(s.LoadFromINI(Path("missing.ini"), "A"));
  // A missing file empties the properties as well: the "t" read from section B is gone.
  EXPECT_EQ(s.Token(), "");
}

TEST_F(SessionFiles, ClearTextOfOlderFilesIsReadAndProtectedAtTheNextSave) {
  // The token has no enc1: marker and is therefore taken as it stands. The comment, the other
  // section and the unknown key are there to show that a save rewrites only the session's own
  // keys.
  Write(Path("s.ini"), "; kept comment\n[Other]\nX=1\n[Main]\nToken=clear-token\nAppID=a\nDevID=d\nCertID=c\nCustom=k\n");
  TeBaySession s(nullptr);
  EXPECT_TRUE(s.LoadFromINI(Path("s.ini"), "Main"));
  EXPECT_EQ(s.Token(), "clear-token");
  s.SaveToINI(Path("s.ini"), "Main");
  std::string text = Read(Path("s.ini"));
  EXPECT_EQ(text.find("clear-token"), std::string::npos);
  EXPECT_NE(text.find("; kept comment"), std::string::npos);
  EXPECT_NE(text.find("[Other]\nX=1"), std::string::npos);
  EXPECT_NE(text.find("Custom=k"), std::string::npos);
}

TEST_F(SessionFiles, ASecretThatDoesNotDecryptFailsTheLoadAndStaysEmpty) {
  TeBaySession s(nullptr);
  Fill(s);
  s.SaveToINI(Path("s.ini"), "Main");
  fs::remove(CredentialKeyFile());  // another machine: no key
  TeBaySession t(nullptr);
  // The result is false, yet the load goes on past the unreadable secret to the remaining keys.
  EXPECT_FALSE(t.LoadFromINI(Path("s.ini"), "Main"));
  EXPECT_EQ(t.Token(), "");
  EXPECT_EQ(t.AppID(), "app");  // nothing else is lost
  std::string damaged;
  // The marker alone does not make a protected value; what follows must be readable too.
  EXPECT_FALSE(UnprotectSecret("enc1:!!!", damaged));
}

// Another user (another key file) loads and saves the file: the secrets that user cannot read
// are written back as they were stored, while a value that user sets replaces its own.
TEST_F(SessionFiles, SecretsThatDoNotDecryptAreWrittenBackUnchanged) {
  TeBaySession a(nullptr);
  Fill(a);
  a.SaveToINI(Path("s.ini"), "Main");
  const std::string keyA = CredentialKeyFile(), keyB = Path("b.key");

  SetCredentialKeyFile(keyB);
  TeBaySession b(nullptr);
  EXPECT_FALSE(b.LoadFromINI(Path("s.ini"), "Main"));
  // CertID and AdminPassword fail as well, but the reason names the first failure in read order.
  EXPECT_EQ(b.LoadFailureReason(), "Token does not decrypt: the key file " + keyB + " does not exist");
  EXPECT_EQ(b.Token(), "");
  EXPECT_EQ(b.CertID(), "");
  EXPECT_EQ(b.AdminPassword(), "");
  b.setTradingUrl("https://changed-by-b");
  // The property is already empty after the failed load, so comparing values could not tell this
  // from an untouched one: the call itself must count as setting it.
  b.setAdminPassword("");  // set since the load: B's value replaces the stored one
  b.SaveToINI(Path("s.ini"), "Main");
  // Token and CertID go out as stored and the password is empty, so the save has no reason to
  // create a key.
  EXPECT_FALSE(fs::exists(keyB));  // nothing needed protecting
  (void)ProtectSecret("x");        // B's key file now exists; A's secrets still do not decrypt
  // The key file exists this time, so the reason changes from a missing key to one that does not
  // fit.
  EXPECT_FALSE(b.LoadFromINI(Path("s.ini"), "Main"));
  EXPECT_EQ(b.LoadFailureReason(), "Token does not decrypt with the key file " + keyB);

  SetCredentialKeyFile(keyA);
  TeBaySession again(nullptr);
  // Only the first key can read these secrets, so a successful load proves that the other user's
  // save left the ciphertexts intact.
  EXPECT_TRUE(again.LoadFromINI(Path("s.ini"), "Main")) << again.LoadFailureReason();
  EXPECT_EQ(again.LoadFailureReason(), "");
  EXPECT_EQ(again.Token(), "TOKEN-secret-1");
  EXPECT_EQ(again.CertID(), "CERT-secret-2");
  EXPECT_EQ(again.AdminPassword(), "");
  EXPECT_EQ(again.TradingUrl(), "https://changed-by-b");
}

// A key file that group or others may read or write is not used: nothing decrypts with it,
// and saving refuses, naming the file, its mode and the mend, before anything is written.
TEST_F(SessionFiles, AKeyFileOpenToOthersIsRefused) {
  TeBaySession a(nullptr);
  Fill(a);
  a.SaveToINI(Path("s.ini"), "Main");
  const std::string key = CredentialKeyFile(), before = Read(Path("s.ini"));
  // One extra bit at a time, giving modes 0640, 0620, 0604 and 0602, so that a check overlooking
  // one of the four bits fails its own round.
  for (fs::perms extra : {fs::perms::group_read, fs::perms::group_write, fs::perms::others_read,
                          fs::perms::others_write}) {
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | extra);
    // Room for four octal digits and the terminator.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(fs::status(key).permissions()));
    TeBaySession s(nullptr);
    EXPECT_FALSE(s.LoadFromINI(Path("s.ini"), "Main")) << mode;
    EXPECT_EQ(s.LoadFailureReason(), "Token is not read: the credential key file " + key +
                                         " can be read or written by group or others (mode " + mode +
                                         "); make it the user's alone with: chmod 600 " + key);
    EXPECT_EQ(s.Token(), "");
    // A new value cannot be written back as stored; it needs the key, which makes the save meet
    // the refusal.
    s.setToken("new-token");
    // Caught by hand instead of with EXPECT_THROW because the message is examined; reaching
    // ADD_FAILURE means that nothing was thrown.
    try {
      s.SaveToINI(Path("s.ini"), "Main");
      ADD_FAILURE() << "saved with mode " << mode;
    } catch (const Exception& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(key), std::string::npos) << what;
      EXPECT_NE(what.find(std::string("(mode ") + mode + ")"), std::string::npos) << what;
      EXPECT_NE(what.find("chmod 600 " + key), std::string::npos) << what;
    }
    EXPECT_EQ(Read(Path("s.ini")), before) << mode;
  }
  // Back at 0600 the same key works again: the refusal depended on the mode alone and left the
  // key's content as it was.
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
  TeBaySession s(nullptr);
  EXPECT_TRUE(s.LoadFromINI(Path("s.ini"), "Main"));
  EXPECT_EQ(s.Token(), "TOKEN-secret-1");
}

TEST_F(SessionFiles, EveryLoadTellsWhyItFailed) {
  Write(Path("s.ini"),
        "[Full]\nToken=t\nAppID=a\nDevID=d\nCertID=c\n"
        "[NoCert]\nToken=t\nAppID=a\nDevID=d\n"
        "[EmptyDev]\nToken=t\nAppID=a\nDevID=\nCertID=c\n"
        "[NoToken]\nAppID=a\n"
        "[Damaged]\nToken=enc1:AAAA\nAppID=a\nDevID=d\nCertID=c\n");
  // An empty reason stands for a load that succeeds. NoToken also lacks DevID and CertID, yet only
  // the first gap, Token, is reported.
  struct {
    const char* file;
    const char* section;
    std::string reason;
  } cases[] = {
      {"s.ini", "Full", ""},
      {"s.ini", "NoCert", "CertID is missing"},
      {"s.ini", "EmptyDev", "DevID is empty"},
      {"s.ini", "NoToken", "Token is missing"},
      {"s.ini", "Damaged", "Token is not a valid protected value"},
      {"s.ini", "Absent", "no section [Absent]"},
      {"missing.ini", "Full", "the file " + Path("missing.ini") + " does not exist"},
  };
  // One session serves all rows, so each load must replace the reason left by the one before.
  TeBaySession s(nullptr);
  for (const auto& c : cases) {
    EXPECT_EQ(s.LoadFromINI(Path(c.file), c.section), c.reason.empty()) << c.section;
    EXPECT_EQ(s.LoadFailureReason(), c.reason) << c.section;
  }
}

TEST_F(SessionFiles, ValuesWithLineBreaksAreRefusedBeforeAnythingIsWritten) {
  TeBaySession s(nullptr);
  Fill(s);
  // Written raw, this value would end its line early and the rest would be read back as a Token
  // key.
  s.setTradingUrl("https://x\r\nToken=evil");
  EXPECT_THROW(s.SaveToINI(Path("s.ini"), "Main"), EArgumentError);
  EXPECT_FALSE(fs::exists(Path("s.ini")));
  s.setTradingUrl("ok");
  // The explicit length keeps the NUL: built from the literal alone, the string would end after
  // "a".
  s.setAppID(std::string("a\0b", 3));
  EXPECT_THROW(s.SaveToINI(Path("s.ini"), "Main"), EArgumentError);
}

TEST_F(SessionFiles, ProtectionRoundTripAndDistinctCiphertexts) {
  std::string p1 = ProtectSecret("same"), p2 = ProtectSecret("same");
  // Equal secrets must not be recognisable as equal in the file.
  EXPECT_NE(p1, p2);
  EXPECT_TRUE(IsProtectedSecret(p1));
  std::string clear;
  EXPECT_TRUE(UnprotectSecret(p1, clear));
  EXPECT_EQ(clear, "same");
  // Choosing B where an A already stands guarantees a real change; one altered character must be
  // enough to make the value unreadable.
  p1[p1.size() - 3] = p1[p1.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(UnprotectSecret(p1, clear));
  // An empty secret stays empty, without a marker, so storing one needs no key.
  EXPECT_EQ(ProtectSecret(""), "");
}

// The keys of retries and OAuth renewal: written only when they hold something, so that a
// session that uses neither writes the keys it always wrote (see the first test).
TEST_F(SessionFiles, RetryAndRenewalKeysRoundTripAndGoWhenBackToTheirDefaults) {
  TeBaySession a(nullptr);
  Fill(a);
  EXPECT_EQ(a.getRetryBaseDelayMs(), 500u);
  EXPECT_EQ(a.getRetryMaxDelayMs(), 30000u);
  EXPECT_FALSE(a.getRetryWriteCalls());
  // Milliseconds in memory become seconds in the file without trailing zeros: 1250 is written as
  // 1.25 and 60000 as 60.
  a.setRetryBaseDelayMs(1250);
  a.setRetryMaxDelayMs(60000);
  a.setRetryWriteCalls(true);
  a.setOAuthTokenUrl("https://auth.example/identity/v1/oauth2/token");
  a.setOAuthRefreshToken("REFRESH-secret-4");
  a.setOAuthScope("https://api.example/oauth/api_scope https://api.example/oauth/api_scope/sell.account");
  a.SaveToINI(Path("s.ini"), "Main");
  std::string text = Read(Path("s.ini"));
  EXPECT_EQ(text.find("REFRESH-secret-4"), std::string::npos);
  // The leading line break ties the match to the start of a line, so the key is matched whole.
  EXPECT_NE(text.find("\nOAuthRefreshToken=enc1:"), std::string::npos) << text;
  EXPECT_NE(text.find("\nRetryBaseDelay=1.25\nRetryMaxDelay=60\nRetryWriteCalls=1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("oauth-in-memory"), std::string::npos);

  TeBaySession b(nullptr);
  ASSERT_TRUE(b.LoadFromINI(Path("s.ini"), "Main")) << b.LoadFailureReason();
  EXPECT_EQ(b.getRetryBaseDelayMs(), 1250u);
  EXPECT_EQ(b.getRetryMaxDelayMs(), 60000u);
  EXPECT_TRUE(b.getRetryWriteCalls());
  EXPECT_EQ(b.getOAuthTokenUrl(), a.getOAuthTokenUrl());
  EXPECT_EQ(b.getOAuthRefreshToken(), "REFRESH-secret-4");
  EXPECT_EQ(b.getOAuthScope(), a.getOAuthScope());
  EXPECT_EQ(b.getOAuth(), "");  // the access token is never stored

  // Kept in memory only: the key goes from the file, the value stays in the session.
  b.setOAuthRefreshTokenInMemory(true);
  // Back at the defaults, the keys must be removed and not merely skipped: a leftover
  // RetryBaseDelay=1.25 would bring 1250 ms back at the next load.
  b.setRetryBaseDelayMs(500);
  b.setRetryMaxDelayMs(30000);
  b.setRetryWriteCalls(false);
  b.SaveToINI(Path("s.ini"), "Main");
  text = Read(Path("s.ini"));
  for (const char* gone : {"OAuthRefreshToken", "RetryBaseDelay", "RetryMaxDelay", "RetryWriteCalls"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << "\n" << text;
  EXPECT_NE(text.find("OAuthTokenUrl="), std::string::npos);
  EXPECT_EQ(b.getOAuthRefreshToken(), "REFRESH-secret-4");
  // A fresh session shows what the file holds; b still has the token in memory and could not tell.
  TeBaySession c(nullptr);
  c.LoadFromINI(Path("s.ini"), "Main");
  EXPECT_EQ(c.getOAuthRefreshToken(), "");
}

TEST_F(SessionFiles, RetryDelaysReadOnlyAsSecondsOfTheirForm) {
  struct Row {
    const char* stored;
    uint32_t ms;  // 777 stands for "the default stays"
  };
  // Accepted are seconds from 0 to 86400 with up to three decimals and blanks around them. So "
  // 1.125 " gives 1125 ms, while "1.2345" has a decimal too many; ".5" may omit the leading zero,
  // but "3." may not end in the point.
  const Row rows[] = {{"0.5", 500}, {"2", 2000}, {" 1.125 ", 1125}, {"0", 0}, {"86400", 86400000},
                      {"86401", 777}, {"1.2345", 777}, {"-1", 777}, {"1e3", 777}, {"", 777},
                      {".", 777}, {"3.", 777}, {".5", 500}, {"ten", 777}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    Write(Path("s.ini"), std::string("[S]\nRetryBaseDelay=") + row.stored + "\nRetryMaxDelay=" + row.stored + "\n");
    TeBaySession s(nullptr);
    // A value that is neither default, so that a refused text is seen to restore the default and
    // not to leave the current setting.
    s.setRetryBaseDelayMs(777);
    // The section has no Token, so the load as a whole fails; the delays are read all the same.
    s.LoadFromINI(Path("s.ini"), "S");
    EXPECT_EQ(s.getRetryBaseDelayMs(), row.ms == 777 ? TeBaySession::kDefaultRetryBaseDelayMs : row.ms);
    EXPECT_EQ(s.getRetryMaxDelayMs(), row.ms == 777 ? TeBaySession::kDefaultRetryMaxDelayMs : row.ms);
  }
}

// A refresh token protected under another key file fails the load as the other secrets do,
// and is written back as stored.
TEST_F(SessionFiles, ARefreshTokenThatDoesNotDecryptIsKeptAsStored) {
  // The four other credentials are present in clear text, which leaves the refresh token as the
  // one cause of failure.
  Write(Path("s.ini"), "[S]\nToken=t\nAppID=a\nDevID=d\nCertID=c\nOAuthRefreshToken=enc1:AAAA\n");
  TeBaySession s(nullptr);
  EXPECT_FALSE(s.LoadFromINI(Path("s.ini"), "S"));
  EXPECT_EQ(s.LoadFailureReason(), "OAuthRefreshToken is not a valid protected value");
  EXPECT_EQ(s.getOAuthRefreshToken(), "");
  s.SaveToINI(Path("s.ini"), "S");
  EXPECT_NE(Read(Path("s.ini")).find("OAuthRefreshToken=enc1:AAAA\n"), std::string::npos);
}

TEST_F(SessionFiles, ReadersSeeOldOrNewValuesDuringALoad) {
  Write(Path("a.ini"), "[S]\nToken=t1\nAppID=a1\nDevID=d1\nCertID=c1\n");
  Write(Path("b.ini"), "[S]\nToken=t2\nAppID=a2\nDevID=d2\nCertID=c2\n");
  TeBaySession s(nullptr);
  // Loaded before the reader starts, which would otherwise see the empty token of a new session.
  s.LoadFromINI(Path("a.ini"), "S");
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      std::string t = s.Token();
      // An empty token here would mean that a load clears the properties before it fills them, in
      // view of other threads.
      EXPECT_TRUE(t == "t1" || t == "t2") << t;
    }
  });
  // Starting with b.ini while a.ini is loaded makes each of the 200 loads change the values.
  for (int i = 0; i < 200; ++i) s.LoadFromINI(Path(i % 2 ? "a.ini" : "b.ini"), "S");
  // Must come before the join, since the reader loops until it sees the flag.
  stop = true;
  reader.join();
}

}  // namespace
}  // namespace orvo::test
