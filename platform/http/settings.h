// Process-wide settings of the HTTP engine: the product identification text, extra trusted
// certificates, the per-server connection limit and the connectivity probe address.
// Every accessor is thread-safe; a change takes effect for requests started afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::http {

// Environment variable naming an extra PEM file of trusted CA certificates, used when the
// library setting below is empty. Verification itself can never be turned off.
inline constexpr char kCaFileVariable[] = "ORVO_CA_FILE";

// The User-Agent sent when a caller names none: "ORVO/<library version>" unless changed.
std::string DefaultUserAgent();
std::string UserAgent();
void SetUserAgent(std::string text);  // empty restores the default

// A PEM file whose certificates are trusted in addition to the system store. Returns the
// library setting, or the value of ORVO_CA_FILE when the setting is empty.
std::string ExtraCaFile();
void SetExtraCaFile(std::string path);

// Requests in flight per server (scheme, host, port), across the whole process. A request over
// the limit waits for a slot (bounded by its connect time-out). The last value set wins.
inline constexpr uint32_t kDefaultMaxConnectionsPerServer = 1024;
uint32_t MaxConnectionsPerServer();
void SetMaxConnectionsPerServer(uint32_t limit);  // 0 counts as 1

// Address ("host:port" or an http(s) URL) that connectivity checks connect to. No default:
// while it is empty no host is ever contacted and checks answer from the machine's routes.
std::string ConnectivityProbe();
void SetConnectivityProbe(std::string address);

}  // namespace orvo::http
