/*
 * Turns the session options of the command line, the INI file and the --set values into a filled
 * TeBaySession, and examines such a file for the session check command. ApplySession loads the
 * section, lays the --set values over it, looks for required keys still empty, and last sets
 * transport, timeout and retries on the component's HTTP object. That order matters: a --set value
 * overrides the file and also makes up for a stored secret that does not decrypt.
 * KeepRenewedRefreshToken writes a replaced OAuth refresh token back to the file. SessionArguments
 * goes the other way and spells the options as shell words, secrets masked.
 */
#include "tools/cli/session.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include <orvo/base/session/credential_protect.h>
#include <orvo/platform/http/error.h>
#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/inifile.h>
#include "tools/cli/capture.h"
#include "tools/cli/command.h"
#include "tools/cli/services.h"

namespace orvo::cli {

namespace fs = std::filesystem;

// The first variable that is set and not empty decides. With HOME=/home/u alone the result is
// /home/u/.config/orvo/sessions.ini; with none of them it is a file in the working directory.
// Whether the file exists is left to the callers.
std::string DefaultSessionFile() {
  if (const char* s = std::getenv("ORVO_SESSION"); s && *s) return s;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/orvo/sessions.ini";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/orvo/sessions.ini";
  return "sessions.ini";
}

// CLI11 keeps references to the fields of s and fills them while parsing, so s must outlive the
// parse. Ranges and transport names are checked later, in ApplySession.
void AddSessionOptions(CLI::App* cmd, SessionOptions& s) {
  cmd->add_option("--session", s.file, "session file (default $ORVO_SESSION, then $XDG_CONFIG_HOME/orvo/sessions.ini)");
  cmd->add_option("--section", s.section, "section of the session file")->capture_default_str();
  // One value per --set, so that the request's pairs after it stay pairs.
  cmd->add_option("--set", s.sets, "a one-off session value, KEY=VALUE (repeatable); with every key a call needs, no "
                                   "session file is needed")
      ->allow_extra_args(false);
  cmd->add_option("--transport", s.transport, "wininet, winhttp, winhttpcom or urlmon (or a transport class)");
  cmd->add_option("--timeout", s.timeout, "seconds a request may take");
  cmd->add_option("--retries", s.retries, "the number of attempts of a request, the first one included (default 3)");
  cmd->add_flag("--loopback", s.loopback, "answer from the in-process loopback service instead");
}

namespace {

using Setter = std::function<void(TeBaySession&, const std::string&)>;

// The keys --set takes: every INI key and every property name, without regard to case.
const std::map<std::string, Setter>& SessionSetters() {
  static const std::map<std::string, Setter> setters = [] {
    std::map<std::string, Setter> m;
#define ORVO_SETTER(P) m[LowerAscii(#P)] = [](TeBaySession& s, const std::string& v) { s.set##P(v); };
    // Has to come before the aliases: an alias copies the setter found at that moment, and
    // operator[] on a key not there yet would give an empty std::function, which throws when
    // called.
    ORVO_SESSION_TEXT_PROPERTIES(ORVO_SETTER)
#undef ORVO_SETTER
    m["resocasemgturl"] = m["rcmurl"];
    m["relateditemsmgturl"] = m["rimgturl"];
    m["bpurl"] = m["bpmgturl"];
    m["siteid"] = [](TeBaySession& s, const std::string& v) {
      int32_t id;
      if (!TryStrToInt(v, id)) throw Misuse{"--set SiteID=" + v + ": not a number"};
      s.setSiteID(id);
    };
    // The retry keys, read as a session file holds them.
    auto delay = [](const char* key, void (TeBaySession::*set)(uint32_t)) {
      // key and set are captured by value because the setter outlives this call. The value is
      // given in seconds and kept in milliseconds, so 0.5 becomes 500.
      return [key, set](TeBaySession& s, const std::string& v) {
        uint32_t ms = 0;
        if (!TeBaySession::ReadDelaySeconds(Trim(v), ms))
          throw Misuse{std::string("--set ") + key + "=" + v + ": seconds, as 0.5 or 30 (at most a day)"};
        (s.*set)(ms);
      };
    };
    m[LowerAscii(TeBaySession::kRetryBaseDelayKey)] =
        delay(TeBaySession::kRetryBaseDelayKey, &TeBaySession::setRetryBaseDelayMs);
    m[LowerAscii(TeBaySession::kRetryMaxDelayKey)] =
        delay(TeBaySession::kRetryMaxDelayKey, &TeBaySession::setRetryMaxDelayMs);
    m[LowerAscii(TeBaySession::kRetryWriteCallsKey)] = [](TeBaySession& s, const std::string& v) {
      const std::string t = Trim(v);
      if (t != "0" && t != "1") throw Misuse{std::string("--set ") + TeBaySession::kRetryWriteCallsKey + "=" + v + ": 0 or 1"};
      s.setRetryWriteCalls(t == "1");
    };
    return m;
  }();
  return setters;
}

// A name that is not one of the four passes through unchanged, so a transport class can be given
// by its own name; SetLayerClassName decides whether it is accepted.
std::string TransportClass(const std::string& name) {
  static const std::map<std::string, std::string> shortNames = {{"wininet", "TeBayWinInetHTTPLayer"},
                                                                {"winhttp", "TeBayWinHttpHTTPLayer"},
                                                                {"winhttpcom", "TeBayWinHttpComHTTPLayer"},
                                                                {"urlmon", "TeBayUrlMonHTTPLayer"}};
  auto it = shortNames.find(LowerAscii(name));
  return it != shortNames.end() ? it->second : name;
}

// The keys the services need that the session leaves empty, as the session file names them.
std::vector<std::string> MissingKeys(const TeBaySession& session, const std::vector<const TeBayXmlServiceRules*>& services) {
  std::vector<std::string> missing;
  // Keys stand in the order the services first ask for them, each once: two services that need
  // AppID list it a single time. A protected value that did not decrypt is listed too, as the
  // session leaves it empty.
  for (const TeBayXmlServiceRules* rules : services)
    for (int i = 0; i < rules->requiredCount; ++i) {
      const TeBayRequiredSessionValue& r = rules->required[i];
      std::string key = IniKeyOf(r.name);
      if ((session.*r.get)().empty() && std::find(missing.begin(), missing.end(), key) == missing.end())
        missing.push_back(key);
    }
  return missing;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text;
}

// The key file and whether it may be used: only its owner may read or write it.
struct KeyFileState {
  std::string path;
  bool exists = false;
  // Permission bits only. It stays 0 when exists is false, and Safe() is then true, so callers
  // test exists first.
  unsigned mode = 0;
  // 077 covers the bits of group and others: 0644 & 077 is 044 and fails, 0600 gives 0 and passes.
  // The owner's bits do not count.
  bool Safe() const { return (mode & 077) == 0; }
  // As `session check` shows it: "PATH, mode 0644, NOT safe: ... (chmod 600 PATH)".
  std::string Text() const {
    char m[8];
    std::snprintf(m, sizeof m, "%04o", mode);
    return path + ", mode " + m + ", " +
           (Safe() ? std::string("safe") : "NOT safe: group or others may use it (chmod 600 " + path + ")");
  }
};

KeyFileState KeyFile() {
  KeyFileState k;
  k.path = CredentialKeyFile();
  struct stat st {};
  // stat follows a symbolic link, so the mode is that of the file it leads to. If stat fails for
  // whatever reason, exists stays false.
  if (::stat(k.path.c_str(), &st) == 0) {
    k.exists = true;
    k.mode = st.st_mode & 0777;
  }
  return k;
}

// The protected values of the section that did not decrypt and that the services need (--set
// not giving them either): the first one's cause.
void RefuseUnusableSecrets(const std::string& file, const std::string& section, const TeBaySession& session,
                           const std::vector<const TeBayXmlServiceRules*>& services) {
  const std::vector<std::string> missing = MissingKeys(session, services);
  // An empty getter looks the same for a value that is absent and one that did not decrypt, so the
  // stored text is read from the file itself.
  TIniFile ini(file);
  for (const char* key : {"Token", "CertID", "AdminPassword"}) {
    if (std::find(missing.begin(), missing.end(), key) == missing.end()) continue;
    std::string stored = ini.ReadString(section, key, ""), clear, why;
    // Passes over values that are absent, in clear text or that decrypt; a key that is simply
    // missing is left for the service to report.
    if (!IsProtectedSecret(stored) || UnprotectSecret(stored, clear, &why)) continue;
    const std::string what = std::string(key) + " of [" + section + "] in " + file;
    KeyFileState k = KeyFile();
    if (k.exists && !k.Safe()) throw Misuse{what + " cannot be used: key file " + k.Text()};
    throw Misuse{what + " " + why};
  }
}

}  // namespace

// Applied in order, so a bad entry throws with those before it already set.
void ApplySets(const std::vector<std::string>& sets, TeBaySession& session) {
  for (const std::string& kv : sets) {
    // Only the first = separates, so a value may hold more of them: Token=ab== gives the key Token
    // and the value ab==. Token= sets an empty value.
    size_t eq = kv.find('=');
    // What was given is not shown: it may be a secret whose key was left out.
    if (eq == std::string::npos || eq == 0) throw Misuse{"--set: give KEY=VALUE, as --set Token=VALUE"};
    std::string key = kv.substr(0, eq);
    auto it = SessionSetters().find(LowerAscii(key));
    if (it == SessionSetters().end())
      throw Misuse{"--set " + key + ": no such session key (the keys of a session file, as TradingUrl)"};
    it->second(session, kv.substr(eq + 1));
  }
}

void ApplySession(const SessionOptions& o, TeBay& component, const std::vector<const TeBayXmlServiceRules*>& services) {
  TeBaySession& session = *component.Session();
  // With the loopback service no session file is read and no key is required here; --set values
  // still apply.
  if (!o.loopback) {
    const std::string file = o.file.empty() ? DefaultSessionFile() : o.file;
    std::error_code ec;
    if (fs::exists(file, ec)) {
      if (!fs::is_regular_file(file, ec)) throw Misuse{"session file " + file + " is not a file"};
      if (!session.LoadFromINI(file, o.section)) {
        std::string why = session.LoadFailureReason();
        if (why.starts_with("no section")) throw Misuse{"session file " + file + " has " + why};
        // "the file " is 9 characters; without them the reason can follow the words "session
        // file".
        if (why.starts_with("the file ")) throw Misuse{"session file " + why.substr(9)};
        // A section without every key still serves the services that need fewer; what a call
        // lacks, its service says.
      }
      ApplySets(o.sets, session);
      RefuseUnusableSecrets(file, o.section, session, services);
    } else {
      ApplySets(o.sets, session);
      // Without a file the --set values have to supply every required key. A file named with
      // --session must exist even when they do.
      std::vector<std::string> missing = MissingKeys(session, services);
      // The keys given one by one stand for a file that was not named.
      if (!o.file.empty() || !missing.empty())
        throw Misuse{"no session file " + file + ": give --session FILE, set ORVO_SESSION, give " +
                     (o.sets.empty() ? "every key the call needs" : "the keys the call lacks") + " with --set (" +
                     Listed(missing) + "), or try the loopback service with --loopback"};
    }
  } else {
    ApplySets(o.sets, session);
  }
  TeBayHTTP& http = *component.HTTP();
  if (!o.transport.empty()) {
    try {
      http.SetLayerClassName(TransportClass(o.transport));
    } catch (const Exception&) {
      throw Misuse{"--transport " + o.transport + ": no such transport (wininet, winhttp, winhttpcom, urlmon)"};
    }
  }
  if (o.timeout) {
    // Tested before the cast, as uint16_t would turn 70000 into 4464.
    if (*o.timeout < 1 || *o.timeout > 65535) throw Misuse{"--timeout: seconds from 1 to 65535"};
    http.SetTimeOut(static_cast<uint16_t>(*o.timeout));
  }
  if (o.retries) {
    // 0 is let through; -1 is stopped here, as the cast would make it 65535.
    if (*o.retries < 0 || *o.retries > 100) throw Misuse{"--retries: attempts from 1 to 100 (0 counts as 1)"};
    http.SetRetries(static_cast<uint16_t>(*o.retries));
  }
}

namespace {

constexpr const char* kRefreshTokenKey = "OAuthRefreshToken";

// Writes `refreshToken` protected as the section's refresh token, unless the file holds it
// already; a failure is said on stderr.
void WriteRefreshToken(const std::string& file, const std::string& section, const std::string& refreshToken) {
  // No exception leaves this function: a failure is printed, and the caller's result does not
  // depend on it.
  try {
    TMemIniFile ini(file);
    // Stops before UpdateFile, which writes the file from memory: after a failed read that memory
    // would lack the other sections and keys.
    if (ini.ReadError() != 0) throw Exception(std::string("it cannot be read: ") + std::strerror(ini.ReadError()));
    std::string clear;
    // The stored form is protected, so it is decrypted to be compared. An unchanged token leaves
    // the file untouched.
    if (UnprotectSecret(ini.ReadString(section, kRefreshTokenKey, ""), clear) && clear == refreshToken) return;
    ini.WriteString(section, kRefreshTokenKey, ProtectSecret(refreshToken));
    ini.UpdateFile();
  } catch (const std::exception& e) {
    std::fprintf(stderr,
                 "orvo: the token endpoint replaced the refresh token, and the new one could not be written to "
                 "[%s] of %s (%s): the next run needs it\n",
                 section.c_str(), file.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "orvo: the new refresh token could not be written to [%s] of %s: the next run needs it\n",
                 section.c_str(), file.c_str());
  }
}

}  // namespace

void KeepRenewedRefreshToken(const SessionOptions& o, const TeBaySession& session) {
  if (o.loopback || session.OAuthRenewals() == 0 || session.getOAuthRefreshTokenInMemory()) return;
  // A refresh token given with --set did not come from the file, so its successor must not replace
  // the one stored there.
  for (const std::string& kv : o.sets)
    if (SameTextAscii(std::string_view(kv).substr(0, kv.find('=')), kRefreshTokenKey)) return;
  const std::string refreshToken = session.getOAuthRefreshToken();
  const std::string file = o.file.empty() ? DefaultSessionFile() : o.file;
  std::error_code ec;
  // No file is created: a session made of --set values alone has none to write to.
  if (refreshToken.empty() || !fs::is_regular_file(file, ec)) return;
  WriteRefreshToken(file, o.section, refreshToken);
}

// Whole names are compared, so OAuthTokenUrl is not taken for OAuth. SessionArguments prints the
// value of a key that is not listed here, so a new secret key has to be added.
bool IsSecretKey(std::string_view key) {
  for (const char* secret : {"Token", "OAuth", "CertID", "AdminPassword", "DevID", "AppID", kRefreshTokenKey})
    if (SameTextAscii(key, secret)) return true;
  return false;
}

// Words made of the listed characters stay as they are. Others, the empty word too, go into single
// quotes, where a shell expands nothing.
std::string ShellWord(std::string_view word) {
  const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                              "0123456789_./:=@%+,-") == std::string_view::npos;
  if (plain) return std::string(word);
  std::string quoted = "'";
  // A single quote cannot stand within single quotes, so the quoting is closed, an escaped quote
  // added and the quoting reopened: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Each option brings its own leading space, so the result can directly follow a command. masked
// may be null; otherwise it is set whether or not a secret was found.
std::string SessionArguments(const SessionOptions& o, bool* masked) {
  std::string words;
  auto add = [&](std::string_view option, std::string_view value) {
    words += " " + std::string(option) + " " + ShellWord(value);
  };
  if (masked) *masked = false;
  if (!o.file.empty()) add("--session", o.file);
  if (o.section != kDefaultSection) add("--section", o.section);
  for (const std::string& kv : o.sets) {
    std::string key = kv.substr(0, kv.find('='));
    if (IsSecretKey(key)) {
      add("--set", key + "=****");
      if (masked) *masked = true;
    } else {
      add("--set", kv);
    }
  }
  if (!o.transport.empty()) add("--transport", o.transport);
  if (o.timeout) add("--timeout", std::to_string(*o.timeout));
  if (o.retries) add("--retries", std::to_string(*o.retries));
  return words;
}

namespace {

// "2025-05-01 14:03:12 UTC (in 1 h 59 min)".
std::string ExpiryText(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
  // Whole seconds, cut toward zero, so less than a second left already reads "gone by".
  const long long left = std::chrono::duration_cast<std::chrono::seconds>(at - std::chrono::system_clock::now()).count();
  // Minutes and hours are cut, not rounded: 119 s gives "in 1 min", and 7140 s gives 7140 / 3600 =
  // 1 h and 3540 / 60 = 59 min.
  std::string in;
  if (left <= 0)
    in = "gone by";
  else if (left < 60)
    in = "in " + std::to_string(left) + " s";
  else if (left < 3600)
    in = "in " + std::to_string(left / 60) + " min";
  else
    in = "in " + std::to_string(left / 3600) + " h " + std::to_string(left % 3600 / 60) + " min";
  return std::string(when) + " (" + in + ")";
}

// Whether the section holds what renewing the OAuth token needs and, with `renew`, a renewal
// now that says when the new token expires. The count of problems it found.
int CheckRenewal(TeBaySession& session, const std::string& file, const std::string& section, bool renew) {
  std::printf("\n");
  // Either value shows that renewal is meant to be set up. With neither, its absence is a problem
  // only when --renew asks for it.
  const bool wanted = !session.getOAuthTokenUrl().empty() || !session.getOAuthRefreshToken().empty();
  std::vector<std::string> lacking;
  for (const auto& [key, value] : {std::pair<const char*, std::string>{"OAuthTokenUrl", session.getOAuthTokenUrl()},
                                   {kRefreshTokenKey, session.getOAuthRefreshToken()},
                                   {"AppID", session.getAppID()},
                                   {"CertID", session.getCertID()}})
    if (value.empty()) lacking.push_back(key);
  if (!wanted) {
    std::printf("  %-14s not set up (no OAuthTokenUrl and OAuthRefreshToken)\n", "OAuth renewal");
    if (renew) {
      std::printf("  %-14s nothing to renew with\n", "access token");
      return 1;
    }
    return 0;
  }
  if (!lacking.empty()) {
    std::printf("  %-14s cannot renew: %s %s empty or cannot be read\n", "OAuth renewal", Listed(lacking).c_str(),
                lacking.size() == 1 ? "is" : "are");
    return 1;
  }
  std::printf("  %-14s can renew at %s\n", "OAuth renewal", http::AddressForMessages(session.getOAuthTokenUrl()).c_str());
  if (!renew) {
    std::printf("  %-14s none held (an access token is never stored; Trading and Shopping calls renew it first, "
                "orvo session check --renew does now)\n",
                "access token");
    return 0;
  }
  TORVOError err;
  if (!session.RenewOAuth(err)) {
    // The error text may repeat values of the session, so it goes through Masked before it is
    // printed.
    std::printf("  %-14s renewal failed: %s (code %s)\n", "access token", Masked(err.EStr, session).c_str(),
                Masked(err.ECode, session).c_str());
    return 1;
  }
  const auto expires = session.getOAuthExpiresAt();
  std::printf("  %-14s renewed: %s\n", "access token",
              expires == std::chrono::system_clock::time_point{} ? "its expiry was not given"
                                                                  : ("expires " + ExpiryText(expires)).c_str());
  // A renewal may have replaced the refresh token, so it is written back to the same file and
  // section this check has read.
  SessionOptions keep;
  keep.file = file;
  keep.section = section;
  KeepRenewedRefreshToken(keep, session);
  return 0;
}

// The file must exist here, unlike in ApplySession, since it is what is examined. Problems are
// printed and counted on the way, so one run shows them all; Misuse is kept for a file or section
// that cannot be examined.
int SessionCheck(const std::string& fileArg, const std::string& section, bool renew) {
  std::string file = fileArg.empty() ? DefaultSessionFile() : fileArg;
  std::error_code ec;
  if (!fs::exists(file, ec)) throw Misuse{"no session file " + file};
  if (!fs::is_regular_file(file, ec)) throw Misuse{"session file " + file + " is not a file"};
  TeBaySession session(nullptr);
  // A load that fails for other reasons, such as missing keys, goes on, because naming those keys
  // is the purpose of the check.
  if (!session.LoadFromINI(file, section) && session.LoadFailureReason().starts_with("the file "))
    throw Misuse{"session file " + session.LoadFailureReason().substr(9)};
  // Read again as stored text: the session does not show whether a value was protected in the
  // file.
  TIniFile ini(file);
  if (!ini.SectionExists(section)) throw Misuse{"session file " + file + " has no section [" + section + "]"};
  std::printf("Session [%s] of %s\n", section.c_str(), file.c_str());
  int problems = 0;

  // The protected values: whether each decrypts here. Their values are never shown.
  bool anyProtected = false;
  for (const char* key : {"Token", "CertID", "AdminPassword", kRefreshTokenKey}) {
    std::string stored = ini.ReadString(section, key, "");
    const char* state = "empty";
    std::string why;
    if (IsProtectedSecret(stored)) {
      anyProtected = true;
      std::string clear;
      if (UnprotectSecret(stored, clear, &why)) {
        state = "protected, decrypts";
      } else {
        state = "protected, does NOT decrypt";
        ++problems;
      }
    } else if (!stored.empty()) {
      state = "clear text (protected at the next save)";
    }
    std::printf("  %-14s %s%s%s\n", key, state, why.empty() ? "" : ": ", why.empty() ? "" : (std::string(key) + " " + why).c_str());
  }

  KeyFileState k = KeyFile();
  // The mode counts as a problem only when the file is there. Its absence is not counted, but each
  // protected value that failed to decrypt was counted above.
  if (k.exists) {
    std::printf("  %-14s %s\n", "key file", k.Text().c_str());
    if (!k.Safe()) ++problems;
  } else {
    std::printf("  %-14s %s, not there%s\n", "key file", k.path.c_str(),
                anyProtected ? " (protected values cannot decrypt)" : " (none needed yet)");
  }

  // Per service: the keys its client checks before a call.
  int ready = 0;
  std::printf("\n");
  for (const Service& svc : Services()) {
    std::vector<std::string> missing = MissingKeys(session, {svc.rules});
    if (missing.empty()) ++ready;
    std::printf("  %-20s %s\n", svc.name, missing.empty() ? "ready" : ("missing " + Listed(missing)).c_str());
  }
  // Keys missing for some services are no problem as long as one service is ready.
  if (!ready) {
    std::printf("\nNo service can be called with this section.\n");
    ++problems;
  }
  // Comes last, because with renew it contacts the token endpoint and may rewrite the file that
  // the rows above describe.
  problems += CheckRenewal(session, file, section, renew);
  return problems ? kExitFailed : kExitOk;
}

}  // namespace

void AddSessionCommands(CLI::App& app, Commands& commands) {
  struct Options {
    std::string file, section = kDefaultSection;
    bool renew = false;
  };
  // CLI11 keeps references to these fields and the callback runs after this function has returned;
  // the callback's copy of the shared pointer keeps them alive until then.
  auto o = std::make_shared<Options>();
  auto* session = app.add_subcommand("session", "session files");
  session->require_subcommand(1);
  auto* check = session->add_subcommand("check", "what a section holds for each service (never a secret)");
  check->add_option("section", o->section, "the section")->capture_default_str();
  check->add_option("--section", o->section, "the section, as for the other commands");
  check->add_option("--session", o->file, "session file (default as for call)");
  check->add_flag("--renew", o->renew,
                  "renew the OAuth access token now and say when it expires (a refresh token the endpoint replaces "
                  "is written back)");
  commands.push_back({check, [o] { return SessionCheck(o->file, o->section, o->renew); }});
}

}  // namespace orvo::cli
