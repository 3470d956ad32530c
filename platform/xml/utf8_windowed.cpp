/*
 * Runs a UTF-8 parser over a head and a read function, handing back what was read when it gives no
 * result.
 */
#include <orvo/platform/xml/utf8_tokenizer.h>

namespace orvo::xml::detail {

std::optional<ParseResult> ParseUtf8Pieces(ContentHandler& handler, std::string_view head, bool ended,
                                           const ReadFunction& read, std::string& readSoFar, bool& readAll,
                                           std::size_t window) {
  Utf8Parser<true> parser(handler, head, ended, read, window);
  std::optional<ParseResult> r = parser.Run();
  // With a result, readSoFar and readAll keep the caller's values; without one, they must be
  // filled before the local parser is destroyed.
  if (!r) {
    readSoFar.assign(parser.ReadSoFar());
    readAll = parser.ReadAll();
  }
  return r;
}

}  // namespace orvo::xml::detail
