// A request object as name-value pairs, for services that take their requests in the query of
// an address.
//
// Each pair is path "=" value, followed by the separator (the last one too); an object with
// nothing to write gives the empty text. Properties come in property order (ancestors' first):
//   a value         "<prefix><name>=<value>" when not null; its own attributes are not written
//   a list          each item under the prefix "<prefix><name>(<index>)." with indexes from 0
//                   (an item that writes nothing keeps its index); an item that is itself a
//                   value writes "<prefix><name>(<index>)=<value>" and then its attributes
//                   under the item's prefix
//   another object  not null: raises kPnvNestedObjectText (nested objects go only in lists)
// The name is the property name less one leading "_". Values are percent-encoded (every byte
// but A-Z a-z 0-9 - . _ ~); paths are schema names and need no encoding.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include <orvo/base/model/xwsdl_class.h>

namespace orvo {

inline constexpr const char* kPnvNestedObjectText = "XWSDLObjectToPNVInternal TXWSDLClass Not Implemented";

// The pairs of `obj`. A set abort flag (looked at on entry to every object) ends the walk
// quietly with the text as far as it got; the caller looks at its flag afterwards.
std::string XWSDLObjectToPNV(const TXWSDLClass& obj, std::string_view separator, const std::atomic<bool>* pAbort);

}  // namespace orvo
