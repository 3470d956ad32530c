/*
 * Checks how a session is saved to and loaded from INI files, and how its secrets are protected
 * there. Each test works in its own temporary directory with its own key file, which the fixture
 * sets before the test body and clears afterwards. Most tests fill a session or write a file by
 * hand, then compare the properties or the raw text after a save or load. The last test loads on
 * one thread while another reads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/credential_protect.h"
#include "tests/base/engine/fakes.h"

namespace orvo::test {
namespace {

namespace fs = std::filesystem;

class SessionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep programs running side by side, and the tests within
    // one, out of each other's files.
    dir_ = fs::temp_directory_path() / ("orvo_session_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The keys directory is not created here, so the first save has to create it along with the
    // key.
    SetCredentialKeyFile((dir_ / "keys" / "session.key").string());
  }
  void TearDown() override {
    SetCredentialKeyFile({});
    fs::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Write(const std::string& p, const std::string& text) { std::ofstream(p) << text; }
  // The values differ from one another, so a property stored under the wrong key shows up, and the
  // secrets have texts that are easy to search for in the file.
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
  for (const char* secret : {"TOKEN-secret-1", "CERT-secret-2", "PASSWORD-secret-3", "oauth"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  // rfind with position 0 matches only at the start of the text, so this is a prefix test.
  EXPECT_EQ(text.rfind("[Main]\nSiteID=77\nToken=enc1:", 0), 0u) << text;
  EXPECT_NE(text.find("ResoCaseMgtUrl=https://rcm\n"), std::string::npos);
  EXPECT_NE(text.find("BPMgtUrl=https://bp\n"), std::string::npos);
  EXPECT_NE(text.find("RelatedItemsMgtUrl=https://ri\n"), std::string::npos);
  // The keys in the stated order.
  std::vector<std::string> keys;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);)
    if (auto eq = l.find('='); eq != std::string::npos) keys.push_back(l.substr(0, eq));
  // SiteID is expected first wherever it stands in kIniKeys; the other keys follow in the order of
  // that table.
  std::vector<std::string> want{"SiteID"};
  for (const char* k : TeBaySession::kIniKeys)
    if (std::string(k) != "SiteID") want.push_back(k);
  EXPECT_EQ(keys, want);
  struct stat st{};
  ASSERT_EQ(::stat(CredentialKeyFile().c_str(), &st), 0);
  // The mask drops the file type bits. Only the owner may read or write the key file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TeBaySession b(nullptr);
  b.setOAuth("kept");
  // The section was saved as Main and is asked for as main, so section names match without regard
  // to case.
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
  // Filling the session first makes it visible that a load empties properties instead of leaving
  // old values.
  Fill(s);
  EXPECT_TRUE(s.LoadFromINI(Path("s.ini"), "A"));
  EXPECT_EQ(s.TradingUrl(), "");  // missing keys empty their properties
  EXPECT_EQ(s.SiteID(), 0);
  EXPECT_FALSE(s.LoadFromINI(Path("s.ini"), "B"));  // no CertID: false, the rest loaded
  EXPECT_EQ(s.Token(), "t");
  EXPECT_EQ(s.SiteID(), 0);  // not a number
  EXPECT_FALSE(s.LoadFromINI(Path("missing.ini"), "A"));
  EXPECT_EQ(s.Token(), "");
}

TEST_F(SessionFiles, ClearTextOfOlderFilesIsReadAndProtectedAtTheNextSave) {
  Write(Path("s.ini"), "; kept comment\n[Other]\nX=1\n[Main]\nToken=clear-token\nAppID=a\nDevID=d\nCertID=c\nCustom=k\n");
  TeBaySession s(nullptr);
  EXPECT_TRUE(s.LoadFromINI(Path("s.ini"), "Main"));
  EXPECT_EQ(s.Token(), "clear-token");
  // Saving merges into the existing file: the comment, the other section and the unknown key
  // Custom must survive, while the token is replaced by its protected form.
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
  EXPECT_FALSE(t.LoadFromINI(Path("s.ini"), "Main"));
  EXPECT_EQ(t.Token(), "");
  EXPECT_EQ(t.AppID(), "app");  // nothing else is lost
  std::string damaged;
  // The prefix alone does not make a value valid; what follows it must decrypt.
  EXPECT_FALSE(UnprotectSecret("enc1:!!!", damaged));
}

TEST_F(SessionFiles, ValuesWithLineBreaksAreRefusedBeforeAnythingIsWritten) {
  TeBaySession s(nullptr);
  Fill(s);
  // Written as it stands, this value would add a second Token line to the section.
  s.setTradingUrl("https://x\r\nToken=evil");
  EXPECT_THROW(s.SaveToINI(Path("s.ini"), "Main"), EArgumentError);
  EXPECT_FALSE(fs::exists(Path("s.ini")));
  s.setTradingUrl("ok");
  // The explicit length 3 keeps the zero byte and the b; without it the string would end after the
  // a.
  s.setAppID(std::string("a\0b", 3));
  EXPECT_THROW(s.SaveToINI(Path("s.ini"), "Main"), EArgumentError);
}

TEST_F(SessionFiles, ProtectionRoundTripAndDistinctCiphertexts) {
  std::string p1 = ProtectSecret("same"), p2 = ProtectSecret("same");
  EXPECT_NE(p1, p2);
  EXPECT_TRUE(IsProtectedSecret(p1));
  std::string clear;
  EXPECT_TRUE(UnprotectSecret(p1, clear));
  EXPECT_EQ(clear, "same");
  // The replacement always differs from the old character: an A becomes B and anything else
  // becomes A. One changed character must make decryption fail instead of giving another text.
  p1[p1.size() - 3] = p1[p1.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(UnprotectSecret(p1, clear));
  EXPECT_EQ(ProtectSecret(""), "");
}

TEST_F(SessionFiles, ReadersSeeOldOrNewValuesDuringALoad) {
  Write(Path("a.ini"), "[S]\nToken=t1\nAppID=a1\nDevID=d1\nCertID=c1\n");
  Write(Path("b.ini"), "[S]\nToken=t2\nAppID=a2\nDevID=d2\nCertID=c2\n");
  TeBaySession s(nullptr);
  // Loaded before the reader starts, so that the reader never meets the empty token of a new
  // session.
  s.LoadFromINI(Path("a.ini"), "S");
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      std::string t = s.Token();
      EXPECT_TRUE(t == "t1" || t == "t2") << t;
    }
  });
  // Even rounds load b.ini and odd ones a.ini. As the session starts with t1, each load changes
  // the token, and an emptied or half-written value in between would fail the reader's check.
  for (int i = 0; i < 200; ++i) s.LoadFromINI(Path(i % 2 ? "a.ini" : "b.ini"), "S");
  stop = true;
  reader.join();
}

}  // namespace
}  // namespace orvo::test
