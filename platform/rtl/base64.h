// Base64 in the text form of the platform's binary-to-string conversion: standard alphabet
// with "=" padding, lines of 64 characters, each line (the last too) ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// The full conversion output, final CR LF included.
std::string Base64EncodeLines(const uint8_t* data, size_t size);
// Decodes base64 text; CR, LF, blanks and tabs between characters are accepted. Anything
// else (a foreign character, bad padding, a length that is not a whole number of groups)
// raises EConvertError.
std::vector<uint8_t> Base64Decode(std::string_view text);

}  // namespace orvo
