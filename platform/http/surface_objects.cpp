/*
 * Builds, links and tears down the tree of session, connection and request objects behind the
 * surfaces' handles. A child holds its parent strongly while the parent lists it weakly, so an
 * open request keeps its ancestors alive and closing runs from the top down. A new child gets its
 * handle first and is then adopted; if the parent closed in between, the handle is taken back.
 * Each object's lock_ covers its closed flag, children, time-outs and installed engine request.
 */
#include <orvo/platform/http/surface_objects.h>

#include <orvo/platform/http/header_line.h>
#include <orvo/platform/http/url.h>

namespace orvo::http::detail {

void SurfaceObject::Close(HandleTable<SurfaceObject>& table) {
  std::vector<std::weak_ptr<SurfaceObject>> children;
  {
    std::lock_guard guard(lock_);
    if (closed_) return;
    closed_ = true;
    children.swap(children_);
  }
  // lock_ must be released by here: SurfaceRequest::AbortWork takes it again, and std::mutex is
  // not recursive.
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
      // Drops entries of children already destroyed, so a long-lived parent's list does not grow
      // with each child it ever had.
      std::erase_if(children_, [](const std::weak_ptr<SurfaceObject>& w) { return w.expired(); });
      children_.push_back(child);
      return true;
    }
  }
  // The parent's Close has already taken its list, so it would never reach this child; it is
  // closed here instead.
  table.Remove(child->handle);
  child->Close(table);
  return false;
}

Request* SurfaceRequest::Begin() {
  auto fresh = std::make_unique<Request>(parent->parent->session);
  fresh->SetMethod(verb);
  fresh->SetUrl(RequestUrl(*this));
  fresh->SetAcceptTypes(accept_types);
  fresh->SetFollowRedirects(follow_redirects);
  fresh->SetUseCookies(use_cookies);
  SurfaceTimeouts t = timeouts();
  fresh->SetTimeouts({t.connect, t.send, t.receive});
  if (!parent->user.empty()) fresh->SetCredentials(parent->user, parent->password);
  for (const auto& field : added_headers) fresh->AddHeader(field.name, field.value);
  // Declared outside the locked block, so the replaced engine is destroyed only after lock_ is
  // released.
  std::unique_ptr<Request> old;
  {
    std::lock_guard guard(lock_);
    // The close may have run AbortWork already, so an engine installed now would never be aborted.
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

bool CloseSurface(HandleTable<SurfaceObject>& table, uint64_t handle) {
  auto object = table.Remove(handle);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  object->Close(table);
  return true;
}

uint64_t AddChildSurface(HandleTable<SurfaceObject>& table, SurfaceObject& parent,
                         const std::shared_ptr<SurfaceObject>& child) {
  child->set_timeouts(parent.timeouts());
  // The handle is stored before adoption because AdoptChild removes it from the table by
  // child->handle when the parent is closed.
  child->handle = table.Add(child);
  if (!parent.AdoptChild(child, table)) return FailHandle(ERROR_INVALID_HANDLE);
  return child->handle;
}

std::shared_ptr<SurfaceRequest> NewSurfaceRequest(std::shared_ptr<SurfaceConnect> parent, std::string_view verb,
                                                  std::string_view object, std::string_view referrer,
                                                  uint32_t badHeaderCode) {
  std::string method = verb.empty() ? "GET" : std::string(verb);
  if (!IsToken(method)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!referrer.empty() && !CheckHeader("Referer", referrer).empty()) {
    SetLastError(badHeaderCode);
    return nullptr;
  }
  auto request = std::make_shared<SurfaceRequest>();
  request->parent = std::move(parent);
  request->verb = std::move(method);
  request->object = object.empty() ? "/" : std::string(object);
  if (!referrer.empty()) request->added_headers.push_back({"Referer", std::string(referrer)});
  return request;
}

bool AddSurfaceHeaders(SurfaceRequest& request, std::string_view headers, bool replace, uint32_t badHeaderCode) {
  std::vector<HeaderField> fields;
  // All lines are checked before the request changes, so a bad third line leaves the first two out
  // as well.
  for (std::string_view line : SplitHeaderText(headers)) {
    if (!CheckHeaderLine(line).empty()) return Fail(badHeaderCode);
    fields.push_back(SplitHeaderLine(line));
  }
  for (auto& field : fields) {
    if (replace) {
      // This also removes fields added earlier in the same call: replacing with "A: 1" and "A: 2"
      // leaves only "A: 2".
      std::erase_if(request.added_headers, [&](const HeaderField& f) { return EqualsIgnoreCase(f.name, field.name); });
      if (field.value.empty()) continue;
    }
    request.added_headers.push_back(std::move(field));
  }
  return true;
}

std::string RequestUrl(const SurfaceRequest& request) {
  Scheme scheme = request.secure ? Scheme::Https : Scheme::Http;
  // Port 0 on a secure request becomes 443, which BuildUrl then leaves out of the text.
  uint16_t port = request.parent->port ? request.parent->port : DefaultPort(scheme);
  return BuildUrl(scheme, request.parent->host, port, request.object);
}

}  // namespace orvo::http::detail
