#include "platform/http/surface_objects.h"

#include "platform/http/url.h"

namespace orvo::http::detail {

void SurfaceObject::Close(HandleTable<SurfaceObject>& table) {
  std::vector<std::weak_ptr<SurfaceObject>> children;
  {
    std::lock_guard guard(lock_);
    if (closed_) return;
    closed_ = true;
    children.swap(children_);
  }
  AbortWork();
  for (auto& weak : children) {
    if (auto child = weak.lock()) {
      table.Remove(child->handle);
      child->Close(table);
    }
  }
}

bool SurfaceObject::closed() const {
  std::lock_guard guard(lock_);
  return closed_;
}

SurfaceTimeouts SurfaceObject::timeouts() const {
  std::lock_guard guard(lock_);
  return timeouts_;
}

void SurfaceObject::set_timeouts(const SurfaceTimeouts& t) {
  std::lock_guard guard(lock_);
  timeouts_ = t;
}

bool SurfaceObject::AdoptChild(const std::shared_ptr<SurfaceObject>& child, HandleTable<SurfaceObject>& table) {
  {
    std::lock_guard guard(lock_);
    if (!closed_) {
      std::erase_if(children_, [](const std::weak_ptr<SurfaceObject>& w) { return w.expired(); });
      children_.push_back(child);
      return true;
    }
  }
  table.Remove(child->handle);
  child->Close(table);
  return false;
}

Request* SurfaceRequest::Begin() {
  auto fresh = std::make_unique<Request>(parent->parent->session);
  std::unique_ptr<Request> old;
  {
    std::lock_guard guard(lock_);
    if (closed_) return nullptr;
    old = std::move(engine_);
    engine_ = std::move(fresh);
  }
  return engine_.get();
}

void SurfaceRequest::AbortWork() {
  std::lock_guard guard(lock_);
  if (engine_) engine_->Abort();
}

std::string RequestUrl(const SurfaceRequest& request) {
  Scheme scheme = request.secure ? Scheme::Https : Scheme::Http;
  uint16_t port = request.parent->port ? request.parent->port : DefaultPort(scheme);
  std::string object = request.object;
  return BuildUrl(scheme, request.parent->host, port, object);
}

}  // namespace orvo::http::detail
