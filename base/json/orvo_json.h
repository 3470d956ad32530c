// JSON answers as XML documents, for the services that answer in JSON while every response
// object is filled by the XML reader.
//
// The document: the declaration <?xml version="1.0" encoding="UTF-8"?> with nothing after it,
// then <root>, the members of the answer's top-level object, </root>; UTF-8 without a
// byte-order mark, no whitespace, attributes or namespaces. Each member becomes elements named
// after it, in ascending order of the names (UTF-16 code units: "B" before "a"):
//   an object      <n>its members</n>  (an empty one <n></n>)
//   an array       one element per item in index order, each converted as a member named n
//                  (an empty array gives nothing)
//   a scalar       <n>text</n>: a string's value, true, false, null, the number's text
// Text escapes & < > and writes CR as &#13; so that the reader hands it back.
//
// The answer comes from the network, so the document is always well-formed and holds only
// what the answer says: a member whose name is no XML name without colon is left out with its
// value, and a character XML cannot hold (a control other than tab, LF and CR; U+FFFE, U+FFFF)
// is written as U+FFFD. Text that is not JSON (or nested beyond 200 levels), and a top-level
// value that is no object, give the empty root; so does a text whose objects use more than
// 100,000 distinct member names (json::kMaxDistinctNames), which the reading of the text
// refuses at the first name past the bound.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include <orvo/platform/rtl/streams.h>

namespace orvo {

// Reads the JSON from the stream's start (the stream is left at its end) and returns the
// document with root element `rootName`. Only a read error of the stream raises. The abort flag
// is looked at between pieces of the reading (every 64 KiB of text) and of the writing (every
// few thousand values, and every 64 KiB of a long text); a set flag ends the conversion quietly
// with the empty root, and the caller looks at its flag afterwards.
std::string JsonStreamToUTF8XMLString(TStream& stream, std::string_view rootName,
                                      const std::atomic<bool>* pAbort = nullptr);

// The same document written into `target` (emptied first, left at position 0) as it is made,
// without the copy of a returned text: what a call keeps as its capture. True with the whole
// document, false when the abort flag ended the conversion (`target` is then empty). A text of
// more than 100,000 distinct member names raises json::ETooManyNames, naming the bound, while
// it is read (`target` stays empty), so that the caller can say why the answer is refused.
bool JsonStreamToUTF8XMLStream(TStream& stream, std::string_view rootName, TMemoryStream& target,
                               const std::atomic<bool>* pAbort = nullptr);

// The root name for a response class: its name after the first "_", cut before the first
// "Type" after it ("TeBayCA_GetUserAlertsResponseType" gives "GetUserAlertsResponse"); without
// such a "Type", the whole rest ("TeBayCA_GetUserAlertsResponse" gives "GetUserAlertsResponse").
std::string JsonRootNameOf(std::string_view className);

}  // namespace orvo
