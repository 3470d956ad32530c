// Connectivity answers of the WinInet surface. They contact no host on their own: only an
// explicit address, or the probe address setting, is ever connected to.
#include <curl/curl.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include <orvo/platform/http/channel.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/http/url.h>
#include <orvo/platform/http/wininet.h>
#include <orvo/platform/http/wininet_state.h>

namespace orvo::wininet {
namespace detail {
namespace {
// Both connectivity queries check this flag first, so while it is true neither the route tables
// nor the network is touched. It is atomic because calls on different threads may read and change
// it without a lock.
std::atomic<bool> g_offline{false};
}  // namespace

bool Offline() { return g_offline.load(); }
void SetOffline(bool offline) { g_offline.store(offline); }

}  // namespace detail

namespace {

// A default route (IPv4 or IPv6) on an interface other than loopback.
bool HasDefaultRoute() {
  // If the file cannot be opened, the reads fail, the loop is skipped and the IPv6 table decides.
  std::ifstream v4("/proc/net/route");
  std::string line;
  std::getline(v4, line);  // column titles
  while (std::getline(v4, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags;
    fields >> iface >> destination >> gateway >> flags;
    // A line "eth0 00000000 0101A8C0 0003" passes: the flags are hexadecimal and bit 0x1 is set.
    // The tests run left to right, so an empty line fails on its destination before stoul, which
    // throws on empty text, is reached.
    if (iface != "lo" && destination == "00000000" && (std::stoul(flags, nullptr, 16) & 0x1)) return true;
  }
  std::ifstream v6("/proc/net/ipv6_route");
  // This table has no title line, so reading starts with the first route. A default route shows as
  // prefix length "00" with 32 zero digits.
  while (std::getline(v6, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, source_prefix, next_hop, metric, refs, use, flags, iface;
    fields >> destination >> prefix >> source >> source_prefix >> next_hop >> metric >> refs >> use >> flags >> iface;
    if (iface != "lo" && prefix == "00" && destination == std::string(32, '0') && (std::stoul(flags, nullptr, 16) & 0x1))
      return true;
  }
  return false;
}

// Connects (and, for https, completes the TLS handshake) without sending a request.
bool Probe(const std::string& address) {
  std::string url = address.find("://") == std::string::npos ? "http://" + address + "/" : address;
  http::UrlParts parts;
  if (http::CrackUrl(url, false, parts, http::kNoUrlLimits) != http::UrlError::None) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return false;
  }
  http::detail::EnsureCurl();
  CURL* easy = curl_easy_init();
  if (!easy) {
    SetLastError(http::ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  CURLcode rc = curl_easy_perform(easy);
  // The handle is released on success and failure alike, which also closes the probe's connection;
  // rc keeps the outcome. Every curl failure, a time-out or an unresolved name included, is
  // reported as the same error number.
  curl_easy_cleanup(easy);
  if (rc != CURLE_OK) SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
  return rc == CURLE_OK;
}

}  // namespace

bool InternetGetConnectedState(uint32_t* flags, uint32_t reserved) {
  uint32_t state = 0;
  bool connected = false;
  if (detail::Offline()) {
    state = INTERNET_CONNECTION_OFFLINE;
  } else if (HasDefaultRoute()) {
    state = INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED;
    connected = true;
  }
  // The flags are written on failure too: 0x20 when set offline, 0 without a route, and 0x42 when
  // connected.
  if (flags) *flags = state;
  if (!connected) SetLastError(http::ERROR_NOT_CONNECTED);
  return connected;
}

bool InternetCheckConnection(std::string_view url, uint32_t flags, uint32_t reserved) {
  // Offline gives ERROR_INTERNET_DISCONNECTED here, whereas InternetGetConnectedState reports
  // ERROR_NOT_CONNECTED for the same state.
  if (detail::Offline()) {
    SetLastError(ERROR_INTERNET_DISCONNECTED);
    return false;
  }
  std::string address = url.empty() ? http::ConnectivityProbe() : std::string(url);
  if (address.empty()) return InternetGetConnectedState(nullptr);
  return Probe(address);
}

bool InternetGoOnline(std::string_view url, uint64_t parent_window, uint32_t flags) {
  SetLastError(http::ERROR_NOT_SUPPORTED);
  return false;
}

uint32_t InternetDial(uint64_t parent_window, std::string_view connection, uint32_t flags, uint64_t* connection_id,
                      uint32_t reserved) {
  // The error is the return value; unlike InternetGoOnline, this leaves the thread's last error
  // alone.
  if (connection_id) *connection_id = 0;
  return http::ERROR_NOT_SUPPORTED;
}

}  // namespace orvo::wininet
