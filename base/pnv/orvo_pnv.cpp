/*
 * Flattens a request object into pairs by a recursive walk. XWSDLObjectToPNV owns the text,
 * PnvWriter appends to it through a reference, and the prefix grows by a name and an index with
 * each list entered. Children are read as they stand.
 */
#include <orvo/base/pnv/orvo_pnv.h>

#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>
#include <orvo/platform/http/url.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

namespace {

struct PnvWriter {
  std::string& out;
  std::string_view separator;
  const std::atomic<bool>* pAbort;

  void Pair(std::string_view path, const TXWSDLType& value) {
    out += path;
    out += '=';
    // Encoding keeps a separator inside a value from ending the pair early: with "&" as separator,
    // the value "a&b" is written as "a%26b".
    out += http::PercentEncode(value.GetW3CValue());
    out += separator;
  }

  void Walk(const TXWSDLClass& obj, const std::string& prefix) {
    if (AbortIsSet(pAbort)) return;
    RTTIEntry e(&obj, obj.getRTTIID());
    if (auto* value = DynCast<TXWSDLType>(&obj); value && !value->IsNull()) {
      // An item of a list of values: its path is the item prefix less the final period.
      std::string_view path = prefix;
      // For the item prefix "Ids(1)." and the value 7 the pair is "Ids(1)=7". A value passed as
      // the top object has an empty prefix, so its pair begins with "=".
      if (!path.empty() && path.back() == '.') path.remove_suffix(1);
      Pair(path, *value);
    }
    for (int i = 0; i < e->PropCnt; ++i) {
      const PropInfo& p = *e->PropList[static_cast<size_t>(i)];
      if (!p.type->Has(kClassSchema)) continue;
      // A child never built is null: it writes nothing, and the walk builds none.
      TXWSDLClass* child = TXWSDLClass::BuiltChild(&obj, p);
      if (!child) continue;
      std::string_view name = TORVORTTICache::Name(e.get(), i);
      if (!name.empty() && name.front() == '_') name.remove_prefix(1);
      if (auto* value = DynCast<TXWSDLType>(child)) {
        if (!value->IsNull()) Pair(prefix + std::string(name), *value);
      } else if (auto* list = DynCast<TXWSDLArray>(child)) {
        if (list->IsNull()) continue;
        const int32_t count = list->Count();
        // The index is part of the path handed down, so an item that writes nothing leaves a gap
        // and does not shift the later ones.
        for (int32_t k = 0; k < count; ++k)
          if (const TXWSDLClass* item = list->Get(k))
            Walk(*item, prefix + std::string(name) + "(" + std::to_string(k) + ").");
      } else if (!child->IsNull()) {
        throw Exception(kPnvNestedObjectText);
      }
    }
  }
};

}  // namespace

std::string XWSDLObjectToPNV(const TXWSDLClass& obj, std::string_view separator, const std::atomic<bool>* pAbort) {
  std::string out;
  PnvWriter{out, separator, pAbort}.Walk(obj, {});
  return out;
}

}  // namespace orvo
