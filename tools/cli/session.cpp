#include "tools/cli/session.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include <orvo/base/session/credential_protect.h>
#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/inifile.h>
#include "tools/cli/services.h"

namespace orvo::cli {

namespace fs = std::filesystem;

std::string DefaultSessionFile() {
  if (const char* s = std::getenv("ORVO_SESSION"); s && *s) return s;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/orvo/sessions.ini";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/orvo/sessions.ini";
  return "sessions.ini";
}

namespace {

using Setter = std::function<void(TeBaySession&, const std::string&)>;

// The keys --set takes: every INI key and every property name, without regard to case.
const std::map<std::string, Setter>& SessionSetters() {
  static const std::map<std::string, Setter> setters = [] {
    std::map<std::string, Setter> m;
#define ORVO_SETTER(P) m[LowerAscii(#P)] = [](TeBaySession& s, const std::string& v) { s.set##P(v); };
    ORVO_SESSION_TEXT_PROPERTIES(ORVO_SETTER)
#undef ORVO_SETTER
    m["resocasemgturl"] = m["rcmurl"];
    m["relateditemsmgturl"] = m["rimgturl"];
    m["bpurl"] = m["bpmgturl"];
    m["siteid"] = [](TeBaySession& s, const std::string& v) {
      int32_t id;
      if (!TryStrToInt(v, id)) throw SessionMisuse{"--set SiteID=" + v + ": not a number"};
      s.setSiteID(id);
    };
    return m;
  }();
  return setters;
}

std::string TransportClass(const std::string& name) {
  static const std::map<std::string, std::string> shortNames = {{"wininet", "TeBayWinInetHTTPLayer"},
                                                                {"winhttp", "TeBayWinHttpHTTPLayer"},
                                                                {"winhttpcom", "TeBayWinHttpComHTTPLayer"},
                                                                {"urlmon", "TeBayUrlMonHTTPLayer"}};
  auto it = shortNames.find(LowerAscii(name));
  return it != shortNames.end() ? it->second : name;
}

}  // namespace

void ApplySets(const std::vector<std::string>& sets, TeBaySession& session) {
  for (const std::string& kv : sets) {
    size_t eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) throw SessionMisuse{"--set " + kv + ": give KEY=VALUE"};
    std::string key = kv.substr(0, eq);
    auto it = SessionSetters().find(LowerAscii(key));
    if (it == SessionSetters().end())
      throw SessionMisuse{"--set " + key + ": no such session key (the keys of a session file, as TradingUrl)"};
    it->second(session, kv.substr(eq + 1));
  }
}

void ApplySession(const SessionOptions& o, TeBay& component) {
  TeBaySession& session = *component.Session();
  if (!o.loopback) {
    std::string file = o.file.empty() ? DefaultSessionFile() : o.file;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
      throw SessionMisuse{"no session file " + file +
                          ": give --session FILE, set ORVO_SESSION, or try the loopback service with --loopback"};
    if (!session.LoadFromINI(file, o.section)) {
      std::string why = session.LoadFailureReason();
      if (why.starts_with("no section")) throw SessionMisuse{"session file " + file + " has " + why};
      // A section without every key still serves the services that need fewer; what a call
      // lacks, its service says.
    }
  }
  ApplySets(o.sets, session);
  TeBayHTTP& http = *component.HTTP();
  if (!o.transport.empty()) {
    try {
      http.SetLayerClassName(TransportClass(o.transport));
    } catch (const Exception&) {
      throw SessionMisuse{"--transport " + o.transport + ": no such transport (wininet, winhttp, winhttpcom, urlmon)"};
    }
  }
  if (o.timeout) {
    if (*o.timeout < 1 || *o.timeout > 65535) throw SessionMisuse{"--timeout: seconds from 1 to 65535"};
    http.SetTimeOut(static_cast<uint16_t>(*o.timeout));
  }
  if (o.retries) {
    if (*o.retries < 0 || *o.retries > 100) throw SessionMisuse{"--retries: from 0 to 100"};
    http.SetRetries(static_cast<uint16_t>(*o.retries));
  }
}

int SessionCheck(const std::string& fileArg, const std::string& section) {
  std::string file = fileArg.empty() ? DefaultSessionFile() : fileArg;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw SessionMisuse{"no session file " + file};
  TIniFile ini(file);
  if (!ini.SectionExists(section)) throw SessionMisuse{"session file " + file + " has no section [" + section + "]"};
  std::printf("Session [%s] of %s\n", section.c_str(), file.c_str());
  int problems = 0;

  // The protected values: whether each decrypts here. Their values are never shown.
  bool anyProtected = false;
  for (const char* key : {"Token", "CertID", "AdminPassword"}) {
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

  // The key file: only the user may read or write it.
  std::string keyFile = CredentialKeyFile();
  struct stat st {};
  if (::stat(keyFile.c_str(), &st) == 0) {
    unsigned mode = st.st_mode & 0777;
    bool safe = (mode & 077) == 0;
    std::printf("  %-14s %s, mode %04o, %s\n", "key file", keyFile.c_str(), mode,
                safe ? "safe" : ("NOT safe: group or others may use it (chmod 600 " + keyFile + ")").c_str());
    if (!safe) ++problems;
  } else {
    std::printf("  %-14s %s, not there%s\n", "key file", keyFile.c_str(),
                anyProtected ? " (protected values cannot decrypt)" : " (none needed yet)");
  }

  // Per service: the keys its client checks before a call.
  TeBaySession session(nullptr);
  session.LoadFromINI(file, section);
  int ready = 0;
  std::printf("\n");
  for (const Service& svc : Services()) {
    std::string missing;
    for (int i = 0; i < svc.rules->requiredCount; ++i) {
      const TeBayRequiredSessionValue& r = svc.rules->required[i];
      if ((session.*r.get)().empty()) missing += (missing.empty() ? "" : ", ") + IniKeyOf(r.name);
    }
    if (missing.empty()) ++ready;
    std::printf("  %-20s %s\n", svc.name, missing.empty() ? "ready" : ("missing " + missing).c_str());
  }
  if (!ready) {
    std::printf("\nNo service can be called with this section.\n");
    ++problems;
  }
  return problems ? 1 : 0;
}

}  // namespace orvo::cli
