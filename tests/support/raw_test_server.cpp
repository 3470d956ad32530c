/*
 * Serves HTTP/1.1 on a loopback socket with one accepting thread and one thread for each
 * connection it serves. A connection's thread reads a request, passes it to Answer and writes the
 * Reply as it directs, broken endings included, then goes on to the next request while the
 * connection is kept. The mutex guards the list of threads and the list of open descriptors,
 * through which Stop wakes and joins the connections.
 */
#include "tests/support/raw_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace orvo::testing {
namespace {

const char* StandardReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the peer into an error instead of a SIGPIPE that could end the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Only prepares the reset: the RST leaves when the caller closes the descriptor.
void Reset(int fd) {
  linger l{1, 0};  // closing with a zero linger time sends RST instead of FIN
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::shutdown(fd, SHUT_RD);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads from the connection into `pending` until `pred` holds; false when it closed.
template <typename Pred>
bool ReadUntil(int fd, std::string& pending, const std::atomic<bool>& stopping, Pred pred) {
  char buffer[65536];
  // The condition is tested before any read, so bytes left over from an earlier read can satisfy
  // it. A read may also bring more than was asked for, which stays in `pending`.
  while (!pred()) {
    if (stopping) return false;
    pollfd p{fd, POLLIN, 0};
    // The 100 ms limit only lets the loop look at `stopping` again; a slow client is waited for
    // without limit.
    int rc = ::poll(&p, 1, 100);
    if (rc < 0) return false;
    if (rc == 0) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

RawTestServer::RawTestServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the system picks a free one, and getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("RawTestServer: cannot listen");
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawTestServer::~RawTestServer() { Stop(); }

std::string RawTestServer::SilentTlsUrl(std::string_view target) const {
  return "https://127.0.0.1:" + std::to_string(port()) + std::string(target);
}

void RawTestServer::Stop() {
  // Makes a second call return at once, such as the destructor's after an explicit Stop.
  if (stopping_.exchange(true)) return;
  ReleaseStalls();
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The acceptor must be gone before the workers are taken below, or it could add a connection
  // that nobody joins.
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  std::list<std::thread> workers;
  {
    std::lock_guard guard(lock_);
    // Shutdown wakes a thread blocked on the socket; closing is left to that thread, which owns
    // the descriptor.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  // Joined without the mutex, because each worker takes it to remove its descriptor before it
  // ends.
  for (auto& t : workers) t.join();
}

void RawTestServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Reset connections use up a number too: after one reset at the start, the first connection
    // served is number 2.
    int number = ++connections_;
    // The load keeps ordinary connections from driving the counter below zero.
    if (resets_left_.load() > 0 && resets_left_.fetch_sub(1) > 0) {
      Reset(fd);
      ::close(fd);
      continue;
    }
    std::lock_guard guard(lock_);
    // Stop may have begun since the loop's test; no worker is started then.
    if (stopping_) {
      ::close(fd);
      break;
    }
    // Listed under the same lock that starts the worker, so the worker cannot try to remove its
    // descriptor before it is there.
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd, number, port = ntohs(peer.sin_port)] { ServeConnection(fd, number, port); });
  }
}

void RawTestServer::ServeConnection(int fd, int number, int client_port) {
  // Outlives a single request: bytes read past the end of one are the start of the next.
  std::string pending;
  for (;;) {
    size_t head_end = std::string::npos;
    if (!ReadUntil(fd, pending, stopping_, [&] { return (head_end = pending.find("\r\n\r\n")) != std::string::npos; }))
      break;
    RecordedRequest req;
    req.connection = number;
    req.client_port = client_port;
    std::string head = pending.substr(0, head_end);
    pending.erase(0, head_end + 4);
    size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    // Splitting at the first and the last space keeps a target with spaces whole: "GET /a b
    // HTTP/1.1" gives "/a b".
    size_t sp1 = request_line.find(' '), sp2 = request_line.rfind(' ');
    req.method = request_line.substr(0, sp1);
    req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = request_line.substr(sp2 + 1);
    size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    req.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      // The last header line has no line end of its own, since the head was cut before the blank
      // line.
      if (end == std::string::npos) end = head.size();
      std::string line = head.substr(pos, end - pos);
      size_t colon = line.find(':');
      std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      req.headers.emplace_back(line.substr(0, colon), value);
      pos = end + 2;
    }
    bool ok = true;
    // Chunked coding is looked at first, so it wins over a Content-Length sent along with it.
    if (Lower(req.Header("Transfer-Encoding")).find("chunked") != std::string::npos) {
      for (;;) {
        size_t size_end = std::string::npos;
        ok = ReadUntil(fd, pending, stopping_, [&] { return (size_end = pending.find("\r\n")) != std::string::npos; });
        if (!ok) break;
        size_t size = std::stoul(pending.substr(0, size_end), nullptr, 16);
        // Waits for the size line, the data and the line end after it: "1a" means 26 bytes, so 2 +
        // 2 + 26 + 2 = 32 in all. The closing "0" chunk needs 5, which takes in the final blank
        // line.
        ok = ReadUntil(fd, pending, stopping_, [&] { return pending.size() >= size_end + 2 + size + 2; });
        if (!ok) break;
        req.body.append(pending, size_end + 2, size);
        pending.erase(0, size_end + 2 + size + 2);
        if (size == 0) break;
      }
    } else if (req.HasHeader("Content-Length")) {
      size_t length = std::stoul(req.Header("Content-Length"));
      ok = ReadUntil(fd, pending, stopping_, [&] { return pending.size() >= length; });
      if (ok) {
        req.body = pending.substr(0, length);
        pending.erase(0, length);
      }
    }
    // A request whose body never arrived in full is dropped without reaching Answer.
    if (!ok) break;
    bool client_closes = Lower(req.Header("Connection")) == "close";
    Reply reply = Answer(req);
    if (!WriteAnswer(fd, reply, req)) break;
    if (reply.end != Reply::End::KeepAlive || client_closes) {
      if (reply.end == Reply::End::Reset) Reset(fd);
      break;
    }
  }
  std::lock_guard guard(lock_);
  // Unlisted and closed under one lock; otherwise Stop could shut down a descriptor number the
  // system has already given to something else.
  open_fds_.remove(fd);
  ::close(fd);
}

// True means the connection may carry another request; false makes ServeConnection close it.
bool RawTestServer::WriteAnswer(int fd, const Reply& reply, const RecordedRequest& request) {
  if (reply.delay.count() > 0 && !Pause(reply.delay)) return false;
  if (reply.silent) {
    // Holds the connection open without sending a byte, then lets it close.
    Pause(reply.stall);
    return false;
  }
  if (reply.reset_unanswered) {
    Reset(fd);
    return false;
  }
  // The bytes go out exactly as given; status, headers and body of the reply are not used.
  if (!reply.raw.empty()) return SendAll(fd, reply.raw);
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                     (reply.reason.empty() ? StandardReason(reply.status) : reply.reason) + "\r\n";
  bool has_length = false;
  for (const auto& [name, value] : reply.headers) {
    head += name + ": " + value + "\r\n";
    // A Content-Length among the reply's own headers replaces the computed one.
    has_length = has_length || Lower(name) == "content-length";
  }
  if (reply.chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (!has_length && reply.content_length != -2) {
    // A given length is sent even if it differs from the body: 100 with a body of 10 bytes
    // announces 100.
    long long length = reply.content_length >= 0 ? reply.content_length : static_cast<long long>(reply.Body().size());
    head += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  if (reply.end == Reply::End::Close || reply.content_length == -2) head += "Connection: close\r\n";
  head += "\r\n";
  if (!SendAll(fd, head)) return false;
  // The head still tells the length of the body that is left out; stalls and resets within the
  // body do not apply.
  if (request.method == "HEAD") return true;

  std::string_view body = reply.Body();
  size_t sent = 0;
  while (sent < body.size()) {
    if (sent >= reply.stall_after) {
      Pause(reply.stall);
      return false;
    }
    if (sent >= reply.reset_after) {
      Reset(fd);
      return false;
    }
    size_t piece = reply.chunk ? reply.chunk : body.size();
    // Cuts the piece at the nearest limit, so the tests above meet it exactly: a body of 10 with
    // chunk 4 and reset_after 6 goes out as 4, then 2, then the reset. Both limits lie above
    // `sent` here, so no piece is empty, which in chunked coding would end the body.
    piece = std::min({piece, body.size() - sent, reply.stall_after - sent, reply.reset_after - sent});
    if (reply.chunk_delay.count() > 0 && !Pause(reply.chunk_delay)) return false;
    std::string_view part = body.substr(sent, piece);
    if (reply.chunked) {
      char size_line[32];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", part.size());
      if (!SendAll(fd, size_line) || !SendAll(fd, part) || !SendAll(fd, "\r\n")) return false;
    } else if (!SendAll(fd, part)) {
      return false;
    }
    sent += piece;
  }
  // Covers a reset at the very end, which the loop never sees: with a body of 10 and reset_after
  // 10 all bytes go out, but not the closing chunk.
  if (sent >= reply.reset_after) {
    Reset(fd);
    return false;
  }
  if (reply.chunked && !SendAll(fd, "0\r\n\r\n")) return false;
  return true;
}

}  // namespace orvo::testing
