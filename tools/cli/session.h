// The session a command runs with: the file and section (or the loopback service), one-off
// values, the transport settings, and `orvo session check`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <orvo/base/engine/ebay.h>

namespace orvo::cli {

struct SessionOptions {
  std::string file;                  // empty: DefaultSessionFile()
  std::string section = "EBAYSESSION";
  std::vector<std::string> sets;     // KEY=VALUE
  std::string transport;             // a transport class or its short name
  std::optional<int> timeout;        // seconds
  std::optional<int> retries;
  bool loopback = false;
};

// $ORVO_SESSION, else $XDG_CONFIG_HOME/orvo/sessions.ini, else ~/.config/orvo/sessions.ini.
std::string DefaultSessionFile();

// Raised for a session that cannot be used as given (exit status 2): the message says why.
struct SessionMisuse {
  std::string message;
};

// Loads the section into the component's session and applies --set, --transport, --timeout
// and --retries. Raises SessionMisuse for a file or section that is not there, an unknown
// key or transport, a value out of range.
void ApplySession(const SessionOptions& o, TeBay& component);
// Applies the KEY=VALUE pairs of --set to a session.
void ApplySets(const std::vector<std::string>& sets, TeBaySession& session);

// `orvo session check`: prints the report; the exit status.
int SessionCheck(const std::string& file, const std::string& section);

}  // namespace orvo::cli
