// Session settings: application keys, the user's tokens, site and global id, and one address
// per service. Every access, and each load and save as a whole, holds the session's recursive
// lock, so a session can be shared by components calling on worker threads.
//
// INI form: one section per session; keys in a fixed order, SiteID written first. Token,
// CertID, AdminPassword and OAuthRefreshToken are stored protected (see credential_protect.h);
// clear-text values of older files are still read, and the next save protects them. OAuth is
// never stored.
// Loading a file that does not exist empties every property and returns false.
//
// Retries: RetryBaseDelay and RetryMaxDelay (seconds, "0.5" and "30" unless set) and
// RetryWriteCalls ("1" lets a write call be repeated after its request may have reached the
// service) shape the attempts of every call made with the session (base/transports/attempts.h).
//
// OAuth renewal: with a token endpoint (OAuthTokenUrl), the application's AppID and CertID as
// the client's identity and a refresh token (OAuthRefreshToken, with the scope it was given in
// OAuthScope), the session gets a new access token (OAuth) when a call is about to be made with
// one that expires within the margin, or has none, and once after a call's answer 401. The
// refresh token is a secret like Token: stored protected, unless the application keeps it in
// memory only (setOAuthRefreshTokenInMemory). The access token itself is never stored.
//
// The retry and OAuth keys are written only when they hold something other than their
// default (a save removes them otherwise), so a file of a session that uses neither keeps the
// 25 keys it always had.
//
// A protected value that does not decrypt here (another user's or machine's key file) reads
// as empty, and its stored form is kept: saving writes it back unchanged, so that a session
// file saved by someone who cannot read its secrets still holds them. Setting the property
// drops the kept form.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <orvo/base/error/orvo_error.h>
#include <orvo/base/session/oauth_renewal.h>
#include <orvo/platform/rtl/component.h>
#include <orvo/platform/rtl/inifile.h>

namespace orvo {

// The text properties of a session, in declaration order.
#define ORVO_SESSION_TEXT_PROPERTIES(X)                                                                    \
  X(Token) X(OAuth) X(GlobalID) X(AppID) X(DevID) X(CertID) X(EPSURL) X(BestMatchUrl) X(ProductUrl)        \
  X(ProductMetaUrl) X(FindingUrl) X(ShoppingUrl) X(TradingUrl) X(MerchandisingUrl) X(FeedbackUrl)          \
  X(ClientAlertUrl) X(MerchantDataUrl) X(FileTransferUrl) X(BulkDataUrl) X(AdminUsername) X(AdminPassword) \
  X(RCMUrl) X(ReturnMgtUrl) X(BPMgtUrl) X(RIMgtUrl) X(OAuthTokenUrl) X(OAuthRefreshToken) X(OAuthScope)

class TeBaySession;

// An application's own way to a fresh access token: fills `grant` and returns true, or returns
// false with `failure` saying why (no secret in it).
using TOAuthRenewer = std::function<bool(TeBaySession& session, TOAuthGrant& grant, std::string& failure)>;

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

  // Retries (attempts.h). The delays are in milliseconds.
  static constexpr uint32_t kDefaultRetryBaseDelayMs = 500;
  static constexpr uint32_t kDefaultRetryMaxDelayMs = 30000;
  uint32_t getRetryBaseDelayMs() const;
  void setRetryBaseDelayMs(uint32_t ms);
  uint32_t getRetryMaxDelayMs() const;
  void setRetryMaxDelayMs(uint32_t ms);
  bool getRetryWriteCalls() const;
  void setRetryWriteCalls(bool repeat);
  static constexpr const char* kRetryBaseDelayKey = "RetryBaseDelay";
  static constexpr const char* kRetryMaxDelayKey = "RetryMaxDelay";
  static constexpr const char* kRetryWriteCallsKey = "RetryWriteCalls";
  // A delay as a session file holds it, in seconds ("0.5", "30", "1.25"): decimal digits, at
  // most three after the point, at most a day. False (and `ms` untouched) for anything else.
  static bool ReadDelaySeconds(std::string_view text, uint32_t& ms);
  static std::string DelaySecondsText(uint32_t ms);

  // OAuth renewal. The expiry is the access token's, from the last renewal's expires_in (or
  // set by the application after setOAuth, which forgets the expiry it had); the epoch means
  // unknown. A token known to expire within the margin is renewed before a call.
  static constexpr uint32_t kDefaultOAuthRenewMarginSec = 300;
  std::chrono::system_clock::time_point getOAuthExpiresAt() const;
  void setOAuthExpiresAt(std::chrono::system_clock::time_point at);
  uint32_t getOAuthRenewMarginSec() const;
  void setOAuthRenewMarginSec(uint32_t seconds);
  // True: SaveToINI writes no OAuthRefreshToken (and removes one the section holds).
  bool getOAuthRefreshTokenInMemory() const;
  void setOAuthRefreshTokenInMemory(bool inMemory);
  // Replaces the refresh grant by the application's own function (empty: the refresh grant).
  void SetOAuthRenewer(TOAuthRenewer renewer);
  // A renewer is set, or the token endpoint, AppID, CertID and a refresh token are.
  bool CanRenewOAuth() const;
  // Successful renewals so far.
  uint64_t OAuthRenewals() const;

  // Renews the access token now. False with `err` filled (oauth_renewal.h; entry 6 with the
  // failure of the application's renewer); the session's values stay as they were then.
  bool RenewOAuth(TORVOError& err, uint16_t timeoutSec = 60, const std::atomic<bool>* pAbort = nullptr);
  // For the call engine, before a call that sends the access token: renews it when it can and
  // the token is missing or expires within the margin.
  bool RenewOAuthIfDue(TORVOError& err, uint16_t timeoutSec, const std::atomic<bool>* pAbort);
  // After a call that sent `refused` was answered 401: renews unless the session holds another
  // token already (another call renewed it meanwhile).
  bool RenewRefusedOAuth(std::string_view refused, TORVOError& err, uint16_t timeoutSec,
                         const std::atomic<bool>* pAbort);
  // Calls on several threads that find a renewal due at the same time renew once: the others
  // wait for that one and take its outcome (an abort ends their wait at once).

  // True exactly when Token, AppID, DevID and CertID are all set after the load; the values are
  // loaded also when false. A protected value that does not decrypt leaves its property empty
  // and makes the result false.
  virtual bool LoadFromINI(TCustomIniFile& ini, std::string_view section);
  virtual bool LoadFromINI(const std::string& fileName, std::string_view section);
  // Writes SiteID, then the 24 text keys in order, then the retry and OAuth keys that hold
  // something other than their default (removing those that do not); a value holding CR, LF or NUL raises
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
  struct IniExtraKey;
  static const std::array<IniExtraKey, 3>& IniExtraKeys();
  // Renews under the rule of `needed` (checked again once no other renewal runs).
  bool RenewWhen(const std::function<bool()>& needed, TORVOError& err, uint16_t timeoutSec,
                 const std::atomic<bool>* pAbort);
  bool RenewNow(TORVOError& err, uint16_t timeoutSec, const std::atomic<bool>* pAbort);
  bool RenewalDue() const;

  mutable std::recursive_mutex FLock;
#define ORVO_SESSION_FIELD(P) std::string F##P;
  ORVO_SESSION_TEXT_PROPERTIES(ORVO_SESSION_FIELD)
#undef ORVO_SESSION_FIELD
  int32_t FSiteID = 0;
  std::string FTokenKept, FCertIDKept, FAdminPasswordKept, FOAuthRefreshTokenKept;
  std::string FLoadFailure;
  uint32_t FRetryBaseDelayMs = kDefaultRetryBaseDelayMs;
  uint32_t FRetryMaxDelayMs = kDefaultRetryMaxDelayMs;
  bool FRetryWriteCalls = false;
  std::chrono::system_clock::time_point FOAuthExpiresAt{};
  uint32_t FOAuthRenewMarginSec = kDefaultOAuthRenewMarginSec;
  bool FOAuthRefreshTokenInMemory = false;
  TOAuthRenewer FOAuthRenewer;
  uint64_t FOAuthRenewals = 0;

  // The renewal under way (at most one): its state and its end, guarded by FRenewLock (taken
  // before FLock when both are; never held while the renewal runs).
  std::mutex FRenewLock;
  std::condition_variable FRenewEnded;
  bool FRenewing = false;
  uint64_t FRenewalsEnded = 0;
  bool FLastRenewalOk = false;
  bool FLastRenewalAborted = false;
  TORVOError FLastRenewalError;
};

}  // namespace orvo
