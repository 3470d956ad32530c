// Random GUIDs as text.
#pragma once

#include <string>

namespace orvo {

// A new random (version 4) GUID as upper-case hexadecimal digits: 8-4-4-4-12 with dashes,
// or the 32 digits alone when `undashed`. No braces.
std::string CreateGuidText(bool undashed);

}  // namespace orvo
