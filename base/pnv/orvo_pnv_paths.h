// Paths of name-value pairs: pairs read into a schema object (the reverse of the writer of
// orvo_pnv.h), the object at a path, and every value of a tree written as a pair.
//
// A path is property names joined by ".", each name of a list followed by its index:
//   ItemID                      a value of the object
//   Pagination.EntriesPerPage   a value of a child object (built when it was not)
//   itemFilter(0).name          a value of the first item of a list of objects
//   itemFilter(0).value(1)      the second item of a list of values
//   Name.currencyID             an attribute of a value
// Names are matched without regard to letter case, with or without the leading "_" of the
// property name. A list index is at most the list's count: the index of an item there is
// replaced, the count itself appends a new item. The text is stored only when it fits the
// value's kind (orvo_value_text.h); otherwise nothing changes and EPnvReadError names the path.
#pragma once

#include <string>
#include <string_view>

#include <orvo/base/model/xwsdl_class.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

// A pair that does not fit the object: the message is "<path>: <why>".
class EPnvReadError : public Exception {
 public:
  EPnvReadError(std::string path, const std::string& why) : Exception(path + ": " + why), path_(std::move(path)) {}
  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
};

// Stores `value` (taken as it is, not percent-decoded) at `path` below `obj`.
void PNVPairToXWSDLObject(TXWSDLClass& obj, std::string_view path, std::string_view value);

// Reads the pairs of `text` into `obj` in order: pairs end with `separator` (the last may go
// without), each is path "=" percent-encoded value; empty pairs are skipped. The first pair
// that does not fit raises, with the pairs before it stored.
void PNVToXWSDLObject(TXWSDLClass& obj, std::string_view text, char separator = '&');

// The object at `path` below `obj` (the path's syntax as above; an empty path is `obj`), or
// null when the tree does not hold it (a child never built, an index beyond the list). A name
// that is no property raises EPnvReadError. Nothing is built.
const TXWSDLClass* PNVFindPath(const TXWSDLClass& obj, std::string_view path);

// Every non-null value below `obj` as a line "<path>=<value>\n", in property order, paths as
// above below `prefix` (an object's path; empty for `obj` itself); nested objects, lists and
// the attributes of values included. In the value, "%", CR and LF are written as %25, %0D and
// %0A, so that each line is one pair and PercentDecode gives the value back.
std::string XWSDLObjectToPNVLines(const TXWSDLClass& obj, std::string_view prefix = {});

}  // namespace orvo
