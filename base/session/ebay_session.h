// Session settings: application keys, the user's tokens, site and global id, and one address
// per service. Every access, and each load and save as a whole, holds the session's recursive
// lock, so a session can be shared by components calling on worker threads.
//
// INI form: one section per session; keys in a fixed order, SiteID written first. Token,
// CertID and AdminPassword are stored protected (see credential_protect.h); clear-text values
// of older files are still read, and the next save protects them. OAuth is never stored.
// Loading a file that does not exist empties every property and returns false.
//
// A protected value that does not decrypt here (another user's or machine's key file) reads
// as empty, and its stored form is kept: saving writes it back unchanged, so that a session
// file saved by someone who cannot read its secrets still holds them. Setting the property
// drops the kept form.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <orvo/platform/rtl/component.h>
#include <orvo/platform/rtl/inifile.h>

namespace orvo {

// The text properties of a session, in declaration order.
#define ORVO_SESSION_TEXT_PROPERTIES(X)                                                                    \
  X(Token) X(OAuth) X(GlobalID) X(AppID) X(DevID) X(CertID) X(EPSURL) X(BestMatchUrl) X(ProductUrl)        \
  X(ProductMetaUrl) X(FindingUrl) X(ShoppingUrl) X(TradingUrl) X(MerchandisingUrl) X(FeedbackUrl)          \
  X(ClientAlertUrl) X(MerchantDataUrl) X(FileTransferUrl) X(BulkDataUrl) X(AdminUsername) X(AdminPassword) \
  X(RCMUrl) X(ReturnMgtUrl) X(BPMgtUrl) X(RIMgtUrl)

class TeBaySession : public TComponent {
  ORVO_DECLARE_CLASS(TeBaySession)

 public:
  explicit TeBaySession(TComponent* owner);
  ~TeBaySession() override;

#define ORVO_SESSION_ACCESSORS(P) \
  std::string get##P() const;     \
  void set##P(std::string_view v); \
  std::string P() const { return get##P(); }
  // A text property of the session (the list above): getP() and P() read it, setP() sets it.
  ORVO_SESSION_TEXT_PROPERTIES(ORVO_SESSION_ACCESSORS)
#undef ORVO_SESSION_ACCESSORS
  int32_t getSiteID() const;
  void setSiteID(int32_t v);
  int32_t SiteID() const { return getSiteID(); }
  // The Business Policies address under its property name.
  std::string getBPUrl() const { return getBPMgtUrl(); }
  void setBPUrl(std::string_view v) { setBPMgtUrl(v); }
  std::string BPUrl() const { return getBPMgtUrl(); }

  // True exactly when Token, AppID, DevID and CertID are all set after the load; the values are
  // loaded also when false. A protected value that does not decrypt leaves its property empty
  // and makes the result false.
  virtual bool LoadFromINI(TCustomIniFile& ini, std::string_view section);
  virtual bool LoadFromINI(const std::string& fileName, std::string_view section);
  // Writes SiteID, then the 24 text keys in order; a value holding CR, LF or NUL raises
  // EArgumentError, and a key file refused for its mode raises Exception, before anything is
  // written. Other sections and keys are left as they are.
  virtual void SaveToINI(TCustomIniFile& ini, std::string_view section);
  virtual void SaveToINI(const std::string& fileName, std::string_view section);

  // Why the last load returned false, in a few words ("no section [Main]", "CertID is missing",
  // "Token does not decrypt with the key file ...", "the file F cannot be read: permission
  // denied"); empty after a load that returned true.
  std::string LoadFailureReason() const;

 private:
  // The text fields in INI order, with their keys and, for secrets, where the stored form of
  // a value that did not decrypt is kept.
  struct IniTextKey;
  static const std::array<IniTextKey, 24>& IniTextKeys();
  // The kept stored form belonging to a secret's field; null for the other fields.
  std::string* KeptFormOf(const std::string& field) noexcept;
  std::string LoadFailure(TCustomIniFile& ini, std::string_view section, const std::string& secretFailure) const;

  mutable std::recursive_mutex FLock;
#define ORVO_SESSION_FIELD(P) std::string F##P;
  ORVO_SESSION_TEXT_PROPERTIES(ORVO_SESSION_FIELD)
#undef ORVO_SESSION_FIELD
  int32_t FSiteID = 0;
  std::string FTokenKept, FCertIDKept, FAdminPasswordKept;
  std::string FLoadFailure;
};

}  // namespace orvo
