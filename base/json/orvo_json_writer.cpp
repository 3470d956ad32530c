#include <orvo/base/json/orvo_json_writer.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/orvo_value_text.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>
#include <orvo/platform/rtl/convert.h>

namespace orvo {

namespace {

using Json = nlohmann::ordered_json;

// A value's text as JSON, typed by its class.
Json Scalar(const TXWSDLType& v) {
  std::string text = v.GetW3CValue();
  switch (ValueKindOf(v.ClassType())) {
    case TValueKind::kBoolean:
      if (text == "1" || SameTextAscii(text, "true")) return true;
      if (text == "0" || SameTextAscii(text, "false")) return false;
      break;
    case TValueKind::kInt: {
      int32_t n;
      if (TryStrToInt(text, n)) return n;
      break;
    }
    case TValueKind::kLong: {
      int64_t n;
      if (TryStrToInt64(text, n)) return n;
      break;
    }
    case TValueKind::kFloat:
    case TValueKind::kDouble:
      try {
        double d = StrToFloat(text);
        if (std::isfinite(d)) return d;
      } catch (const EConvertError&) {
      }
      break;
    default:
      break;
  }
  return text;
}

struct Writer {
  const std::atomic<bool>* pAbort;

  // The object's non-null properties into `out` (an object); false when nothing was written.
  bool Members(const TXWSDLClass& obj, Json& out) {
    if (AbortIsSet(pAbort)) return false;
    RTTIEntry e(&obj, obj.getRTTIID());
    bool any = false;
    for (int i = 0; i < e->PropCnt; ++i) {
      const PropInfo& p = *e->PropList[static_cast<size_t>(i)];
      if (!p.type->Has(kClassSchema)) continue;
      const TXWSDLClass* child = TXWSDLClass::BuiltChild(&obj, p);
      if (!child) continue;
      Json v;
      if (!Value(*child, v)) continue;
      std::string_view name = TORVORTTICache::Name(e.get(), i);
      if (!name.empty() && name.front() == '_') name.remove_prefix(1);
      out[std::string(name)] = std::move(v);
      any = true;
    }
    return any;
  }

  // The JSON of one property's object; false when it is null.
  bool Value(const TXWSDLClass& obj, Json& out) {
    if (auto* list = DynCast<TXWSDLArray>(&obj)) {
      if (list->IsNull()) return false;
      out = Json::array();
      for (int32_t k = 0; k < list->Count(); ++k) {
        const TXWSDLClass* item = list->Get(k);
        Json v;
        // An item that writes nothing keeps its place: converted back it is an empty element.
        if (!item || !Value(*item, v)) v = Json::object();
        out.push_back(std::move(v));
      }
      return true;
    }
    if (auto* value = DynCast<TXWSDLType>(&obj)) {
      Json attrs = Json::object();
      Members(obj, attrs);
      // An empty text reads back as no value at all (an empty element is null to the reader).
      if (value->IsNull() || (value->TextFormIsStored() && value->RawText().empty())) {
        if (attrs.empty()) return false;
        out = std::move(attrs);
        return true;
      }
      if (attrs.empty()) {
        out = Scalar(*value);
        return true;
      }
      out = Json::object();
      out["Value"] = Scalar(*value);
      for (auto& [k, v] : attrs.items()) out[k] = std::move(v);
      return true;
    }
    out = Json::object();
    return Members(obj, out);
  }
};

}  // namespace

std::string XWSDLValueToJson(const TXWSDLClass& obj, bool pretty) {
  Json v;
  if (!Writer{nullptr}.Value(obj, v)) v = nullptr;
  return v.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

std::string XWSDLObjectToJson(const TXWSDLClass& obj, bool pretty, const std::atomic<bool>* pAbort) {
  Json root = Json::object();
  Writer{pAbort}.Members(obj, root);
  return root.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace orvo
