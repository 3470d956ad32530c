// The calling thread's last error number, shared by every function surface as on the host
// platform, plus the system error numbers those surfaces report and their texts.
#pragma once

#include <cstdint>
#include <string>

#include <orvo/platform/http/error.h>

namespace orvo::http {

uint32_t GetLastError();
void SetLastError(uint32_t code);
// The same, with a reason for people that goes with the number: what went wrong and the address
// it concerns ("connection refused (127.0.0.1:9)"). Setting a number alone clears it.
void SetLastError(uint32_t code, std::string detail);
std::string GetLastErrorDetail();

// The system's text for a system error number (a small table of the numbers these surfaces
// use), or "Unknown error." for any other.
std::string SystemErrorText(uint32_t code);

inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr uint32_t ERROR_NOT_CONNECTED = 2250;

}  // namespace orvo::http
