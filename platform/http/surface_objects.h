// Internal: the session, connection and request objects behind the handles of the WinInet and
// WinHTTP surfaces. Calls on one request handle are serialised by its call lock; only closing
// (from any thread) bypasses it, and aborts the engine request that a call may be blocked in.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/http/handle_table.h>
#include <orvo/platform/http/last_error.h>
#include <orvo/platform/http/request.h>
#include <orvo/platform/http/session.h>

namespace orvo::http::detail {

enum class HandleType { Session, Connect, Request };

struct SurfaceTimeouts {
  uint32_t resolve = 0;  // name resolution is part of connecting: bounded with it
  uint32_t connect = kMaxConnectTimeoutMs;
  uint32_t send = 0;
  uint32_t receive = 0;
};

class SurfaceObject {
 public:
  explicit SurfaceObject(HandleType t) : type(t) {}
  virtual ~SurfaceObject() = default;
  SurfaceObject(const SurfaceObject&) = delete;
  SurfaceObject& operator=(const SurfaceObject&) = delete;

  // Marks it closed, aborts work running on it, and closes its children, taking their handles
  // out of the table.
  void Close(HandleTable<SurfaceObject>& table);
  bool closed() const;
  SurfaceTimeouts timeouts() const;
  void set_timeouts(const SurfaceTimeouts& t);
  // False when this object is already closed (the child is then closed at once).
  bool AdoptChild(const std::shared_ptr<SurfaceObject>& child, HandleTable<SurfaceObject>& table);

  const HandleType type;
  uint64_t handle = 0;

 protected:
  virtual void AbortWork() {}
  mutable std::mutex lock_;
  bool closed_ = false;  // guarded by lock_

 private:
  SurfaceTimeouts timeouts_;
  std::vector<std::weak_ptr<SurfaceObject>> children_;
};

class SurfaceSession : public SurfaceObject {
 public:
  explicit SurfaceSession(std::shared_ptr<Session> s) : SurfaceObject(HandleType::Session), session(std::move(s)) {}
  const std::shared_ptr<Session> session;
};

class SurfaceConnect : public SurfaceObject {
 public:
  SurfaceConnect() : SurfaceObject(HandleType::Connect) {}
  std::shared_ptr<SurfaceSession> parent;
  std::string host;
  uint16_t port = 0;  // 0: the scheme's default
  std::string user, password;
};

class SurfaceRequest : public SurfaceObject {
 public:
  SurfaceRequest() : SurfaceObject(HandleType::Request) {}
  std::shared_ptr<SurfaceConnect> parent;
  std::string verb, object;
  std::vector<std::string> accept_types;
  bool secure = false;
  bool follow_redirects = true;
  bool use_cookies = true;
  HeaderFields added_headers;  // from the surface's add-headers call, guarded by the call lock

  std::mutex call_lock;

  // A fresh engine request for the address of this handle, set up from its method, flags,
  // time-outs, credentials and added headers; installed so that a close reaches it. Null when
  // the handle was closed meanwhile. Call lock held.
  Request* Begin();
  Request* engine() { return engine_.get(); }  // call lock held

 protected:
  void AbortWork() override;

 private:
  std::unique_ptr<Request> engine_;
};

// Failure returns of the surfaces: the code becomes the thread's last error (with the
// reason for people, when there is one).
inline bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}
inline bool Fail(uint32_t code, std::string detail) {
  SetLastError(code, std::move(detail));
  return false;
}
inline uint64_t FailHandle(uint32_t code) {
  SetLastError(code);
  return 0;
}

// The object of a handle of the wanted type; null with the last error set otherwise
// (`wrongTypeCode` is the surface's own code for a handle of another type).
template <typename T>
std::shared_ptr<T> LookupSurface(HandleTable<SurfaceObject>& table, uint64_t handle, HandleType type,
                                 uint32_t wrongTypeCode) {
  auto object = table.Find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->type != type) {
    SetLastError(wrongTypeCode);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

// Closes the object of a handle and its children; false, with the last error set, for a handle
// the table does not know.
bool CloseSurface(HandleTable<SurfaceObject>& table, uint64_t handle);

// Gives a new child of `parent` a handle and the parent's timeouts; 0, with the last error set,
// when the parent was closed meanwhile (the child is then closed at once).
uint64_t AddChildSurface(HandleTable<SurfaceObject>& table, SurfaceObject& parent,
                         const std::shared_ptr<SurfaceObject>& child);

// A request object under `parent` for `verb` (GET when empty) and `object` ("/" when empty),
// carrying a Referer header when a referrer is given. Null, with the last error set, for a verb
// that is not a token or a referrer no header can carry (`badHeaderCode`).
std::shared_ptr<SurfaceRequest> NewSurfaceRequest(std::shared_ptr<SurfaceConnect> parent, std::string_view verb,
                                                  std::string_view object, std::string_view referrer,
                                                  uint32_t badHeaderCode);

// Adds the header lines of `headers` to the request; with `replace`, each replaces the fields of
// its name, and one with an empty value only removes them. A bad line adds none of them and
// fails with `badHeaderCode`. Call lock held.
bool AddSurfaceHeaders(SurfaceRequest& request, std::string_view headers, bool replace, uint32_t badHeaderCode);

// Builds "scheme://host:port" + object for a request handle.
std::string RequestUrl(const SurfaceRequest& request);

}  // namespace orvo::http::detail
