#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include <orvo/base/session/ebay_session.h>

namespace orvo::test {
namespace {

using Sections = std::map<std::string, std::map<std::string, std::string>>;

// A plain reading of the file, apart from the library's own INI reader.
Sections ReadIni(const std::string& path) {
  Sections out;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      out[section];
      continue;
    }
    size_t eq = line.find('=');
    if (eq != std::string::npos) out[section][line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// The example session file holds, in every section, each key a session reads and nothing else;
// every key lands in its property (three under another name), and the keys Trading needs before
// a call are filled in.
TEST(ExampleSessionFile, EverySectionHoldsEveryKeyTheSessionReads) {
  using Getter = std::string (TeBaySession::*)() const;
  const std::map<std::string, Getter> textKeys = {
      {"Token", &TeBaySession::getToken},
      {"GlobalID", &TeBaySession::getGlobalID},
      {"AppID", &TeBaySession::getAppID},
      {"DevID", &TeBaySession::getDevID},
      {"CertID", &TeBaySession::getCertID},
      {"EPSURL", &TeBaySession::getEPSURL},
      {"BestMatchUrl", &TeBaySession::getBestMatchUrl},
      {"ProductUrl", &TeBaySession::getProductUrl},
      {"ProductMetaUrl", &TeBaySession::getProductMetaUrl},
      {"FindingUrl", &TeBaySession::getFindingUrl},
      {"ShoppingUrl", &TeBaySession::getShoppingUrl},
      {"TradingUrl", &TeBaySession::getTradingUrl},
      {"MerchandisingUrl", &TeBaySession::getMerchandisingUrl},
      {"FeedbackUrl", &TeBaySession::getFeedbackUrl},
      {"ClientAlertUrl", &TeBaySession::getClientAlertUrl},
      {"MerchantDataUrl", &TeBaySession::getMerchantDataUrl},
      {"FileTransferUrl", &TeBaySession::getFileTransferUrl},
      {"BulkDataUrl", &TeBaySession::getBulkDataUrl},
      {"AdminUsername", &TeBaySession::getAdminUsername},
      {"AdminPassword", &TeBaySession::getAdminPassword},
      {"ResoCaseMgtUrl", &TeBaySession::getRCMUrl},
      {"ReturnMgtUrl", &TeBaySession::getReturnMgtUrl},
      {"BPMgtUrl", &TeBaySession::getBPUrl},
      {"RelatedItemsMgtUrl", &TeBaySession::getRIMgtUrl},
  };
  const std::string path = std::string(ORVO_SOURCE_DIR) + "/examples/sessions.ini";
  const Sections ini = ReadIni(path);
  ASSERT_FALSE(ini.empty()) << path;
  for (const auto& [section, values] : ini) {
    SCOPED_TRACE(section);
    EXPECT_EQ(values.size(), textKeys.size() + 1);
    ASSERT_TRUE(values.count("SiteID"));
    TeBaySession s(nullptr);
    EXPECT_TRUE(s.LoadFromINI(path, section));
    EXPECT_EQ(std::to_string(s.getSiteID()), values.at("SiteID"));
    for (const auto& [key, get] : textKeys) {
      auto it = values.find(key);
      ASSERT_NE(it, values.end()) << key;
      EXPECT_EQ((s.*get)(), it->second) << key;
    }
    for (const char* key : {"DevID", "AppID", "CertID", "TradingUrl", "EPSURL"}) EXPECT_FALSE(values.at(key).empty()) << key;
  }
}

}  // namespace
}  // namespace orvo::test
