// The reader's own tokenizer for UTF-8 input, held in memory or pulled from a stream (the parse
// behind ParseBytes, ParseStream and ParseUtf8Text unless libxml2 is chosen).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <orvo/platform/xml/sax_reader.h>

namespace orvo::xml::detail {

// Parses `bytes` in place, delivering to `handler`. With `ignoreEncoding` a declared encoding
// name is taken as a name only; otherwise a declaration naming an encoding other than UTF-8
// answers nullopt before any event, for libxml2 to decode the document.
// `passed`, when given, is told now and then how far the parse has come (ParseBytes).
std::optional<ParseResult> ParseUtf8InPlace(ContentHandler& handler, std::string_view bytes, bool ignoreEncoding,
                                            const PassedFunction* passed = nullptr);

// Parses the bytes of `head` (the first of the input, all of it when `ended`), then of `read`,
// window by window: each read ends a window, and what is complete in it is read before the next
// read. The events and refusals are those of the whole input read at once, however its reads are
// cut. A declaration naming an encoding other than UTF-8 answers nullopt before any event, with
// every byte read so far in `readSoFar` and `readAll` telling whether `read` has ended. `window`,
// when not 0, sets the usual window's size (tests make it small, so that windows move often).
std::optional<ParseResult> ParseUtf8Pieces(ContentHandler& handler, std::string_view head, bool ended,
                                           const ReadFunction& read, std::string& readSoFar, bool& readAll,
                                           std::size_t window = 0);

}  // namespace orvo::xml::detail
