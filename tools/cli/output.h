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

// The text of `obj` in the form asked for. `name` is the element of the XML document (the root
// for a whole answer, the last name of a selected path) and `prefix` the path of the object for
// the name-value form. A selected value is its text alone in the XML and name-value forms.
std::string Render(const TXWSDLClass& obj, std::string_view name, std::string_view prefix, const OutputOptions& o);

// An XML document indented by two spaces; the document itself when it does not parse.
std::string PrettyXml(std::string_view xml);

}  // namespace orvo::cli
