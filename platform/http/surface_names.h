// The names that the WinInet and WinHTTP surfaces share, taken into each surface's namespace by
// wininet.h and winhttp.h: the handle type, the address parts record, the calling thread's last
// error and the flags of address cracking.
#pragma once

#include <cstdint>

#include <orvo/platform/http/last_error.h>
#include <orvo/platform/http/url_components.h>

namespace orvo::http::surface_names {

using HINTERNET = std::uint64_t;  // 0: none
using URL_COMPONENTS = UrlComponents;
using http::GetLastError;
using http::SetLastError;

inline constexpr uint32_t ICU_DECODE = kCrackDecode;
inline constexpr uint32_t ICU_ESCAPE = 0x80000000;  // accepted, changes nothing

}  // namespace orvo::http::surface_names
