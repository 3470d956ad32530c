/*
 * Holds what the loopback servers have in common: building scripted replies, recording requests,
 * and compressing test bodies. A server passes an arrived request to Answer, which records it,
 * wakes the waiting tests and returns the handler's reply or the fixed one. The script, the record
 * and the release flag are guarded by one mutex. One condition variable serves both
 * WaitForRequests, which waits for arrivals, and Pause, which waits for ReleaseStalls.
 */
#include "tests/support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include <cctype>
#include <stdexcept>

namespace orvo::testing {
namespace {

// The casts matter: std::tolower is undefined for negative values, which a plain char above 127
// can have.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (SameName(n, name)) return v;
  return {};
}

size_t RecordedRequest::HeaderCount(std::string_view name) const {
  size_t count = 0;
  // SameName's bool adds 1 or 0, so a repeated header is counted once per occurrence.
  for (const auto& [n, v] : headers) count += SameName(n, name);
  return count;
}

Reply Reply::Text(int status, std::string body, std::string content_type) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Content-Type", std::move(content_type));
  r.body = std::move(body);
  return r;
}

// Only the pointer is stored. Reply::Body prefers shared_body over `body` whenever it is set.
Reply Reply::Shared(std::shared_ptr<const std::string> body, std::string content_type) {
  Reply r;
  r.headers.emplace_back("Content-Type", std::move(content_type));
  r.shared_body = std::move(body);
  return r;
}

// `encoding` changes only the header; the body is gzip data whatever the spelling, for example
// "x-gzip".
Reply Reply::Gzipped(std::string_view body, std::string encoding, std::string content_type) {
  Reply r;
  r.headers.emplace_back("Content-Type", std::move(content_type));
  r.headers.emplace_back("Content-Encoding", std::move(encoding));
  r.body = Gzip(body);
  return r;
}

Reply Reply::Redirect(int status, std::string location) {
  Reply r = Text(status, "moved");
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

Reply Reply::Stalled(std::string body, size_t sent, std::chrono::milliseconds stall) {
  Reply r = Text(200, std::move(body));
  r.stall_after = sent;
  r.stall = stall;
  return r;
}

// Adds the slash only where it is missing: "" gives "/", and "a" gives "/a".
std::string TestServer::Url(std::string_view target) const {
  return Origin() + std::string(target.empty() || target.front() != '/' ? "/" : "") + std::string(target);
}

std::string TestServer::Origin() const {
  return std::string(secure() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void TestServer::SetReply(Reply reply) {
  std::lock_guard guard(lock_);
  reply_ = std::move(reply);
  // Answer prefers a handler over the fixed reply, so an earlier handler must go for this reply to
  // take effect.
  handler_ = nullptr;
}

void TestServer::SetHandler(Handler handler) {
  std::lock_guard guard(lock_);
  handler_ = std::move(handler);
}

void TestServer::SetKeepBodies(bool keep) {
  std::lock_guard guard(lock_);
  keep_bodies_ = keep;
}

// Returns a copy, which the caller can read without the lock while further requests arrive.
std::vector<RecordedRequest> TestServer::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

size_t TestServer::RequestCount() const {
  std::lock_guard guard(lock_);
  return requests_.size();
}

RecordedRequest TestServer::LastRequest() const {
  std::lock_guard guard(lock_);
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

void TestServer::ClearRequests() {
  std::lock_guard guard(lock_);
  requests_.clear();
}

// The count is of requests now in the record, so ClearRequests starts it again from zero. Enough
// requests already there means no wait.
bool TestServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, timeout, [&] { return requests_.size() >= count; });
}

void TestServer::ReleaseStalls() {
  {
    // Set under the lock, so a thread in Pause cannot miss the change between testing the flag and
    // going to sleep. The flag is never reset: every later Pause returns false at once.
    std::lock_guard guard(lock_);
    released_ = true;
  }
  changed_.notify_all();
}

Reply TestServer::Answer(RecordedRequest request) {
  Handler handler;
  Reply reply;
  {
    std::lock_guard guard(lock_);
    if (keep_bodies_) {
      requests_.push_back(request);
    } else {
      // The body is taken out while the record is copied, then put back for the handler; a large
      // body is thus never duplicated.
      std::string body = std::move(request.body);
      requests_.push_back(request);
      request.body = std::move(body);
    }
    // Handler and reply are copied out so that the handler runs without the lock. It may then be
    // slow, or call methods such as RequestCount, which would deadlock on this non-recursive
    // mutex.
    handler = handler_;
    reply = reply_;
  }
  // Comes before the handler runs, so WaitForRequests sees a request even while its handler is
  // still blocked.
  changed_.notify_all();
  return handler ? handler(request) : reply;
}

bool TestServer::Pause(std::chrono::milliseconds duration) {
  std::unique_lock guard(lock_);
  // wait_for returns the predicate's value, hence the negation. An arriving request also wakes
  // this wait, but the predicate sends it back to sleep for the remaining time.
  return !changed_.wait_for(guard, duration, [&] { return released_; });
}

bool TestServer::released() const {
  std::lock_guard guard(lock_);
  return released_;
}

uint16_t UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in `addr` is still 0, which lets the system choose a free one; getsockname then reads
  // back which it was.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("UnusedPort: no port");
  }
  // Bound but never listening: connections to it are refused. The socket is never closed: it
  // stays bound until the process ends, or the port could go to a server that a test running
  // beside this one starts meanwhile, and the connection meant to be refused would be answered.
  return ntohs(addr.sin_port);
}

std::string Gzip(std::string_view data) {
  z_stream z{};
  // In the window bits, 15 is the largest window and the added 16 asks for a gzip wrapper instead
  // of a zlib one.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("Gzip: deflateInit2");
  // Room for the worst case lets a single deflate call finish the stream, so a result other than
  // Z_STREAM_END is an error.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("Gzip: deflate");
  return out;
}

std::string GzipBomb(uint64_t zeros, uint32_t announced) {
  constexpr uInt kSegment = 1u << 20;
  z_stream z{};
  // Negative window bits give raw deflate data. The gzip header and trailer are written by hand
  // below, which is what lets the size field hold `announced`.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("GzipBomb: deflateInit2");
  const std::string block(kSegment, '\0');
  // Deflates `n` zeros flushed to a byte boundary; after the first segment the history is all
  // zeros, so the bytes of one later segment decode the same wherever they are repeated.
  auto segment = [&](uInt n, int flush) {
    std::string out(deflateBound(&z, n) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.avail_in = n;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, flush) == Z_STREAM_ERROR) throw std::runtime_error("GzipBomb: deflate");
    // Uses the space left, not total_out, which keeps adding up over all segments of the stream.
    out.resize(out.size() - z.avail_out);
    return out;
  };
  // The length is given explicitly because the header contains zero bytes, which would end a plain
  // C string.
  std::string out("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);  // gzip header, no name, no time
  uint64_t left = zeros;
  uLong crc = crc32(0, nullptr, 0);
  const uLong segmentCrc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), kSegment);
  uInt first = static_cast<uInt>(std::min<uint64_t>(left, kSegment));
  out += segment(first, Z_SYNC_FLUSH);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), first);
  left -= first;
  // With 3 MiB + 5 zeros, the first segment takes 1 MiB, two copies of the repeated one follow,
  // and 5 bytes remain for the tail. With 100 zeros this block is skipped and the tail is empty.
  if (left >= kSegment) {
    const std::string repeated = segment(kSegment, Z_SYNC_FLUSH);
    for (; left >= kSegment; left -= kSegment) {
      out += repeated;
      // Derives the checksum of the joined data from the two checksums and the second length,
      // without reading the zeros again.
      crc = crc32_combine(crc, segmentCrc, kSegment);
    }
  }
  // Needed even with nothing left, since Z_FINISH writes the final block that ends the deflate
  // stream.
  out += segment(static_cast<uInt>(left), Z_FINISH);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(left));
  deflateEnd(&z);
  // The trailer is the checksum, then the size, each with its lowest byte first: 0x01020304 is
  // written as 04 03 02 01.
  for (uint32_t word : {static_cast<uint32_t>(crc), announced})
    for (int i = 0; i < 4; ++i) out += static_cast<char>((word >> (8 * i)) & 0xFF);
  return out;
}

std::string Gunzip(std::string_view data) {
  z_stream z{};
  // Adding 32 makes zlib detect a gzip or a zlib header by itself.
  if (inflateInit2(&z, 15 + 32) != Z_OK) throw std::runtime_error("Gunzip: inflateInit2");
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      throw std::runtime_error("Gunzip: damaged data");
    }
    out.append(buffer, sizeof buffer - z.avail_out);
    // Input used up with output space to spare means inflate has nothing more to give, so the
    // stream was cut short. A full buffer instead goes round again, as more output may be pending.
    // Empty input makes no progress at all and is reported as damaged above.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      throw std::runtime_error("Gunzip: truncated data");
    }
  }
  inflateEnd(&z);
  return out;
}

std::string PatternBody(size_t size) {
  static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
  std::string out(size, '\0');
  // As 7 and 64 share no factor, each full row of 64 bytes uses every character once, and i / 64
  // shifts the next row by one: byte 0 is '0', byte 1 is '7', byte 64 is '1'. The pattern repeats
  // after 4096 bytes, so misplaced pieces show up.
  for (size_t i = 0; i < size; ++i) out[i] = kAlphabet[(i * 7 + i / 64) % 64];
  return out;
}

}  // namespace orvo::testing
