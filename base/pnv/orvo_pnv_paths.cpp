#include <orvo/base/pnv/orvo_pnv_paths.h>

#include <charconv>

#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/orvo_value_text.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>
#include <orvo/platform/http/url.h>

namespace orvo {

namespace {

// Lists grow one item at a time; an index far beyond that is a typing error, not a request.
constexpr int32_t kMaxIndex = 1'000'000;

struct Segment {
  std::string_view name;
  bool indexed = false;
  int32_t index = 0;
};

// The names of the properties of `obj`, for the message of an unknown one.
std::string PropertyNames(const TXWSDLClass& obj) {
  RTTIEntry e(&obj, obj.getRTTIID());
  std::string names;
  for (int i = 0; i < e->PropCnt; ++i) {
    if (!e->PropList[static_cast<size_t>(i)]->type->Has(kClassSchema)) continue;
    if (!names.empty()) names += ", ";
    std::string_view n = TORVORTTICache::Name(e.get(), i);
    if (!n.empty() && n.front() == '_') n.remove_prefix(1);
    names += n;
  }
  return names.empty() ? "none" : names;
}

Segment ParseSegment(std::string_view path, std::string_view seg) {
  Segment s;
  size_t open = seg.find('(');
  s.name = seg.substr(0, open);
  if (s.name.empty()) throw EPnvReadError(std::string(path), "empty name in the path");
  if (open == std::string_view::npos) return s;
  std::string_view digits = seg.substr(open + 1);
  if (digits.empty() || digits.back() != ')')
    throw EPnvReadError(std::string(path), "index of " + std::string(s.name) + " not closed with \")\"");
  digits.remove_suffix(1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), s.index);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || s.index < 0 || s.index > kMaxIndex)
    throw EPnvReadError(std::string(path), "bad index \"" + std::string(digits) + "\" of " + std::string(s.name));
  s.indexed = true;
  return s;
}

// The schema property `name` of `obj`; raises for a name that is none (`where` is the path).
const PropInfo& FindProp(const TXWSDLClass& obj, std::string_view name, const std::string& where) {
  RTTIEntry e(&obj, obj.getRTTIID());
  int i = TORVORTTICache::ByName(e.get(), name);
  if (i < 0 && (name.empty() || name.front() != '_')) i = TORVORTTICache::ByName(e.get(), "_" + std::string(name));
  const PropInfo* p = i < 0 ? nullptr : e->PropList[static_cast<size_t>(i)];
  if (!p || !p->type->Has(kClassSchema))
    throw EPnvReadError(where, std::string(obj.ClassName()) + " has no property " + std::string(name) + " (it has " +
                                   PropertyNames(obj) + ")");
  return *p;
}

}  // namespace

void PNVPairToXWSDLObject(TXWSDLClass& obj, std::string_view path, std::string_view value) {
  const std::string where(path);
  if (path.empty()) throw EPnvReadError(where, "empty path");
  TXWSDLClass* cur = &obj;
  std::string_view rest = path;
  while (true) {
    size_t dot = rest.find('.');
    Segment seg = ParseSegment(path, rest.substr(0, dot));
    TXWSDLClass* child = cur->GetProp(FindProp(*cur, seg.name, where));
    if (!child) throw EPnvReadError(where, std::string(seg.name) + " is set to nothing and takes no values");
    if (auto* list = DynCast<TXWSDLArray>(child)) {
      if (!seg.indexed)
        throw EPnvReadError(where, std::string(seg.name) + " is a list: give an index, as " + std::string(seg.name) +
                                       "(0)");
      if (seg.index > list->Count())
        throw EPnvReadError(where, "index " + std::to_string(seg.index) + " of " + std::string(seg.name) +
                                       " is beyond the next item (the list has " + std::to_string(list->Count()) +
                                       (list->Count() == 1 ? " item)" : " items)"));
      child = seg.index < list->Count() ? list->Get(seg.index) : list->New();
    } else if (seg.indexed) {
      throw EPnvReadError(where, std::string(seg.name) + " is not a list and takes no index");
    }
    cur = child;
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
  }
  auto* v = DynCast<TXWSDLType>(cur);
  if (!v)
    throw EPnvReadError(where, "an object of class " + std::string(cur->ClassName()) +
                                   ", not a value: give one of its properties (" + PropertyNames(*cur) + ")");
  std::string why;
  if (!ValueTextFits(*v, value, &why)) throw EPnvReadError(where, why);
  try {
    v->SetW3CValue(value);
  } catch (const Exception& e) {
    throw EPnvReadError(where, e.what());
  }
}

void PNVToXWSDLObject(TXWSDLClass& obj, std::string_view text, char separator) {
  while (!text.empty()) {
    size_t end = text.find(separator);
    std::string_view pair = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) throw EPnvReadError(std::string(pair), "no \"=\" between path and value");
    PNVPairToXWSDLObject(obj, pair.substr(0, eq), http::PercentDecode(pair.substr(eq + 1)));
  }
}

const TXWSDLClass* PNVFindPath(const TXWSDLClass& obj, std::string_view path) {
  const std::string where(path);
  const TXWSDLClass* cur = &obj;
  std::string_view rest = path;
  while (!rest.empty() && cur) {
    size_t dot = rest.find('.');
    Segment seg = ParseSegment(path, rest.substr(0, dot));
    const TXWSDLClass* child = TXWSDLClass::BuiltChild(cur, FindProp(*cur, seg.name, where));
    if (auto* list = DynCast<TXWSDLArray>(child); list && seg.indexed) {
      child = seg.index < list->Count() ? list->Get(seg.index) : nullptr;
    } else if (seg.indexed && child) {
      throw EPnvReadError(where, std::string(seg.name) + " is not a list and takes no index");
    }
    cur = child;
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return cur;
}

namespace {

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '%') out += "%25";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
}

void WriteLines(const TXWSDLClass& obj, const std::string& path, std::string& out) {
  if (auto* list = DynCast<TXWSDLArray>(&obj)) {
    for (int32_t k = 0; k < list->Count(); ++k)
      if (const TXWSDLClass* item = list->Get(k)) WriteLines(*item, path + "(" + std::to_string(k) + ")", out);
    return;
  }
  if (auto* value = DynCast<TXWSDLType>(&obj); value && !value->IsNull()) {
    out += path;
    out += '=';
    AppendEscaped(out, value->GetW3CValue());
    out += '\n';
  }
  RTTIEntry e(&obj, obj.getRTTIID());
  for (int i = 0; i < e->PropCnt; ++i) {
    const PropInfo& p = *e->PropList[static_cast<size_t>(i)];
    if (!p.type->Has(kClassSchema)) continue;
    const TXWSDLClass* child = TXWSDLClass::BuiltChild(&obj, p);
    if (!child) continue;
    std::string_view name = TORVORTTICache::Name(e.get(), i);
    if (!name.empty() && name.front() == '_') name.remove_prefix(1);
    WriteLines(*child, path.empty() ? std::string(name) : path + "." + std::string(name), out);
  }
}

}  // namespace

std::string XWSDLObjectToPNVLines(const TXWSDLClass& obj, std::string_view prefix) {
  std::string out;
  WriteLines(obj, std::string(prefix), out);
  return out;
}

}  // namespace orvo
