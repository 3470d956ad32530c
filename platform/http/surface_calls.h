// Internal: the calls that the WinInet and WinHTTP surfaces make alike, written once. Each
// surface owns one SurfaceCalls (its handle table and its own numbers) and keeps only its own
// names, options and checks. A call that fails returns false (or handle 0) with the calling
// thread's last error set; an engine failure carries its reason and the address it concerns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/http/error.h>
#include <orvo/platform/http/surface_objects.h>
#include <orvo/platform/http/url_components.h>

namespace orvo::http::detail {

// The numbers that are the same on both surfaces: the access types of a session's opening (the
// preconfigured ones take the environment's proxy settings), its asynchronous flag (refused:
// every call is synchronous), and error numbers.
enum : uint32_t { kAccessPreconfig = 0, kAccessDirect = 1, kAccessNamedProxy = 3, kAccessPreconfigNoAutoProxy = 4 };
enum : uint32_t { kOpenAsync = 0x10000000 };
enum : uint32_t {
  kOperationCancelled = 12017, kIncorrectHandleType = 12018, kIncorrectHandleState = 12019,
  kHeaderNotFound = 12150, kInvalidQueryRequest = 12154
};

// The numbers where the two surfaces differ.
struct SurfaceNumbers {
  int scheme_http, scheme_https;   // the address parts' scheme numbers
  uint32_t invalid_header;         // a refused header line or referrer
  uint32_t (*of_kind)(ErrorKind);  // an engine failure
};

struct SurfaceRequestFlags {
  bool secure = false;
  bool follow_redirects = true;
  bool use_cookies = true;
};

class SurfaceCalls {
 public:
  explicit SurfaceCalls(const SurfaceNumbers& numbers) : numbers_(numbers) {}
  SurfaceCalls(const SurfaceCalls&) = delete;
  SurfaceCalls& operator=(const SurfaceCalls&) = delete;

  // The object of a handle of any type, or of the wanted one.
  std::shared_ptr<SurfaceObject> Find(uint64_t handle);
  template <typename T>
  std::shared_ptr<T> Lookup(uint64_t handle, HandleType type) {
    return LookupSurface<T>(table_, handle, type, kIncorrectHandleType);
  }
  // A failed engine request: its kind as this surface's number, with its reason.
  bool FailOf(const Request& engine) const;

  // Cracks an address into parts of the capacities set; a failure tells why, with the address.
  bool CrackUrl(std::string_view url, uint32_t flags, UrlComponents& components) const;

  // A session handle (`access_type` one of kAccess*), starting with the time-outs given.
  uint64_t Open(std::string_view agent, uint32_t access_type, std::string_view proxy, std::string_view proxy_bypass,
                uint32_t flags, bool process_cookies, const SurfaceTimeouts& timeouts);
  bool Close(uint64_t handle) { return CloseSurface(table_, handle); }
  // `arguments_ok` is the result of the surface's own checks of its other arguments: false fails
  // with ERROR_INVALID_PARAMETER once the handle is known to be good.
  uint64_t Connect(uint64_t session, std::string_view server, uint16_t port, std::string_view user,
                   std::string_view password, bool arguments_ok);
  uint64_t OpenRequest(uint64_t connect, std::string_view verb, std::string_view object, std::string_view referrer,
                       const std::vector<std::string>* accept_types, SurfaceRequestFlags flags);
  bool AddHeaders(uint64_t request, std::string_view headers, bool replace);
  // Begins a fresh exchange with the header lines and a copy of the body and sends it; with
  // `receive`, also waits for the final answer's status and headers.
  bool Send(uint64_t request, std::string_view headers, const void* body, uint32_t length, bool arguments_ok,
            bool receive);
  // A header query in text form (the buffer rules of QueryHeaderForBuffer; the number flag is
  // refused) and in number form (the number flag required).
  bool QueryHeaders(uint64_t request, uint32_t info_level, std::string_view name, std::string& text,
                    uint32_t& buffer_length, uint32_t* index);
  bool QueryHeaders(uint64_t request, uint32_t info_level, std::string_view name, uint32_t& number,
                    uint32_t* index);
  // A piece of the answer's body; `read` 0 at its end.
  bool Read(uint64_t request, void* buffer, uint32_t to_read, uint32_t* read);

 private:
  const SurfaceNumbers numbers_;
  HandleTable<SurfaceObject> table_;
};

// An option's number from the caller's buffer of `length` bytes; `bad_length` is the surface's
// number for a buffer of another size.
bool ReadOptionNumber(const void* buffer, uint32_t length, uint32_t& value, uint32_t bad_length);
// An option's value of `size` bytes into the caller's buffer of `*length` bytes, which becomes
// the size; a smaller buffer fails with ERROR_INSUFFICIENT_BUFFER and the size needed.
bool WriteOptionValue(void* buffer, uint32_t* length, const void* value, uint32_t size);

}  // namespace orvo::http::detail
