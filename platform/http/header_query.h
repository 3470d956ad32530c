// Internal: the header queries that the WinInet and WinHTTP surfaces share (their information
// levels, modifiers and buffer rules are the same).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <orvo/platform/http/request.h>
#include <orvo/platform/http/url.h>

namespace orvo::http::detail {

inline constexpr uint32_t kQueryLevelMask = 0x0000FFFF;
inline constexpr uint32_t kQueryFlagRequestHeaders = 0x80000000;
inline constexpr uint32_t kQueryFlagNumber = 0x20000000;
inline constexpr uint32_t kQueryStatusCode = 19;
inline constexpr uint32_t kQueryCustom = 65535;

enum class QueryOutcome { Found, NotFound, InvalidLevel };

// The text of the level for the answer (or, with kQueryFlagRequestHeaders, the request lines).
// `index` selects among repeated headers and is advanced past the one found.
QueryOutcome QueryHeaderText(const Request& request, uint32_t info_level, std::string_view custom_name,
                             uint32_t* index, std::string& text);

// Bytes that the text takes in a wide-character buffer, without its terminator.
inline uint32_t WideBytes(std::string_view text) { return static_cast<uint32_t>(CountChars(text) * 2); }

// A query of either surface: the header's text into `text` when it fits a wide-character buffer
// of `buffer_length` bytes (which becomes the bytes taken); otherwise false with the last error
// set: the surface's `not_found` or `invalid_query` code, or ERROR_INSUFFICIENT_BUFFER with the
// bytes needed and the index left where it was. `name` may view `text`.
bool QueryHeaderForBuffer(const Request& request, uint32_t info_level, std::string_view name, uint32_t* index,
                          std::string& text, uint32_t& buffer_length, uint32_t not_found, uint32_t invalid_query);

// The number form of a queried header: decimal digits that fit 32 bits, else false with the
// last error `invalid_query`.
bool HeaderNumber(const std::string& text, uint32_t& number, uint32_t invalid_query);

}  // namespace orvo::http::detail
