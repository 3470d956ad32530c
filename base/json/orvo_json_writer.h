// Schema objects written as JSON, in the shape the JSON-to-XML converter (orvo_json.h) reads
// back into the same object:
//   the object        a JSON object of its non-null properties, in property order, each named
//                     as its element (the property name less one leading "_")
//   a value           a boolean for booleans; a number for int, long, float and double values
//                     whose text is a number (a text that is none, INF or NaN stays a string);
//                     a string otherwise (dates as their ISO 8601 text, binary values as base64)
//                     a value whose text is empty is written as a null one (left out), as the
//                     reader takes an empty element for no value
//   a value with attributes set   an object: "Value" with the value, then the attributes
//   a list            an array of its items, in order (a list without items is left out)
//   a child object    a JSON object, left out when null
// Read back, a value with attributes needs the reader's SetValueElementIsValue(true).
#pragma once

#include <atomic>
#include <string>

#include <orvo/base/model/xwsdl_class.h>

namespace orvo {

// The JSON text of `obj` (indented by two spaces when `pretty`, else on one line). Texts that
// are not UTF-8 are written with U+FFFD in place of the bad bytes. A set abort flag ends the
// walk with what was written so far closed.
std::string XWSDLObjectToJson(const TXWSDLClass& obj, bool pretty = false, const std::atomic<bool>* pAbort = nullptr);

// The JSON of `obj` as it stands as a property's value: a scalar, an array or an object as
// above ("null" when it is null).
std::string XWSDLValueToJson(const TXWSDLClass& obj, bool pretty = false);

}  // namespace orvo
