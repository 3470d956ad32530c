/*
 * Holds the credentials, site number and service addresses that calls read, and moves them to and
 * from an INI section. Accessors, loading and saving all take FLock, so settings can be read on a
 * worker thread while another changes them. One table, IniTextKeys, drives both directions for the
 * text values and marks the secret ones, which are unprotected on loading and protected on saving;
 * SiteID, an integer, travels beside it.
 */
#include "base/ebay_session.h"

#include <array>
#include <utility>
#include <vector>

#include "base/credential_protect.h"

namespace orvo {

namespace {
TComponent* CreateSession(TComponent* owner) { return new TeBaySession(owner); }
}  // namespace

constinit const ClassInfo TeBaySession::kClassInfo{
    .name = "TeBaySession", .parent = &TComponent::kClassInfo, .create = &CreateSession, .flags = kClassComponent};

const char* const TeBaySession::kIniKeys[25] = {
    "Token",          "GlobalID",        "SiteID",         "AppID",          "DevID",         "CertID",
    "EPSURL",         "BestMatchUrl",    "ProductUrl",     "ProductMetaUrl", "FindingUrl",    "ShoppingUrl",
    "TradingUrl",     "MerchandisingUrl", "FeedbackUrl",   "ClientAlertUrl", "MerchantDataUrl", "FileTransferUrl",
    "BulkDataUrl",    "AdminUsername",   "AdminPassword",  "ResoCaseMgtUrl", "ReturnMgtUrl",  "BPMgtUrl",
    "RelatedItemsMgtUrl"};

TeBaySession::TeBaySession(TComponent* owner) : TComponent(owner) {}

TeBaySession::~TeBaySession() {
  // Components using this session hear of its removal (and finish their running call) first.
  Destroying();
}

// The getter returns a copy made under the lock, so the caller's text stays valid when another
// thread sets the property afterwards.
#define ORVO_SESSION_ACCESSORS(P)                \
  std::string TeBaySession::get##P() const {     \
    std::lock_guard g(FLock);                    \
    return F##P;                                 \
  }                                              \
  void TeBaySession::set##P(std::string_view v) { \
    std::lock_guard g(FLock);                    \
    F##P.assign(v);                              \
  }
ORVO_SESSION_TEXT_PROPERTIES(ORVO_SESSION_ACCESSORS)
#undef ORVO_SESSION_ACCESSORS

int32_t TeBaySession::getSiteID() const {
  std::lock_guard g(FLock);
  return FSiteID;
}

void TeBaySession::setSiteID(int32_t v) {
  std::lock_guard g(FLock);
  FSiteID = v;
}

// SiteID, the third key, is an integer and handled apart.
struct TeBaySession::IniTextKey {
  const char* key;
  // A pointer to member, so one static table serves every session object.
  std::string TeBaySession::*field;
  bool secret;
};

const std::array<TeBaySession::IniTextKey, 24>& TeBaySession::IniTextKeys() {
  // The rows keep the order of kIniKeys with SiteID left out; LoadFromINI depends on the position
  // of AppID.
  static const std::array<IniTextKey, 24> keys{{
      {"Token", &TeBaySession::FToken, true},
      {"GlobalID", &TeBaySession::FGlobalID, false},
      {"AppID", &TeBaySession::FAppID, false},
      {"DevID", &TeBaySession::FDevID, false},
      {"CertID", &TeBaySession::FCertID, true},
      {"EPSURL", &TeBaySession::FEPSURL, false},
      {"BestMatchUrl", &TeBaySession::FBestMatchUrl, false},
      {"ProductUrl", &TeBaySession::FProductUrl, false},
      {"ProductMetaUrl", &TeBaySession::FProductMetaUrl, false},
      {"FindingUrl", &TeBaySession::FFindingUrl, false},
      {"ShoppingUrl", &TeBaySession::FShoppingUrl, false},
      {"TradingUrl", &TeBaySession::FTradingUrl, false},
      {"MerchandisingUrl", &TeBaySession::FMerchandisingUrl, false},
      {"FeedbackUrl", &TeBaySession::FFeedbackUrl, false},
      {"ClientAlertUrl", &TeBaySession::FClientAlertUrl, false},
      {"MerchantDataUrl", &TeBaySession::FMerchantDataUrl, false},
      {"FileTransferUrl", &TeBaySession::FFileTransferUrl, false},
      {"BulkDataUrl", &TeBaySession::FBulkDataUrl, false},
      {"AdminUsername", &TeBaySession::FAdminUsername, false},
      {"AdminPassword", &TeBaySession::FAdminPassword, true},
      {"ResoCaseMgtUrl", &TeBaySession::FRCMUrl, false},
      {"ReturnMgtUrl", &TeBaySession::FReturnMgtUrl, false},
      {"BPMgtUrl", &TeBaySession::FBPMgtUrl, false},
      {"RelatedItemsMgtUrl", &TeBaySession::FRIMgtUrl, false},
  }};
  return keys;
}

// Fields are overwritten as they are read, so a false result does not mean the session is
// unchanged. An absent plain text key empties its field.
bool TeBaySession::LoadFromINI(TCustomIniFile& ini, std::string_view section) {
  std::lock_guard g(FLock);
  const auto& keys = IniTextKeys();
  bool decrypted = true;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Index 2 is AppID in the table, so the reads run Token, GlobalID, SiteID, AppID. A row
    // inserted before AppID would shift this point. An absent SiteID becomes 0.
    if (i == 2) FSiteID = ini.ReadInteger(section, "SiteID", 0);  // SiteID is the third key read
    std::string value = ini.ReadString(section, keys[i].key, "");
    if (keys[i].secret) {
      std::string clear;
      // A secret that cannot be unprotected does not stop the loop: the remaining keys are still
      // loaded, and only the result reports it.
      if (!UnprotectSecret(value, clear)) decrypted = false;
      value = std::move(clear);
    }
    this->*keys[i].field = std::move(value);
  }
  // Addresses and SiteID are not required here, but an AdminPassword that fails to unprotect also
  // makes the result false.
  return decrypted && !FToken.empty() && !FAppID.empty() && !FDevID.empty() && !FCertID.empty();
}

bool TeBaySession::LoadFromINI(const std::string& fileName, std::string_view section) {
  TMemIniFile ini(fileName);
  return LoadFromINI(static_cast<TCustomIniFile&>(ini), section);
}

void TeBaySession::SaveToINI(TCustomIniFile& ini, std::string_view section) {
  std::lock_guard g(FLock);
  std::vector<std::pair<const char*, std::string>> values;
  values.reserve(IniTextKeys().size());
  // Secrets are protected at this point so that the check below sees exactly the text that will be
  // written.
  for (const IniTextKey& k : IniTextKeys())
    values.emplace_back(k.key, k.secret ? ProtectSecret(this->*k.field) : this->*k.field);
  // Check everything first, so that a refused value never leaves half a section behind.
  TCustomIniFile::CheckSection(section);
  for (const auto& [key, value] : values) TCustomIniFile::CheckValue(value);
  ini.WriteInteger(section, "SiteID", FSiteID);
  for (const auto& [key, value] : values) ini.WriteString(section, key, value);
}

void TeBaySession::SaveToINI(const std::string& fileName, std::string_view section) {
  TMemIniFile ini(fileName);
  SaveToINI(static_cast<TCustomIniFile&>(ini), section);
  // TMemIniFile collects the writes in memory until this call. An exception from the checks skips
  // it, leaving the file as it was.
  ini.UpdateFile();
}

}  // namespace orvo
