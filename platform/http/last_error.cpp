/*
 * Keeps an error number and its explanation per thread, so a failure on one thread never
 * overwrites another's. The two SetLastError forms replace both together, and reading resets
 * neither.
 */
#include <orvo/platform/http/last_error.h>

namespace orvo::http {
namespace {
thread_local uint32_t t_last_error = 0;
thread_local std::string t_last_detail;
}  // namespace

uint32_t GetLastError() { return t_last_error; }
void SetLastError(uint32_t code) {
  t_last_error = code;
  // Without this an explanation from an earlier failure would appear beside the new number.
  t_last_detail.clear();
}
void SetLastError(uint32_t code, std::string detail) {
  t_last_error = code;
  t_last_detail = std::move(detail);
}
// Returns a copy, which stays valid when a later call sets another error.
std::string GetLastErrorDetail() { return t_last_detail; }

std::string SystemErrorText(uint32_t code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The file was not found.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is not valid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory is available.";
    case ERROR_NOT_SUPPORTED: return "The request is not supported.";
    case ERROR_INVALID_PARAMETER: return "A parameter is not valid.";
    case ERROR_INSUFFICIENT_BUFFER: return "The buffer is too small for the data.";
    case ERROR_NOT_CONNECTED: return "The network connection does not exist.";
    default: return "Unknown error.";
  }
}

}  // namespace orvo::http
