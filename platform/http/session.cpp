/*
 * Keeps channels for later requests of the same session. TakeChannel hands over a pooled channel
 * with an equal key or makes a new one, and ReturnChannel puts it back. Ownership moves with the
 * unique_ptr, so a channel handed out has left the pool.
 */
#include <orvo/platform/http/session.h>

#include <orvo/platform/http/channel.h>
#include <orvo/platform/http/settings.h>

namespace orvo::http {
namespace {
// Idle channels kept per session; more than the busiest pattern of one session needs.
constexpr size_t kMaxIdleChannels = 64;
}  // namespace

std::shared_ptr<Session> Session::Create(SessionOptions options) {
  return std::shared_ptr<Session>(new Session(std::move(options)));
}

std::shared_ptr<Session> Session::Shared() {
  static auto* shared = new std::shared_ptr<Session>([] {  // lives until the process ends
    SessionOptions options;
    options.process_cookies = true;
    return Create(std::move(options));
  }());
  return *shared;
}

Session::Session(SessionOptions options) : options_(std::move(options)), user_agent_(options_.user_agent) {}

Session::~Session() = default;

std::string Session::user_agent() const {
  std::lock_guard guard(lock_);
  return user_agent_.empty() ? UserAgent() : user_agent_;
}

void Session::SetUserAgent(std::string text) {
  std::lock_guard guard(lock_);
  user_agent_ = std::move(text);
}

size_t Session::IdleChannels() const {
  std::lock_guard guard(lock_);
  return idle_.size();
}

void Session::CloseIdleConnections() {
  // Swapped out under the lock and destroyed after it, so other threads do not wait while the
  // channels close.
  std::vector<std::unique_ptr<detail::Channel>> closing;
  {
    std::lock_guard guard(lock_);
    closing.swap(idle_);
  }
}

std::unique_ptr<detail::Channel> Session::TakeChannel(const std::string& key) {
  if (options_.reuse_connections) {
    std::lock_guard guard(lock_);
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if ((*it)->key == key) {
        auto channel = std::move(*it);
        // base() of a reverse iterator points one element further on, hence the step: with three
        // channels and a match at index 2, it.base() is the end and next(it).base() is index 2.
        idle_.erase(std::next(it).base());
        return channel;
      }
    }
  }
  return std::make_unique<detail::Channel>(key);
}

void Session::ReturnChannel(std::unique_ptr<detail::Channel> channel) {
  if (!channel || !options_.reuse_connections) return;
  // Declared before the guard, so the evicted channel is destroyed after the lock is released.
  std::unique_ptr<detail::Channel> evicted;
  std::lock_guard guard(lock_);
  if (idle_.size() >= kMaxIdleChannels) {
    evicted = std::move(idle_.front());
    idle_.erase(idle_.begin());
  }
  idle_.push_back(std::move(channel));
}

}  // namespace orvo::http
