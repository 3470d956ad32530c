// The answer (or a part of it) printed in one of the output forms.
#pragma once

#include <string>
#include <string_view>

#include <orvo/base/model/xwsdl_class.h>

namespace orvo::cli {

enum class OutputForm { kXml, kJson, kPnv };

struct OutputOptions {
  OutputForm form = OutputForm::kXml;
  bool pretty = false;       // indented XML and JSON (on a terminal, or asked)
  std::string_view nameSpace;  // of the XML document
};

// What is printed: a whole answer, or the part of it a path selects.
struct Shown {
  const TXWSDLClass* obj;
  std::string name;    // its element: the root of a whole answer, the path's last name
  std::string path;    // the selecting path (empty for a whole answer), the prefix of its pairs
  std::string holder;  // the element holding it (the answer's root for a path of one name)
};

// The text of what is shown in the form asked for. A selected value is its text alone in the
// XML and name-value forms; a selected list in XML is one document whose root is the holder's
// element, with the list's items in it.
std::string Render(const Shown& shown, const OutputOptions& o);

// The text of what is shown as one line of a stream of documents (orvo call --paginate), ending
// with a line end: one JSON document (JSON Lines), or one XML document with its declaration, a
// value as its element (<TotalNumberOfPages>3</TotalNumberOfPages>) and the line ends of its text
// written &#10; (the same text to an XML reader). A list is not one line: its items are.
std::string RenderLine(const Shown& shown, const OutputOptions& o);

// An XML document indented by two spaces; the document itself when it does not parse.
std::string PrettyXml(std::string_view xml);

}  // namespace orvo::cli
