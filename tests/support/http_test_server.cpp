/*
 * Runs a cpp-httplib server on a background thread, turns each request into a RecordedRequest for
 * Answer and sends the Reply that comes back. The constructor picks the certificate, binds the
 * port and returns only once the server is running; Stop ends it, and the destructor calls Stop
 * again, which does no harm. Serve runs on the library's worker threads, so a delayed or stalled
 * reply occupies one of them until Pause returns.
 */
#include "tests/support/http_test_server.h"

#include <httplib.h>

#include <stdexcept>

#include "tests/support/test_certificates.h"

namespace orvo::testing {

HttpTestServer::HttpTestServer(Tls tls) : tls_(tls) {
  if (tls == Tls::None) {
    server_ = std::make_unique<httplib::Server>();
  } else {
    const TestCertificates& c = TestCertificates::Get();
    const CertificatePair& pair = tls == Tls::Trusted     ? c.server
                                  : tls == Tls::WrongHost ? c.wrong_host
                                  : tls == Tls::Expired   ? c.expired
                                                          : c.untrusted;
    server_ = std::make_unique<httplib::SSLServer>(pair.cert_file.c_str(), pair.key_file.c_str());
  }
  // An SSLServer that cannot load its certificate or key is constructed without an exception and
  // only reports itself invalid.
  if (!server_->is_valid()) throw std::runtime_error("HttpTestServer: the server could not be set up");
  server_->set_tcp_nodelay(true);  // headers and body go out in separate writes
  server_->set_keep_alive_max_count(1000000);
  server_->set_keep_alive_timeout(1);  // stopping waits this long for idle kept connections
  server_->set_payload_max_length(1ull << 31);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Serve(&req, &res); };
  // cpp-httplib sends HEAD requests to the Get handlers, so HEAD needs no registration of its own.
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  // The port is bound before the thread starts, so port_ is known without waiting for the thread.
  int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("HttpTestServer: no port");
  port_ = static_cast<uint16_t>(port);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpTestServer::~HttpTestServer() { Stop(); }

void HttpTestServer::Stop() {
  // Handlers waiting in Pause must be let go first: the server waits for its workers to finish,
  // and a long stall would hold up the join below.
  ReleaseStalls();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

void HttpTestServer::Serve(const void* request, void* response) {
  const auto& req = *static_cast<const httplib::Request*>(request);
  auto& res = *static_cast<httplib::Response*>(response);
  RecordedRequest rec;
  rec.method = req.method;
  rec.target = req.target;
  size_t q = req.target.find('?');
  rec.path = req.target.substr(0, q);
  rec.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
  rec.version = req.version;
  for (const auto& [name, value] : req.headers) {
    // The parser adds these itself; they are not what the client sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    rec.headers.emplace_back(name, value);
  }
  rec.body = req.body;
  rec.client_port = req.remote_port;
  // cpp-httplib would compress answers itself for clients that accept gzip: the script decides.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");

  // Shared, because the content provider below runs after Serve has returned and still reads the
  // reply.
  auto reply = std::make_shared<Reply>(Answer(std::move(rec)));
  if (reply->delay.count() > 0 && !Pause(reply->delay)) {
    res.status = 503;
    return;
  }
  res.status = reply->status;
  std::string content_type = "application/octet-stream";
  for (const auto& [name, value] : reply->headers) {
    if (name == "Content-Type" || name == "content-type") {
      content_type = value;
      continue;
    }
    // cpp-httplib writes the length itself from the body's size, so a scripted one would go out
    // twice.
    if (name == "Content-Length" || name == "content-length") continue;
    res.headers.emplace(name, value);
  }
  bool plain = reply->chunk == 0 && reply->stall_after == kNever && !reply->shared_body;
  if (plain) {
    res.set_content(reply->body, content_type.c_str());
    return;
  }
  res.set_content_provider(
      reply->Body().size(), content_type.c_str(), [this, reply](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset >= reply->stall_after) {
          Pause(reply->stall);
          return false;  // the connection is dropped after a stall
        }
        // With a 40-byte body, chunk 10 and stall_after 25, the calls write bytes 0 to 10, 10 to
        // 20 and 20 to 25; the call at offset 25 stalls.
        size_t end = offset + length;
        if (reply->chunk) end = std::min(end, offset + reply->chunk);
        end = std::min(end, reply->stall_after);
        if (reply->chunk_delay.count() > 0 && !Pause(reply->chunk_delay)) return false;
        return sink.write(reply->Body().data() + offset, end - offset);
      });
}

}  // namespace orvo::testing
