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
// replaced, the count itself appends a new item. An empty value at a new item's index
// ("InventoryStatus(0)=") appends the item with nothing set, unless it is a value that takes
// empty text: the line XWSDLObjectToPNVLines writes for such an item, so that the items after it
// keep their indexes. The text is stored only when it fits the value's kind (orvo_value_text.h);
// otherwise nothing changes (an item the pair appended is taken out again) and EPnvReadError
// names the path.
// Messages name schema types ("ItemType", not the class) and, for a name that is no property,
// the nearest few property names.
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
// that is no property, a list without index before the path's end and an index of what is no
// list raise EPnvReadError. Nothing is built.
const TXWSDLClass* PNVFindPath(const TXWSDLClass& obj, std::string_view path);

// Raises EPnvReadError as PNVFindPath would for `path` below any object of class `cls`, so
// that a path can be checked before the object (an answer, say) exists; else the class of what
// the path reaches (an item's class after an index, a list's class without one).
const ClassInfo& PNVCheckPath(const ClassInfo& cls, std::string_view path);

// Every non-null value below `obj` as a line "<path>=<value>\n", in property order, paths as
// above below `prefix` (an object's path; empty for `obj` itself); nested objects, lists and
// the attributes of values included; a list item with nothing set (an empty object, a null
// value) is the one line "<path>(<index>)=". The value is written as it is, but for CR and LF,
// written %0D and %0A so that each line is one pair, and a "%" that would read as one of the
// three escapes (%0A, %0D, %25, any letter case), written %25: "100%" stays "100%".
std::string XWSDLObjectToPNVLines(const TXWSDLClass& obj, std::string_view prefix = {});
// The value of such a line (or of a pair typed by hand) as stored: %0A, %0D and %25 decoded,
// any other "%" kept as it is.
std::string PNVLineValue(std::string_view text);

}  // namespace orvo
