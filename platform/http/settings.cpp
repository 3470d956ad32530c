/*
 * Holds the engine's process-wide settings. The texts share one lock and are returned as copies,
 * so a later change leaves a caller's string alone; the connection limit is an atomic of its own.
 * An empty text means unset, and the user agent and the CA file then fall back to another source.
 */
#include <orvo/platform/http/settings.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#ifndef ORVO_VERSION_TEXT
#define ORVO_VERSION_TEXT "4.68"
#endif

namespace orvo::http {
namespace {

struct TextSettings {
  std::mutex lock;
  std::string user_agent;
  std::string ca_file;
  std::string probe;
};

TextSettings& Texts() {
  static TextSettings settings;
  return settings;
}

std::atomic<uint32_t> g_max_connections{kDefaultMaxConnectionsPerServer};

}  // namespace

std::string DefaultUserAgent() { return "ORVO/" ORVO_VERSION_TEXT; }

std::string UserAgent() {
  auto& s = Texts();
  std::lock_guard guard(s.lock);
  return s.user_agent.empty() ? DefaultUserAgent() : s.user_agent;
}

void SetUserAgent(std::string text) {
  auto& s = Texts();
  std::lock_guard guard(s.lock);
  s.user_agent = std::move(text);
}

std::string ExtraCaFile() {
  auto& s = Texts();
  {
    std::lock_guard guard(s.lock);
    if (!s.ca_file.empty()) return s.ca_file;
  }
  // Read at each call while no path is set; a missing variable gives an empty string.
  const char* env = std::getenv(kCaFileVariable);
  return env ? std::string(env) : std::string();
}

void SetExtraCaFile(std::string path) {
  auto& s = Texts();
  std::lock_guard guard(s.lock);
  s.ca_file = std::move(path);
}

uint32_t MaxConnectionsPerServer() { return g_max_connections.load(); }

// At a limit of 0 no request could ever get a slot, so 0 is stored as 1.
void SetMaxConnectionsPerServer(uint32_t limit) { g_max_connections.store(std::max<uint32_t>(limit, 1)); }

std::string ConnectivityProbe() {
  auto& s = Texts();
  std::lock_guard guard(s.lock);
  return s.probe;
}

void SetConnectivityProbe(std::string address) {
  auto& s = Texts();
  std::lock_guard guard(s.lock);
  s.probe = std::move(address);
}

}  // namespace orvo::http
