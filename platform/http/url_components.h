// The address parts record that both function surfaces fill when they crack an address, and
// the cracking itself. Each part has a capacity set by the caller in characters (UTF-16 units,
// terminator included, as the wide-character buffers count them; 0: the part is not wanted)
// and receives the part's length. A part that does not fit fails the whole call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::http {

struct UrlComponents {
  uint32_t struct_size = sizeof(UrlComponents);
  std::string scheme;
  uint32_t scheme_length = 0;
  int scheme_number = 0;  // the surface's numbering
  std::string host_name;
  uint32_t host_name_length = 0;
  uint16_t port = 0;  // the scheme's default when the address names none
  std::string user_name;
  uint32_t user_name_length = 0;
  std::string password;
  uint32_t password_length = 0;
  std::string url_path;
  uint32_t url_path_length = 0;
  std::string extra_info;  // "?query" and "#fragment"
  uint32_t extra_info_length = 0;
};

// Flag shared by both surfaces: percent-decode the parts. Only the user name and password are
// decoded; the path and the extra information are always returned as they stand, so that a
// request built from them sends the address exactly as given.
inline constexpr uint32_t kCrackDecode = 0x10000000;

namespace detail {
inline constexpr uint32_t kCrackInvalidUrl = 12005;
inline constexpr uint32_t kCrackUnrecognizedScheme = 12006;
// 0 or the error number: 12005 invalid address, 12006 unknown scheme, 122 a part too long,
// 87 a record whose size field is wrong.
uint32_t CrackUrlComponents(std::string_view url, uint32_t flags, UrlComponents& components, int http_number,
                            int https_number);
}  // namespace detail

}  // namespace orvo::http
