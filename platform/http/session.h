// A session: the user agent, the proxy choice and the pool of kept-alive connections that the
// requests made in it share. Connections are reused only within one session; the pool is
// locked, so requests of one session may run on any number of threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvo::http {

namespace detail {
struct Channel;
}

enum class ProxyMode {
  Environment,  // the usual proxy variables (http_proxy, https_proxy, no_proxy, ...)
  Direct,       // never a proxy
  Named,        // SessionOptions::proxy, except for the hosts in SessionOptions::proxy_bypass
};

struct SessionOptions {
  std::string user_agent;          // empty: the library setting (settings.h) at each request
  bool reuse_connections = true;   // false: every request opens and closes its own connection
  bool process_cookies = false;    // use the process-wide cookie store (cookie_store.h)
  ProxyMode proxy_mode = ProxyMode::Environment;
  std::string proxy;               // "host:port" or a URL, for ProxyMode::Named
  std::string proxy_bypass;        // comma-separated host names, for ProxyMode::Named
};

class Session {
 public:
  static std::shared_ptr<Session> Create(SessionOptions options = {});
  // The process-wide session: environment proxies, reuse and the process cookie store.
  static std::shared_ptr<Session> Shared();

  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The options it was made with (the user agent as it is now lives in user_agent()).
  const SessionOptions& options() const { return options_; }
  std::string user_agent() const;
  void SetUserAgent(std::string text);  // empty: the library setting

  // Kept-alive transfer channels waiting in the pool, and closing them all.
  size_t IdleChannels() const;
  void CloseIdleConnections();

  // Internal, for Request: a channel for the key (pooled or new), and its return.
  std::unique_ptr<detail::Channel> TakeChannel(const std::string& key);
  void ReturnChannel(std::unique_ptr<detail::Channel> channel);

 private:
  explicit Session(SessionOptions options);
  SessionOptions options_;
  mutable std::mutex lock_;
  std::string user_agent_;
  std::vector<std::unique_ptr<detail::Channel>> idle_;  // most recently returned last
};

}  // namespace orvo::http
