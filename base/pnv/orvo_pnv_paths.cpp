/*
 * Walks dotted paths such as "itemFilter(0).value(1)" through a tree of schema objects, to store a
 * text, to find an object or to check a path against a class, and in the other direction writes a
 * tree out as path=value lines. The three walks have the same loop: cut the path at the next ".",
 * split off the index, find the property, step to its child. Storing and checking build a child
 * that is not there, while finding and writing take just what has been built. PNVToXWSDLObject
 * cuts a text into pairs and hands them in order to PNVPairToXWSDLObject.
 */
#include <orvo/base/pnv/orvo_pnv_paths.h>

#include <charconv>
#include <memory>

#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/orvo_value_text.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>
#include <orvo/base/pnv/pnv_steps.h>
#include <orvo/platform/http/url.h>

namespace orvo {

namespace {

// Lists grow one item at a time; an index far beyond that is a typing error, not a request.
constexpr int32_t kMaxIndex = 1'000'000;

// One step of a path: "itemFilter(1)" gives the name itemFilter with indexed true and index 1.
// "ItemID" leaves indexed false, which tells it apart from an explicit "(0)". The name is a view
// into the caller's path, not a copy.
struct Segment {
  std::string_view name;
  bool indexed = false;
  int32_t index = 0;
};

// Splits the text between two dots; the whole path is passed along for the messages alone.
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
  // from_chars stops at the first character that is no digit, so comparing its end with the end of
  // the text is what refuses "1x". It does parse a minus sign, hence the test for a negative
  // index, and reports a number too large for int32_t through ec.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), s.index);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || s.index < 0 || s.index > kMaxIndex)
    throw EPnvReadError(std::string(path), "bad index \"" + std::string(digits) + "\" of " + std::string(s.name));
  s.indexed = true;
  return s;
}

}  // namespace

namespace pnv_detail {

std::vector<std::string_view> PropertyNames(const TXWSDLClass& obj) {
  RTTIEntry e(&obj, obj.getRTTIID());
  std::vector<std::string_view> names;
  for (int i = 0; i < e->PropCnt; ++i) {
    // Properties of other kinds are no part of the request, and FindProp refuses them too, so they
    // must not turn up among the suggested names.
    if (!e->PropList[static_cast<size_t>(i)]->type->Has(kClassSchema)) continue;
    std::string_view n = TORVORTTICache::Name(e.get(), i);
    if (!n.empty() && n.front() == '_') n.remove_prefix(1);
    names.push_back(n);
  }
  return names;
}

const PropInfo& FindProp(const TXWSDLClass& obj, std::string_view name, const std::string& where) {
  RTTIEntry e(&obj, obj.getRTTIID());
  int i = TORVORTTICache::ByName(e.get(), name);
  // The name is tried as written first, then with "_" in front, so "value" also finds a property
  // called "_value". A name that already starts with "_" gets no second try.
  if (i < 0 && (name.empty() || name.front() != '_')) i = TORVORTTICache::ByName(e.get(), "_" + std::string(name));
  const PropInfo* p = i < 0 ? nullptr : e->PropList[static_cast<size_t>(i)];
  if (!p || !p->type->Has(kClassSchema))
    throw EPnvReadError(where, SchemaTypeName(obj.ClassType()) + " has no property " + std::string(name) +
                                   DidYouMean(name, PropertyNames(obj)));
  return *p;
}

// Does not return. The example in the message takes the first schema property, so for a path
// "Pagination" it reads like "Pagination.EntriesPerPage"; an object without schema properties gets
// no example.
void RefuseObjectValue(const TXWSDLClass& obj, const std::string& where) {
  std::vector<std::string_view> names = PropertyNames(obj);
  std::string example = names.empty() ? std::string() : ", as " + where + "." + std::string(names.front());
  throw EPnvReadError(where, "an object of type " + SchemaTypeName(obj.ClassType()) +
                                 ", not a value: give one of its properties" + example);
}

TXWSDLClass& ChildForWriting(TXWSDLClass& obj, const PropInfo& p, std::string_view name, const std::string& where) {
  // GetProp may build the child, so this is for the walks that may change the object; PNVFindPath
  // and WriteLines use BuiltChild instead.
  TXWSDLClass* child = obj.GetProp(p);
  if (!child) throw EPnvReadError(where, std::string(name) + " is set to nothing and takes no values");
  return *child;
}

void StoreText(TXWSDLClass& target, std::string_view text, const std::string& where) {
  auto* v = DynCast<TXWSDLType>(&target);
  if (!v) RefuseObjectValue(target, where);
  std::string why;
  // The text is checked before the value is touched, so a refusal here leaves the old value in
  // place.
  if (!ValueTextFits(*v, text, &why)) throw EPnvReadError(where, why);
  try {
    v->SetW3CValue(text);
  } catch (const Exception& e) {
    // Rethrown as EPnvReadError so that the message names the path, which the value itself does
    // not know.
    throw EPnvReadError(where, e.what());
  }
}

}  // namespace pnv_detail

using namespace pnv_detail;

void PNVPairToXWSDLObject(TXWSDLClass& obj, std::string_view path, std::string_view value) {
  const std::string where(path);
  if (path.empty()) throw EPnvReadError(where, "empty path");
  // The first item this pair appends (those below it are inside it): taken out again when the
  // pair is refused, so that a refusal leaves no empty item behind to be sent.
  TXWSDLArray* madeIn = nullptr;
  // The handler below catches whatever is thrown and passes it on unchanged once the appended item
  // is out.
  try {
    TXWSDLClass* cur = &obj;
    std::string_view rest = path;
    while (true) {
      size_t dot = rest.find('.');
      Segment seg = ParseSegment(path, rest.substr(0, dot));
      TXWSDLClass* child = &ChildForWriting(*cur, FindProp(*cur, seg.name, where), seg.name, where);
      bool made = false;
      if (auto* list = DynCast<TXWSDLArray>(child)) {
        if (!seg.indexed)
          throw EPnvReadError(where, std::string(seg.name) + " is a list: give an index, as " + std::string(seg.name) +
                                         "(0)");
        // With two items in the list, index 0 or 1 reaches an existing item, 2 appends one, and 3
        // is refused because it would leave a gap.
        if (seg.index > list->Count())
          throw EPnvReadError(where, "index " + std::to_string(seg.index) + " of " + std::string(seg.name) +
                                         " is beyond the next item (the list has " + std::to_string(list->Count()) +
                                         (list->Count() == 1 ? " item)" : " items)"));
        made = seg.index == list->Count();
        child = made ? list->New() : list->Get(seg.index);
        // Only the first list that grew is kept. For "itemFilter(0).value(0)" on an empty object
        // both lists grow, but deleting the new itemFilter item takes its value item with it.
        if (made && !madeIn) madeIn = list;
      } else if (seg.indexed) {
        throw EPnvReadError(where, std::string(seg.name) + " is not a list and takes no index");
      }
      cur = child;
      if (dot == std::string_view::npos) {
        // An empty value at a new item of a list makes the item alone (the line written for an
        // item with nothing set): an object, or a value that takes no empty text, gets none.
        if (made && value.empty()) {
          auto* v = DynCast<TXWSDLType>(cur);
          // Leaves with the new item kept. A value that does take empty text goes on to StoreText
          // instead and has the empty text set.
          if (!v || !ValueTextFits(*v, value)) return;
        }
        break;
      }
      rest = rest.substr(dot + 1);
    }
    StoreText(*cur, value, where);
  } catch (...) {
    if (madeIn) madeIn->Delete(madeIn->LastIndex());
    throw;
  }
}

// The pair is cut at its first "=", so "a=b=c" stores "b=c" at a. Just the value is decoded, and
// only after the cutting, so that an encoded separator or "=" inside it does not split the pair.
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
  // A child that is not there ends the walk with null, so the names after it are not checked;
  // PNVCheckPath does check them.
  while (!rest.empty() && cur) {
    size_t dot = rest.find('.');
    Segment seg = ParseSegment(path, rest.substr(0, dot));
    const TXWSDLClass* child = TXWSDLClass::BuiltChild(cur, FindProp(*cur, seg.name, where));
    if (auto* list = DynCast<TXWSDLArray>(child); list && seg.indexed) {
      // A list without an index at the end of the path falls through all three branches, and the
      // list itself is the result.
      child = seg.index < list->Count() ? list->Get(seg.index) : nullptr;
    } else if (list && dot != std::string_view::npos) {
      throw EPnvReadError(where, std::string(seg.name) + " is a list: give an index, as " + std::string(seg.name) + "(0)");
    } else if (seg.indexed && child) {
      throw EPnvReadError(where, std::string(seg.name) + " is not a list and takes no index");
    }
    cur = child;
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return cur;
}

const ClassInfo& PNVCheckPath(const ClassInfo& cls, std::string_view path) {
  // Walked on an object of its own, built as far as the path goes (the first item of a list
  // stands for every item), which is dropped whole at the end.
  std::unique_ptr<TXWSDLClass> scratch(TXWSDLClass::CreateByClass(cls, nullptr));
  if (!scratch) throw EPnvReadError(std::string(path), SchemaTypeName(cls) + " has no objects to look into");
  const std::string where(path);
  TXWSDLClass* cur = scratch.get();
  std::string_view rest = path;
  while (!rest.empty()) {
    size_t dot = rest.find('.');
    Segment seg = ParseSegment(path, rest.substr(0, dot));
    TXWSDLClass* child = &ChildForWriting(*cur, FindProp(*cur, seg.name, where), seg.name, where);
    if (auto* list = DynCast<TXWSDLArray>(child)) {
      // The number in the index is parsed but not compared with a count: "itemFilter(5).name"
      // passes, as the list of a later object may well have six items.
      if (seg.indexed) child = list->Count() ? list->Get(0) : list->New();
      else if (dot != std::string_view::npos)
        throw EPnvReadError(where, std::string(seg.name) + " is a list: give an index, as " + std::string(seg.name) + "(0)");
    } else if (seg.indexed) {
      throw EPnvReadError(where, std::string(seg.name) + " is not a list and takes no index");
    }
    cur = child;
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return cur->ClassType();
}

namespace {

// A "%" that the decoder would take for the start of an escape.
bool StartsEscape(std::string_view rest) {
  if (rest.size() < 3 || rest[0] != '%') return false;
  std::string_view hex = rest.substr(1, 2);
  return hex == "25" || SameTextAscii(hex, "0A") || SameTextAscii(hex, "0D");
}

// Only what PNVLineValue would decode is escaped. "100%25" is written as "100%2525", whose first
// "%25" reads back as "%" while the "25" after it stays, giving "100%25" again; "50%20" is written
// unchanged.
void AppendEscaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else if (c == '%' && StartsEscape(text.substr(i))) out += "%25";
    else out += c;
  }
}

// Appends the lines of obj and of what is below it to out, depth first. An object with nothing set
// adds no line, which the list branch relies on to notice an empty item.
void WriteLines(const TXWSDLClass& obj, const std::string& path, std::string& out) {
  if (auto* list = DynCast<TXWSDLArray>(&obj)) {
    for (int32_t k = 0; k < list->Count(); ++k) {
      const TXWSDLClass* item = list->Get(k);
      if (!item) continue;
      const std::string at = path + "(" + std::to_string(k) + ")";
      const size_t before = out.size();
      WriteLines(*item, at, out);
      // An item with nothing set still holds its place: without a line of its own, the pairs
      // of the items after it would name indexes beyond the list when read back.
      if (out.size() == before) out += at + "=\n";
    }
    return;
  }
  // There is no return after this: a value can have attributes, and these are properties written
  // by the loop below, so "Name=..." comes before "Name.currencyID=...".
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
    // At the root the path is empty and the name stands alone, as a leading "." would be read back
    // as an empty name.
    WriteLines(*child, path.empty() ? std::string(name) : path + "." + std::string(name), out);
  }
}

}  // namespace

std::string XWSDLObjectToPNVLines(const TXWSDLClass& obj, std::string_view prefix) {
  std::string out;
  WriteLines(obj, std::string(prefix), out);
  return out;
}

// The counterpart of AppendEscaped, for values passed to PNVPairToXWSDLObject. PNVToXWSDLObject
// decodes every percent escape, so a line value "50%20", meant literally, would lose its "%20"
// there.
std::string PNVLineValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!StartsEscape(text.substr(i))) {
      out += text[i];
      continue;
    }
    const char hex = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
    // StartsEscape has let through just 25, 0A and 0D, so the first digit tells "%" from the line
    // breaks and the second tells LF from CR.
    out += text[i + 1] == '2' ? '%' : hex == 'A' ? '\n' : '\r';
    i += 2;
  }
  return out;
}

}  // namespace orvo
