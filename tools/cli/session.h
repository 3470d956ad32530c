// The session a command runs with: the file and section (or the loopback service), one-off
// values, the transport settings, and `orvo session check`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo::cli {

struct SessionOptions {
  std::string file;                  // empty: DefaultSessionFile()
  std::string section = "EBAYSESSION";
  std::vector<std::string> sets;     // KEY=VALUE
  std::string transport;             // a transport class or its short name
  std::optional<int> timeout;        // seconds
  std::optional<int> retries;        // attempts
  bool loopback = false;
};

inline constexpr const char* kDefaultSection = "EBAYSESSION";

// Adds --session, --section, --set, --transport, --timeout, --retries and --loopback.
void AddSessionOptions(CLI::App* cmd, SessionOptions& s);

// $ORVO_SESSION, else $XDG_CONFIG_HOME/orvo/sessions.ini, else ~/.config/orvo/sessions.ini.
std::string DefaultSessionFile();

// Loads the section into the component's session and applies --set, --transport, --timeout
// and --retries, for calls of the services `services`. Raises Misuse for a file that cannot be
// read or lacks the section, a session file that is not there when --set does not give every
// key the services need (a file named with --session must be there), a protected value they
// need that cannot be used here (the key file's mode, say), an unknown key or transport, a
// value out of range.
void ApplySession(const SessionOptions& o, TeBay& component, const std::vector<const TeBayXmlServiceRules*>& services);
// After a command's calls: a refresh token that the token endpoint replaced while renewing the
// OAuth token goes back into the session file (protected; that key alone is written), so that
// the next run has it. Not for the loopback service, a refresh token given with --set, or one
// the session keeps in memory. A file that cannot be written is said on stderr; the command's
// outcome stays.
void KeepRenewedRefreshToken(const SessionOptions& o, const TeBaySession& session);
// Applies the KEY=VALUE pairs of --set to a session.
void ApplySets(const std::vector<std::string>& sets, TeBaySession& session);

// The session options as words of a command line that takes them again, with the values of
// secret keys written **** ("--session 'my file.ini' --set Token=****"); `masked` tells whether
// any was.
std::string SessionArguments(const SessionOptions& o, bool* masked);
// Whether --set KEY names a credential that never appears in what the program writes.
bool IsSecretKey(std::string_view key);

// A word of a shell command line, quoted when it needs to be.
std::string ShellWord(std::string_view word);

}  // namespace orvo::cli
