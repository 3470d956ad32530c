#include <orvo/base/session/ebay_session.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include <orvo/base/session/credential_protect.h>
#include <orvo/platform/rtl/streams.h>

namespace orvo {

namespace {
TComponent* CreateSession(TComponent* owner) { return new TeBaySession(owner); }

// Why a file that exists cannot be opened for reading; empty when it can.
std::string UnreadableBecause(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  switch (errno) {
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "it is a folder";
    default: return "the system refused to open it (error " + std::to_string(errno) + ")";
  }
}
}  // namespace

constinit const ClassInfo TeBaySession::kClassInfo{
    .name = "TeBaySession", .parent = &TComponent::kClassInfo, .create = &CreateSession, .flags = kClassComponent};

TeBaySession::TeBaySession(TComponent* owner) : TComponent(owner) {}

TeBaySession::~TeBaySession() {
  // Components using this session hear of its removal (and finish their running call) first.
  Destroying();
}

#define ORVO_SESSION_ACCESSORS(P)                            \
  std::string TeBaySession::get##P() const {                 \
    std::lock_guard g(FLock);                                \
    return F##P;                                             \
  }                                                          \
  void TeBaySession::set##P(std::string_view v) {            \
    std::lock_guard g(FLock);                                \
    F##P.assign(v);                                          \
    if (std::string* kept = KeptFormOf(F##P)) kept->clear(); \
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

std::string* TeBaySession::KeptFormOf(const std::string& field) noexcept {
  if (&field == &FToken) return &FTokenKept;
  if (&field == &FCertID) return &FCertIDKept;
  if (&field == &FAdminPassword) return &FAdminPasswordKept;
  return nullptr;
}

// SiteID, the third key, is an integer and handled apart.
struct TeBaySession::IniTextKey {
  const char* key;
  std::string TeBaySession::*field;
  std::string TeBaySession::*kept;  // set for the secrets, which are stored protected
};

const std::array<TeBaySession::IniTextKey, 24>& TeBaySession::IniTextKeys() {
  static const std::array<IniTextKey, 24> keys{{
      {"Token", &TeBaySession::FToken, &TeBaySession::FTokenKept},
      {"GlobalID", &TeBaySession::FGlobalID, nullptr},
      {"AppID", &TeBaySession::FAppID, nullptr},
      {"DevID", &TeBaySession::FDevID, nullptr},
      {"CertID", &TeBaySession::FCertID, &TeBaySession::FCertIDKept},
      {"EPSURL", &TeBaySession::FEPSURL, nullptr},
      {"BestMatchUrl", &TeBaySession::FBestMatchUrl, nullptr},
      {"ProductUrl", &TeBaySession::FProductUrl, nullptr},
      {"ProductMetaUrl", &TeBaySession::FProductMetaUrl, nullptr},
      {"FindingUrl", &TeBaySession::FFindingUrl, nullptr},
      {"ShoppingUrl", &TeBaySession::FShoppingUrl, nullptr},
      {"TradingUrl", &TeBaySession::FTradingUrl, nullptr},
      {"MerchandisingUrl", &TeBaySession::FMerchandisingUrl, nullptr},
      {"FeedbackUrl", &TeBaySession::FFeedbackUrl, nullptr},
      {"ClientAlertUrl", &TeBaySession::FClientAlertUrl, nullptr},
      {"MerchantDataUrl", &TeBaySession::FMerchantDataUrl, nullptr},
      {"FileTransferUrl", &TeBaySession::FFileTransferUrl, nullptr},
      {"BulkDataUrl", &TeBaySession::FBulkDataUrl, nullptr},
      {"AdminUsername", &TeBaySession::FAdminUsername, nullptr},
      {"AdminPassword", &TeBaySession::FAdminPassword, &TeBaySession::FAdminPasswordKept},
      {"ResoCaseMgtUrl", &TeBaySession::FRCMUrl, nullptr},
      {"ReturnMgtUrl", &TeBaySession::FReturnMgtUrl, nullptr},
      {"BPMgtUrl", &TeBaySession::FBPMgtUrl, nullptr},
      {"RelatedItemsMgtUrl", &TeBaySession::FRIMgtUrl, nullptr},
  }};
  return keys;
}

bool TeBaySession::LoadFromINI(TCustomIniFile& ini, std::string_view section) {
  std::lock_guard g(FLock);
  const auto& keys = IniTextKeys();
  std::string secretFailure;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i == 2) FSiteID = ini.ReadInteger(section, "SiteID", 0);  // SiteID is the third key read
    std::string value = ini.ReadString(section, keys[i].key, "");
    if (keys[i].kept) {
      std::string clear, why;
      std::string& kept = this->*keys[i].kept;
      kept.clear();
      if (!UnprotectSecret(value, clear, &why)) {
        if (secretFailure.empty()) secretFailure = std::string(keys[i].key) + " " + why;
        kept = std::move(value);  // written back unchanged by the next save
      }
      value = std::move(clear);
    }
    this->*keys[i].field = std::move(value);
  }
  FLoadFailure = LoadFailure(ini, section, secretFailure);
  return FLoadFailure.empty();
}

// The first reason why a load is not complete: no section, a secret that did not decrypt, then
// a required value that is missing or empty.
std::string TeBaySession::LoadFailure(TCustomIniFile& ini, std::string_view section,
                                      const std::string& secretFailure) const {
  if (!ini.SectionExists(section)) return "no section [" + std::string(section) + "]";
  if (!secretFailure.empty()) return secretFailure;
  const std::pair<const char*, const std::string*> required[] = {
      {"Token", &FToken}, {"AppID", &FAppID}, {"DevID", &FDevID}, {"CertID", &FCertID}};
  for (const auto& [key, value] : required) {
    if (!value->empty()) continue;
    return std::string(key) + (ini.ValueExists(section, key) ? " is empty" : " is missing");
  }
  return {};
}

bool TeBaySession::LoadFromINI(const std::string& fileName, std::string_view section) {
  std::lock_guard g(FLock);
  TMemIniFile ini(fileName);
  bool loaded = LoadFromINI(static_cast<TCustomIniFile&>(ini), section);
  if (!FileExists(fileName)) {
    FLoadFailure = "the file " + fileName + " does not exist";
  } else if (std::string why = UnreadableBecause(fileName); !why.empty()) {
    // Read as empty, it would seem to lack the section: the cause is the file's.
    FLoadFailure = "the file " + fileName + " cannot be read: " + why;
    loaded = false;
  }
  return loaded;
}

std::string TeBaySession::LoadFailureReason() const {
  std::lock_guard g(FLock);
  return FLoadFailure;
}

void TeBaySession::SaveToINI(TCustomIniFile& ini, std::string_view section) {
  std::lock_guard g(FLock);
  std::vector<std::pair<const char*, std::string>> values;
  values.reserve(IniTextKeys().size());
  for (const IniTextKey& k : IniTextKeys()) {
    if (!k.kept)
      values.emplace_back(k.key, this->*k.field);
    else if (!(this->*k.kept).empty())
      values.emplace_back(k.key, this->*k.kept);  // a secret this key cannot read stays as stored
    else
      values.emplace_back(k.key, ProtectSecret(this->*k.field));
  }
  // Check everything first, so that a refused value never leaves half a section behind.
  TCustomIniFile::CheckSection(section);
  for (const auto& [key, value] : values) TCustomIniFile::CheckValue(value);
  ini.WriteInteger(section, "SiteID", FSiteID);
  for (const auto& [key, value] : values) ini.WriteString(section, key, value);
}

void TeBaySession::SaveToINI(const std::string& fileName, std::string_view section) {
  TMemIniFile ini(fileName);
  SaveToINI(static_cast<TCustomIniFile&>(ini), section);
  ini.UpdateFile();
}

}  // namespace orvo
