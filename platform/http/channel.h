// Internal: one libcurl transfer channel, an easy handle driven through its own multi handle by
// the thread that runs the request. The multi handle keeps the connection cache, so a channel
// taken again from its session's pool reuses its kept-alive connection. A channel is used by one
// request at a time; only curl_multi_wakeup reaches it from other threads.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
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

  // The socket libcurl opened last for this channel's connections, CURL_SOCKET_BAD once it is
  // closed: a request tells from it when the TCP connection is up and a TLS handshake runs.
  curl_socket_t opened_socket = CURL_SOCKET_BAD;
  // libcurl's socket open and close callbacks that keep opened_socket (user data: the channel,
  // which outlives every connection it caches).
  static curl_socket_t OpenSocket(void* channel, curlsocktype purpose, curl_sockaddr* address);
  static int CloseSocket(void* channel, curl_socket_t socket);

  // A request let go of its answer before the body's end (a caller that reads only the status
  // of an error answer, say): the transfer stays attached, its remaining bytes are dropped, and
  // the connection serves the next request once they are in. `header_list` is the list libcurl
  // still points at, owned here from then on.
  void Park(curl_slist* header_list);
  bool parked() const { return parked_; }
  // Drains a parked transfer until its end, the deadline, an abort or kMaxDrainBytes, then
  // detaches it: when it did not end in time its connection is closed instead of kept. The
  // channel is ready for a new transfer afterwards. Returns false when `aborted` broke it.
  bool Settle(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& aborted);

  // The most of a body drained, and the longest wait for it: a reconnect costs less.
  static constexpr size_t kMaxDrainBytes = 64 * 1024;
  static constexpr int kMaxDrainWaitMs = 1000;

 private:
  static size_t Discard(char* data, size_t size, size_t count, void* self);
  void Detach();

  bool parked_ = false;
  size_t drained_ = 0;
  curl_slist* header_list_ = nullptr;
  char error_text_[CURL_ERROR_SIZE] = {};
};

// One-time libcurl initialisation; every entry point that makes handles calls it.
void EnsureCurl();

// The process-wide share holding the cookie store and the DNS cache, with its locks.
CURLSH* ProcessShare();

}  // namespace orvo::http::detail
