// The reader's own tokenizer for UTF-8 input held in memory (the parse behind ParseBytes,
// ParseStream and ParseUtf8Text unless libxml2 is chosen).
#pragma once

#include <optional>
#include <string_view>

#include <orvo/platform/xml/sax_reader.h>

namespace orvo::xml::detail {

// Parses `bytes` in place, delivering to `handler`. With `ignoreEncoding` a declared encoding
// name is taken as a name only; otherwise a declaration naming an encoding other than UTF-8
// answers nullopt before any event, for libxml2 to decode the document.
// `passed`, when given, is told now and then how far the parse has come (ParseBytes).
std::optional<ParseResult> ParseUtf8InPlace(ContentHandler& handler, std::string_view bytes, bool ignoreEncoding,
                                            const PassedFunction* passed = nullptr);

}  // namespace orvo::xml::detail
