/*
 * Builds a new tokenizer for each call; it reads `bytes` without copying, so views given to
 * `handler` may point into them.
 */
#include <orvo/platform/xml/utf8_tokenizer.h>

namespace orvo::xml::detail {

std::optional<ParseResult> ParseUtf8InPlace(ContentHandler& handler, std::string_view bytes, bool ignoreEncoding,
                                            const PassedFunction* passed) {
  Utf8Parser<false> parser(handler, bytes, ignoreEncoding, passed);
  return parser.Run();
}

}  // namespace orvo::xml::detail
