#include "platform/http/channel.h"

#include <mutex>
#include <new>

namespace orvo::http::detail {
namespace {

struct ShareLocks {
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<ShareLocks*>(user)->locks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* user) { static_cast<ShareLocks*>(user)->locks[data].unlock(); }

}  // namespace

void EnsureCurl() {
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
}

}  // namespace orvo::http::detail
