/*
 * Draws a random UUID from libuuid and formats it as text.
 */
#include <orvo/platform/rtl/guid.h>

#include <uuid/uuid.h>


namespace orvo {

std::string CreateGuidText(bool undashed) {
  uuid_t id;
  uuid_generate_random(id);
  // 36 characters plus the terminating NUL.
  char text[37];
  uuid_unparse_upper(id, text);
  std::string s(text);
  if (undashed) std::erase(s, '-');
  return s;
}

}  // namespace orvo
