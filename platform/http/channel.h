// Internal: one libcurl transfer channel, an easy handle driven through its own multi handle by
// the thread that runs the request. The multi handle keeps the connection cache, so a channel
// taken again from its session's pool reuses its kept-alive connection. A channel is used by one
// request at a time; only curl_multi_wakeup reaches it from other threads.
#pragma once

#include <curl/curl.h>

#include <string>

namespace orvo::http::detail {

struct Channel {
  explicit Channel(std::string pool_key);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  // Origin, extra CA file and cookie use its connections were made under: a channel is only
  // handed out again for the same key, so a change of the trusted certificates never reuses a
  // connection (or TLS session) verified under the old ones.
  std::string key;
};

// One-time libcurl initialisation; every entry point that makes handles calls it.
void EnsureCurl();

// The process-wide share holding the cookie store and the DNS cache, with its locks.
CURLSH* ProcessShare();

}  // namespace orvo::http::detail
