// The steps of a path below a schema object, shared by the readers of pairs and of request
// documents so that both check alike and say the same: the property of a name, the child it
// holds, a value's text. Each raises EPnvReadError naming `where`, the path reached.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/pnv/orvo_pnv_paths.h>

namespace orvo::pnv_detail {

// The names of the schema properties of `obj` as a path spells them (without the leading "_").
std::vector<std::string_view> PropertyNames(const TXWSDLClass& obj);
// The schema property `name` of `obj` (letter case ignored, with or without the leading "_");
// for a name that is none: "<type> has no property <name>", with the nearest names.
const PropInfo& FindProp(const TXWSDLClass& obj, std::string_view name, const std::string& where);
// The child that `p` of `obj` holds, built when it was not (`name` as the path spells it).
TXWSDLClass& ChildForWriting(TXWSDLClass& obj, const PropInfo& p, std::string_view name, const std::string& where);
// Stores `text` into `target` when it is a value and the text fits the value's kind.
void StoreText(TXWSDLClass& target, std::string_view text, const std::string& where);
// The refusal of a value given to an object: its type, and one of its properties as an example.
[[noreturn]] void RefuseObjectValue(const TXWSDLClass& obj, const std::string& where);

}  // namespace orvo::pnv_detail
