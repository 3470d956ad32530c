// A loopback HTTP/1.1 server on plain sockets, for what cpp-httplib cannot express: it keeps the
// request headers in the order received, numbers the connections, accepts any method, and can
// answer with exact bytes, a wrong Content-Length, a reset in the middle of the body, a closed
// connection, chunked bodies, or silence.
#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "tests/support/test_server.h"

namespace orvo::testing {

class RawTestServer : public TestServer {
 public:
  RawTestServer();
  ~RawTestServer() override;

  // Connections accepted so far.
  int Connections() const { return connections_.load(); }
  // The next `count` connections are reset as soon as they are accepted, before anything of
  // theirs is read (counted, never recorded as requests).
  void ResetNextConnections(int count) { resets_left_ = count; }
  // An https address of this server, which speaks no TLS: a client's handshake is accepted on
  // TCP and never answered.
  std::string SilentTlsUrl(std::string_view target = "/") const;
  void Stop();

 private:
  void AcceptLoop();
  void ServeConnection(int fd, int number, int client_port);
  bool WriteAnswer(int fd, const Reply& reply, const RecordedRequest& request);

  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> resets_left_{0};
  std::thread acceptor_;
  std::mutex lock_;
  std::list<std::thread> workers_;
  std::list<int> open_fds_;
};

}  // namespace orvo::testing
