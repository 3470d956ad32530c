/*
 * Makes and frees the pair of libcurl handles a transfer runs on, and lets an abandoned transfer
 * run out so that its connection can be kept. Park points the transfer's callbacks at the channel
 * itself, Settle then drives the multi handle until the transfer ends or patience does, and Detach
 * frees what the transfer still used. The share for cookies and DNS is built once per process,
 * with one mutex for each kind of shared data.
 */
#include <orvo/platform/http/channel.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace orvo::http::detail {
namespace {

struct ShareLocks {
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

// The access mode is ignored, so readers of one kind of data exclude each other too; different
// kinds do not block each other.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<ShareLocks*>(user)->locks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* user) { static_cast<ShareLocks*>(user)->locks[data].unlock(); }

}  // namespace

void EnsureCurl() {
  // The static runs once, even with several threads arriving together. A failure is remembered:
  // later calls throw again without a new try.
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!initialised) throw std::bad_alloc();
}

CURLSH* ProcessShare() {
  // Deliberately never freed: handles of process-wide sessions may still be attached at exit.
  static CURLSH* share = [] {
    EnsureCurl();
    auto* locks = new ShareLocks;
    CURLSH* s = curl_share_init();
    if (!s) throw std::bad_alloc();
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, LockShare);
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    curl_share_setopt(s, CURLSHOPT_USERDATA, locks);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    return s;
  }();
  return share;
}

Channel::Channel(std::string pool_key) : key(std::move(pool_key)) {
  EnsureCurl();
  multi = curl_multi_init();
  easy = curl_easy_init();
  // A constructor that throws gets no destructor call, so whichever handle was made is freed here.
  if (!multi || !easy) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    throw std::bad_alloc();
  }
}

Channel::~Channel() {
  curl_multi_remove_handle(multi, easy);  // harmless when it is not attached
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  if (header_list_) curl_slist_free_all(header_list_);
}

curl_socket_t Channel::OpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
  curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd != CURL_SOCKET_BAD) static_cast<Channel*>(self)->opened_socket = fd;
  return fd;
}

int Channel::CloseSocket(void* self, curl_socket_t fd) {
  auto* channel = static_cast<Channel*>(self);
  // Closing an older connection must not wipe the record of a newer socket.
  if (channel->opened_socket == fd) channel->opened_socket = CURL_SOCKET_BAD;
  return ::close(fd);
}

void Channel::Park(curl_slist* header_list) {
  // The request's buffers and callbacks go with it: from here the bytes land nowhere.
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Channel::Discard);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Channel::Discard);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, nullptr);
  // libcurl may write an error text until the transfer is detached, so the buffer has to live as
  // long as the channel.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text_);
  header_list_ = header_list;
  drained_ = 0;
  parked_ = true;
}

size_t Channel::Discard(char*, size_t size, size_t count, void* self) {
  auto* channel = static_cast<Channel*>(self);
  size_t n = size * count;
  // Header and body bytes share this count. A total of exactly 65536 still passes; one byte more
  // ends the transfer.
  channel->drained_ += n;
  return channel->drained_ > kMaxDrainBytes ? 0 : n;  // 0 ends the transfer and its connection
}

bool Channel::Settle(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& aborted) {
  bool done = false;
  while (!done && !aborted) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
      if (msg->msg == CURLMSG_DONE) done = true;
    if (done) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Tested after the transfer has been driven, so even a deadline already past gets one pass.
    // Less than a millisecond left rounds to 0 and counts as past.
    if (left.count() <= 0) break;
    // Short slices: an abort of the waiting request is seen soon (it also wakes the handle).
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 50)), nullptr) != CURLM_OK)
      break;
  }
  // A transfer that ended keeps its connection in the cache; one still running loses it here.
  Detach();
  return !aborted;
}

void Channel::Detach() {
  // Removed first, because the attached transfer may still read the header list freed next.
  curl_multi_remove_handle(multi, easy);
  if (header_list_) curl_slist_free_all(header_list_);
  header_list_ = nullptr;
  parked_ = false;
}

}  // namespace orvo::http::detail
