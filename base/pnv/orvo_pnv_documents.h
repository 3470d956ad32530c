// Request documents in XML or JSON read into a schema object with the checks of pairs
// (orvo_pnv_paths.h), for documents a person wrote: every element, attribute or member names a
// property of its object, every value fits its kind, and what does not fit is refused with an
// EPnvReadError naming its path in the syntax of pairs ("Pagination.EntriesPerPage",
// "itemFilter(1).value(0)"). The XML reader of answers (orvo_xml.h) is lenient instead: it skips
// what it does not know, as answers grow new elements.
//
// XML: the root element is the request's element (its name compared without regard to letter
// case, in any namespace); a repeated element of a list is its next item; attributes are the
// properties of their element's object (those of the XML Schema instance namespace left out);
// an empty value element leaves its value null; an object's text may only be blanks. The
// RequesterCredentials a request writer puts first in what it sends are left out, for every
// request (the writer puts the session's there), so that a document as sent reads.
//
// JSON: the form XWSDLObjectToJson writes (orvo_json_writer.h): the request's content, or an
// object whose one member is named after the request's element and holds the content. Members
// are read in document order; an array gives a list's items, and a list given one object or
// value alone has that one item; a value with attributes is an object of its "Value" and its
// attributes; null leaves a value null; numbers keep the text they were written with.
//
// On a refusal the object may hold the values read before it: read into a fresh object and drop
// it when the read raises.
#pragma once

#include <string_view>

#include <orvo/base/model/xwsdl_class.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

// A request document that cannot be read as one: text that is no well-formed XML or no JSON (the
// message says where, by line and column, and what), JSON that is no object, another request's
// root element.
class ERequestDocumentError : public Exception {
 public:
  using Exception::Exception;
};

// Reads the XML document `text` (any encoding it declares) into `obj`, whose element is
// `rootName` ("GetItemRequest").
void XMLRequestToXWSDLObject(TXWSDLClass& obj, std::string_view text, std::string_view rootName);

// Reads the JSON document `text` (UTF-8) into `obj`, whose element is `rootName`.
void JsonRequestToXWSDLObject(TXWSDLClass& obj, std::string_view text, std::string_view rootName);

}  // namespace orvo
