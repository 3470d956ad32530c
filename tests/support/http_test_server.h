// A loopback HTTP or HTTPS server on cpp-httplib, on a free port of 127.0.0.1, answering every
// method it knows (GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS) from the script. It keeps
// connections alive for up to 1 s idle, so connection reuse shows in the client ports of the
// recorded requests (stopping waits that long for connections clients still keep open).
// Header order is not kept by its parser: use RawTestServer for that.
#pragma once

#include <memory>
#include <thread>

#include "tests/support/test_server.h"

namespace httplib {
class Server;
}

namespace orvo::testing {

enum class Tls {
  None,        // plain HTTP
  Trusted,     // certificate for 127.0.0.1 from the test CA
  WrongHost,   // certificate from the test CA for another host name
  Expired,     // certificate from the test CA whose validity ended
  Untrusted,   // certificate for 127.0.0.1 from a CA nobody trusts
};

class HttpTestServer : public TestServer {
 public:
  explicit HttpTestServer(Tls tls = Tls::None);
  ~HttpTestServer() override;

  bool secure() const override { return tls_ != Tls::None; }
  void Stop();

 private:
  void Serve(const void* request, void* response);
  Tls tls_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

}  // namespace orvo::testing
