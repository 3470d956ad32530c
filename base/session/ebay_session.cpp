/*
 * Keeps a session's settings in memory, moves them to and from an INI section, and renews the
 * OAuth access token. Loading and saving walk the same two key tables, and secrets pass through
 * UnprotectSecret and ProtectSecret on the way. Each renewal entry point hands RenewWhen a test of
 * whether a renewal is still needed; RenewWhen lets one thread at a time run RenewNow and shares
 * the outcome with the threads that waited. FLock guards the settings and FRenewLock the renewal
 * state, and neither is held while a token is being requested.
 */
#include <orvo/base/session/ebay_session.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include <orvo/base/session/credential_protect.h>
#include <orvo/base/transports/attempts.h>
#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/streams.h>

namespace orvo {

namespace {
TComponent* CreateSession(TComponent* owner) { return new TeBaySession(owner); }

// Why a file that exists cannot be opened for reading; empty when it can.
std::string UnreadableBecause(const std::string& fileName) {
  // Tries the real open instead of inspecting mode bits, so the system gives the verdict.
  // O_CLOEXEC keeps the descriptor out of a program started meanwhile by another thread.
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

// constinit has the description ready before any dynamic initializer runs, so start-up code may
// use it.
constinit const ClassInfo TeBaySession::kClassInfo{
    .name = "TeBaySession", .parent = &TComponent::kClassInfo, .create = &CreateSession, .flags = kClassComponent};

TeBaySession::TeBaySession(TComponent* owner) : TComponent(owner) {}

// Destroying is called here because the session's fields and locks still exist at this point; once
// the base destructor runs they are gone, and a call still finishing could not read them.
TeBaySession::~TeBaySession() {
  // Components using this session hear of its removal (and finish their running call) first.
  Destroying();
}

// Setting a secret must also drop its kept stored form, since SaveToINI prefers that form and
// would write the old secret over the new one. Setting OAuth resets the expiry to the epoch,
// because the old time belonged to the previous token. The field is recognised by its address, so
// one macro body serves every property.
#define ORVO_SESSION_ACCESSORS(P)                            \
  std::string TeBaySession::get##P() const {                 \
    std::lock_guard g(FLock);                                \
    return F##P;                                             \
  }                                                          \
  void TeBaySession::set##P(std::string_view v) {            \
    std::lock_guard g(FLock);                                \
    F##P.assign(v);                                          \
    if (std::string* kept = KeptFormOf(F##P)) kept->clear(); \
    if (&F##P == &FOAuth) FOAuthExpiresAt = {};              \
  }
// The same list declares the accessors and the fields in the header. A property added there exists
// in memory at once, but is loaded and saved only if it also gets a row in one of the key tables
// below.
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

// Compares addresses, not contents: the argument must be the member itself, as a copy of it would
// give null.
std::string* TeBaySession::KeptFormOf(const std::string& field) noexcept {
  if (&field == &FToken) return &FTokenKept;
  if (&field == &FCertID) return &FCertIDKept;
  if (&field == &FAdminPassword) return &FAdminPasswordKept;
  if (&field == &FOAuthRefreshToken) return &FOAuthRefreshTokenKept;
  return nullptr;
}

// SiteID, the third key, is an integer and handled apart.
struct TeBaySession::IniTextKey {
  const char* key;
  std::string TeBaySession::*field;
  std::string TeBaySession::*kept;  // set for the secrets, which are stored protected
};

// The key text is the file format and need not match the field name: ResoCaseMgtUrl fills FRCMUrl.
// Row order is the order of reading and writing, and LoadFromINI relies on it to place SiteID. A
// new row needs the array size raised here and in the header; with fewer rows than the size the
// code still compiles, but the spare entries hold null keys.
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

// The keys written only when they hold something: what renewing an OAuth token needs.
struct TeBaySession::IniExtraKey {
  const char* key;
  std::string TeBaySession::*field;
  std::string TeBaySession::*kept;
};

// Kept apart from the main table because SaveToINI treats an empty value differently: there the
// key is written empty, here it is removed.
const std::array<TeBaySession::IniExtraKey, 3>& TeBaySession::IniExtraKeys() {
  static const std::array<IniExtraKey, 3> keys{{
      {"OAuthTokenUrl", &TeBaySession::FOAuthTokenUrl, nullptr},
      {"OAuthRefreshToken", &TeBaySession::FOAuthRefreshToken, &TeBaySession::FOAuthRefreshTokenKept},
      {"OAuthScope", &TeBaySession::FOAuthScope, nullptr},
  }};
  return keys;
}

namespace {

// One day, 86,400,000 ms, which fits a uint32_t. It bounds both the text read from a file and the
// values given to the setters.
constexpr uint32_t kMaxRetryDelayMs = 24 * 3600 * 1000;

// A missing, malformed or too long delay gives `def` and does not make the load fail. Trim comes
// first because ReadDelaySeconds refuses blanks.
uint32_t ReadDelay(TCustomIniFile& ini, std::string_view section, const char* key, uint32_t def) {
  uint32_t ms = def;
  return TeBaySession::ReadDelaySeconds(Trim(ini.ReadString(section, key, "")), ms) ? ms : def;
}

}  // namespace

// Works in whole milliseconds, so no floating-point rounding enters. "1.25" splits into "1" and
// "25" and becomes 1 * 1000 + 250 = 1250. `ms` is assigned only after every check has passed.
bool TeBaySession::ReadDelaySeconds(std::string_view text, uint32_t& ms) {
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // ".5" is accepted, while "", "." and "5." are not. Five whole digits are enough for 86400, the
  // seconds of a day, and the length limits keep the sums below far from overflow.
  if ((whole.empty() && fraction.empty()) || whole.size() > 5 || fraction.size() > 3 ||
      (point != std::string_view::npos && fraction.empty()))
    return false;
  uint64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  uint64_t thousandths = 0;
  // Missing places count as zeros, so "5" is read as 500 thousandths and "05" as 50. A second
  // point, as in "1.2.3", ends up in the fraction and fails the digit test.
  for (size_t i = 0; i < 3; ++i) {
    char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    thousandths = thousandths * 10 + static_cast<uint64_t>(c - '0');
  }
  value = value * 1000 + thousandths;
  // The digit limit alone would let 99999 through. "86400" passes here and "86400.001" does not.
  if (value > kMaxRetryDelayMs) return false;
  ms = static_cast<uint32_t>(value);
  return true;
}

std::string TeBaySession::DelaySecondsText(uint32_t ms) {
  std::string text = std::to_string(ms / 1000);
  if (uint32_t rest = ms % 1000) {
    // Adding 1000 keeps the leading zeros: for 50 ms, "1050" loses its first digit, giving "050",
    // then its last zero, and the text is "0.05". `rest` is not zero, so the trimming loop stops
    // at a digit.
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

bool TeBaySession::LoadFromINI(TCustomIniFile& ini, std::string_view section) {
  std::lock_guard g(FLock);
  std::string secretFailure;
  // An absent key reads as "", so a load replaces every stored property and leaves nothing of an
  // earlier session behind. For secrets the earlier kept form goes too, before the new value is
  // tried.
  auto load = [&](const char* key, std::string TeBaySession::*field, std::string TeBaySession::*keptField) {
    std::string value = ini.ReadString(section, key, "");
    if (keptField) {
      std::string clear, why;
      std::string& kept = this->*keptField;
      kept.clear();
      if (!UnprotectSecret(value, clear, &why)) {
        // Only the first failing secret is reported, but the loop goes on, so the others are still
        // loaded. `clear` is empty after a failure, which is why the property ends up empty.
        if (secretFailure.empty()) secretFailure = std::string(key) + " " + why;
        kept = std::move(value);  // written back unchanged by the next save
      }
      value = std::move(clear);
    }
    this->*field = std::move(value);
  };
  const auto& keys = IniTextKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    // Index 2 is AppID, so SiteID is read after GlobalID. Moving rows of the table moves this read
    // as well.
    if (i == 2) FSiteID = ini.ReadInteger(section, "SiteID", 0);  // SiteID is the third key read
    load(keys[i].key, keys[i].field, keys[i].kept);
  }
  for (const IniExtraKey& k : IniExtraKeys()) load(k.key, k.field, k.kept);
  FRetryBaseDelayMs = ReadDelay(ini, section, kRetryBaseDelayKey, kDefaultRetryBaseDelayMs);
  FRetryMaxDelayMs = ReadDelay(ini, section, kRetryMaxDelayKey, kDefaultRetryMaxDelayMs);
  FRetryWriteCalls = ini.ReadInteger(section, kRetryWriteCallsKey, 0) != 0;
  // Must come last, as it examines the fields that were just filled.
  FLoadFailure = LoadFailure(ini, section, secretFailure);
  return FLoadFailure.empty();
}

// The first reason why a load is not complete: no section, a secret that did not decrypt, then
// a required value that is missing or empty.
std::string TeBaySession::LoadFailure(TCustomIniFile& ini, std::string_view section,
                                      const std::string& secretFailure) const {
  // The order matters: a missing section would also show as a missing Token, and a secret that did
  // not decrypt leaves an empty field that would be reported as "is empty".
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
  // The INI object is filled before the file is checked, so the properties are replaced in every
  // case. The checks afterwards put the file's own problem in place of the less helpful "no
  // section" reason.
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
  // Gives the text to store for one field: plain fields as they are, secrets protected. A kept
  // form wins over the field, which is empty after the failed decryption; protecting that empty
  // value would erase a secret another user can still read.
  auto stored = [this](std::string TeBaySession::*field, std::string TeBaySession::*kept) {
    if (!kept) return this->*field;
    if (!(this->*kept).empty()) return this->*kept;  // a secret this key cannot read stays as stored
    return ProtectSecret(this->*field);
  };
  // ProtectSecret can raise, so every stored form is worked out before the first write to `ini`.
  std::vector<std::pair<const char*, std::string>> values;
  values.reserve(IniTextKeys().size());
  for (const IniTextKey& k : IniTextKeys()) values.emplace_back(k.key, stored(k.field, k.kept));
  // The optional keys: an empty value is a key to remove.
  std::vector<std::pair<const char*, std::string>> extras;
  for (const IniExtraKey& k : IniExtraKeys()) {
    // With the in-memory setting the refresh token is not even protected; the empty text makes the
    // loop at the end remove a key saved earlier.
    const bool inMemory = k.field == &TeBaySession::FOAuthRefreshToken && FOAuthRefreshTokenInMemory;
    extras.emplace_back(k.key, inMemory ? std::string() : stored(k.field, k.kept));
  }
  // A delay equal to its default becomes empty text, so its key is removed: 500 ms for the base
  // delay is not written, 750 ms is written as "0.75".
  auto delay = [](uint32_t ms, uint32_t def) { return ms == def ? std::string() : DelaySecondsText(ms); };
  extras.emplace_back(kRetryBaseDelayKey, delay(FRetryBaseDelayMs, kDefaultRetryBaseDelayMs));
  extras.emplace_back(kRetryMaxDelayKey, delay(FRetryMaxDelayMs, kDefaultRetryMaxDelayMs));
  extras.emplace_back(kRetryWriteCallsKey, FRetryWriteCalls ? "1" : "");
  // Check everything first, so that a refused value never leaves half a section behind.
  TCustomIniFile::CheckSection(section);
  for (const auto& [key, value] : values) TCustomIniFile::CheckValue(value);
  for (const auto& [key, value] : extras) TCustomIniFile::CheckValue(value);
  ini.WriteInteger(section, "SiteID", FSiteID);
  for (const auto& [key, value] : values) ini.WriteString(section, key, value);
  for (const auto& [key, value] : extras) {
    if (!value.empty())
      ini.WriteString(section, key, value);
    else if (ini.ValueExists(section, key))
      ini.DeleteKey(section, key);
  }
}

void TeBaySession::SaveToINI(const std::string& fileName, std::string_view section) {
  // The existing file is read first, so its other sections and keys survive the rewrite. If the
  // save below raises, UpdateFile is not reached.
  TMemIniFile ini(fileName);
  SaveToINI(static_cast<TCustomIniFile&>(ini), section);
  ini.UpdateFile();
}

// ---- retries -------------------------------------------------------------------------------

uint32_t TeBaySession::getRetryBaseDelayMs() const {
  std::lock_guard g(FLock);
  return FRetryBaseDelayMs;
}

void TeBaySession::setRetryBaseDelayMs(uint32_t ms) {
  std::lock_guard g(FLock);
  // Longer delays are cut to a day, not refused. Without the cut, SaveToINI could write a delay
  // that ReadDelaySeconds rejects, and the next load would fall back to the default.
  FRetryBaseDelayMs = std::min(ms, kMaxRetryDelayMs);
}

uint32_t TeBaySession::getRetryMaxDelayMs() const {
  std::lock_guard g(FLock);
  return FRetryMaxDelayMs;
}

void TeBaySession::setRetryMaxDelayMs(uint32_t ms) {
  std::lock_guard g(FLock);
  FRetryMaxDelayMs = std::min(ms, kMaxRetryDelayMs);
}

bool TeBaySession::getRetryWriteCalls() const {
  std::lock_guard g(FLock);
  return FRetryWriteCalls;
}

void TeBaySession::setRetryWriteCalls(bool repeat) {
  std::lock_guard g(FLock);
  FRetryWriteCalls = repeat;
}

// ---- OAuth renewal -------------------------------------------------------------------------

std::chrono::system_clock::time_point TeBaySession::getOAuthExpiresAt() const {
  std::lock_guard g(FLock);
  return FOAuthExpiresAt;
}

void TeBaySession::setOAuthExpiresAt(std::chrono::system_clock::time_point at) {
  std::lock_guard g(FLock);
  FOAuthExpiresAt = at;
}

uint32_t TeBaySession::getOAuthRenewMarginSec() const {
  std::lock_guard g(FLock);
  return FOAuthRenewMarginSec;
}

void TeBaySession::setOAuthRenewMarginSec(uint32_t seconds) {
  std::lock_guard g(FLock);
  FOAuthRenewMarginSec = seconds;
}

bool TeBaySession::getOAuthRefreshTokenInMemory() const {
  std::lock_guard g(FLock);
  return FOAuthRefreshTokenInMemory;
}

void TeBaySession::setOAuthRefreshTokenInMemory(bool inMemory) {
  std::lock_guard g(FLock);
  FOAuthRefreshTokenInMemory = inMemory;
}

void TeBaySession::SetOAuthRenewer(TOAuthRenewer renewer) {
  std::lock_guard g(FLock);
  FOAuthRenewer = std::move(renewer);
}

bool TeBaySession::CanRenewOAuth() const {
  std::lock_guard g(FLock);
  // With a renewer set, the endpoint, keys and refresh token are not looked at, as RenewNow does
  // not use them then. The scope is optional either way.
  if (FOAuthRenewer) return true;
  return !FOAuthTokenUrl.empty() && !FOAuthRefreshToken.empty() && !FAppID.empty() && !FCertID.empty();
}

uint64_t TeBaySession::OAuthRenewals() const {
  std::lock_guard g(FLock);
  return FOAuthRenewals;
}

// A missing token is due whatever its expiry says. An unknown expiry is not due, so such a token
// is renewed only on request or after a refusal. With the margin at 300 s, a token with 200 s left
// is due and one with 400 s left is not.
bool TeBaySession::RenewalDue() const {
  std::lock_guard g(FLock);
  if (FOAuth.empty()) return true;
  if (FOAuthExpiresAt == std::chrono::system_clock::time_point{}) return false;
  return std::chrono::system_clock::now() + std::chrono::seconds(FOAuthRenewMarginSec) >= FOAuthExpiresAt;
}

bool TeBaySession::RenewOAuth(TORVOError& err, uint16_t timeoutSec, const std::atomic<bool>* pAbort) {
  return RenewWhen([] { return true; }, err, timeoutSec, pAbort);
}

bool TeBaySession::RenewOAuthIfDue(TORVOError& err, uint16_t timeoutSec, const std::atomic<bool>* pAbort) {
  // Returns true also when nothing can be renewed, so the call goes ahead with the token it has.
  // This first look avoids FRenewLock; RenewWhen repeats the test, since another thread may have
  // renewed in between.
  if (!CanRenewOAuth() || !RenewalDue()) return true;
  return RenewWhen([this] { return RenewalDue(); }, err, timeoutSec, pAbort);
}

bool TeBaySession::RenewRefusedOAuth(std::string_view refused, TORVOError& err, uint16_t timeoutSec,
                                     const std::atomic<bool>* pAbort) {
  // The copy keeps the comparison independent of the caller's buffer, even after a long wait. If
  // the session's token differs by then, RenewWhen returns true without a request.
  std::string token(refused);
  return RenewWhen([this, token] { return getOAuth() == token; }, err, timeoutSec, pAbort);
}

// Runs at most one renewal at a time. A thread that finds one running waits and takes over its
// outcome; otherwise it tests `needed`, marks the renewal as running and does it unlocked.
// `needed` is called with FRenewLock held, so it may take FLock but must not start a renewal.
bool TeBaySession::RenewWhen(const std::function<bool()>& needed, TORVOError& err, uint16_t timeoutSec,
                             const std::atomic<bool>* pAbort) {
  // An abort wakes a wait for another thread's renewal (the watch is made before the lock is
  // taken and goes after it is released: its wake-up takes the lock).
  TAbortWatch watch(pAbort, [this] {
    // Taking the lock keeps the wake-up from falling between a waiter's look at the abort flag and
    // its going to sleep, where it would be lost.
    std::lock_guard g(FRenewLock);
    FRenewEnded.notify_all();
  });
  std::unique_lock lock(FRenewLock);
  while (FRenewing) {
    // The count tells whether a renewal has ended since this call began to wait. FRenewing alone
    // cannot, because another waiter may already have started the next one.
    const uint64_t seen = FRenewalsEnded;
    FRenewEnded.wait(lock, [&] { return !FRenewing || AbortIsSet(pAbort); });
    // This ends only the caller's own wait; the renewal it was waiting for goes on.
    if (AbortIsSet(pAbort)) return false;
    if (FRenewalsEnded != seen && !FLastRenewalAborted) {
      // The renewal this call waited for is its renewal too.
      if (!FLastRenewalOk) err = FLastRenewalError;
      return FLastRenewalOk;
    }
    // That one was ended by its own call's abort, which is not this call's outcome: look again.
  }
  if (!needed()) return true;
  FRenewing = true;
  // The request can take as long as its time-out. Unlocked, other threads can join the wait, and
  // their aborts can wake them.
  lock.unlock();
  TORVOError outcome;
  bool ok = false;
  // An exception becomes an ordinary failure, so the lines below still clear FRenewing and wake
  // the waiters, who would otherwise wait on.
  try {
    ok = RenewNow(outcome, timeoutSec, pAbort);
  } catch (const std::exception& e) {
    setORVOError(outcome, 6, std::string("OAuth token renewal: ") + e.what());
  }
  lock.lock();
  FRenewing = false;
  // Counts failed renewals too, unlike FOAuthRenewals, because waiters need to see that one has
  // ended.
  ++FRenewalsEnded;
  FLastRenewalOk = ok;
  // A renewal that succeeded in spite of a late abort counts as a success and is shared. Only a
  // failure under abort sends the waiters round the loop to try for themselves.
  FLastRenewalAborted = !ok && AbortIsSet(pAbort);
  FLastRenewalError = outcome;
  FRenewEnded.notify_all();
  if (!ok) err = outcome;
  return ok;
}

bool TeBaySession::RenewNow(TORVOError& err, uint16_t timeoutSec, const std::atomic<bool>* pAbort) {
  TOAuthRenewer renewer;
  TOAuthRenewalRequest request;
  {
    // Copies everything the request needs in one hold of FLock, so the values belong together and
    // other threads can use the session during the request.
    std::lock_guard g(FLock);
    renewer = FOAuthRenewer;
    request = {FOAuthTokenUrl, FAppID, FCertID, FOAuthRefreshToken, FOAuthScope};
  }
  TOAuthGrant grant;
  // The application's function runs with no lock held and may read and set properties. It must not
  // ask this session for a renewal, which would wait for the very one it is running in. Returning
  // true with an empty token counts as a failure.
  if (renewer) {
    std::string failure;
    if (!renewer(*this, grant, failure) || grant.accessToken.empty()) {
      setORVOError(err, 6, "OAuth token renewal: " + (failure.empty() ? std::string("no token was given") : failure));
      return false;
    }
  } else {
    if (request.tokenUrl.empty() || request.refreshToken.empty() || request.clientId.empty() ||
        request.clientSecret.empty()) {
      setORVOError(err, 9, "the OAuth token cannot be renewed: OAuthTokenUrl, OAuthRefreshToken, AppID and CertID are needed");
      return false;
    }
    if (!RequestOAuthGrant(request, grant, err, timeoutSec, pAbort)) return false;
  }
  // Token, expiry and refresh token change in one hold of the lock, so a save on another thread
  // cannot store a half-updated set.
  std::lock_guard g(FLock);
  FOAuth = grant.accessToken;
  constexpr int64_t kLongest = int64_t{10} * 365 * 24 * 3600;  // beyond it a lifetime means nothing
  // The cap keeps a huge lifetime from overflowing the addition to the clock. A lifetime of 7200 s
  // with a margin of 300 s makes the token due after 6900 s; zero or less leaves the expiry
  // unknown.
  FOAuthExpiresAt = grant.expiresInSec > 0
                        ? std::chrono::system_clock::now() + std::chrono::seconds(std::min(grant.expiresInSec, kLongest))
                        : std::chrono::system_clock::time_point{};
  // An empty refresh token in the grant means the present one stays in use. When a new one
  // arrives, its kept form must go, or SaveToINI would write that old text instead.
  if (!grant.refreshToken.empty()) {
    FOAuthRefreshToken = grant.refreshToken;
    FOAuthRefreshTokenKept.clear();
  }
  ++FOAuthRenewals;
  return true;
}

}  // namespace orvo
