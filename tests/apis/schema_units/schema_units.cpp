/*
 * Turns the class, list and call macros of ten eBay schema units into one table of rows holding
 * pointers to static class records. The test fixture walks that table forwards to initialize the
 * units and backwards to finalize them, so row order is also load order. Lookups go by service
 * name, and the remaining helpers follow a property path through an object or write the object to
 * a string.
 */
#include "tests/apis/schema_units/schema_units.h"

#include <orvo/apis/bestmatch/eBayBestMatchAPI.h>
#include <orvo/apis/bulkdata/eBayBulkDataAPI.h>
#include <orvo/apis/clientalerts/eBayClientAlertAPI.h>
#include <orvo/apis/feedback/eBayFeedbackAPI.h>
#include <orvo/apis/filetransfer/eBayFileTransferAPI.h>
#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/merchandising/eBayMerchandisingAPI.h>
#include <orvo/apis/product/eBayProductAPI.h>
#include <orvo/apis/productmeta/eBayProductMetaAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/xml/orvo_xml.h>

namespace orvo::schema_units {

// The trailing comma lets a unit's macro expand its entries back to back inside a braced
// initializer.
#define ORVO_UNIT_CLASS(T) &T::kClassInfo,
#define ORVO_UNIT_LIST(T) &T##_Array::kClassInfo,
#define ORVO_UNIT_CALL(Name, Request, Response) Call{#Name, &Request::kClassInfo, &Response::kClassInfo},
// Token pasting derives the unit's functions from its name: eBayFindingAPI gives
// eBayFindingAPI_Initialize, eBayFindingAPI_Finalize and eBayFindingAPI_SchemaVersion.
#define ORVO_SCHEMA_UNIT(Service, Unit, Macros, Prefix)                                                        \
  SchemaUnit {                                                                                                 \
    Service, #Unit, Prefix, &Unit##_Initialize, &Unit##_Finalize, Unit##_SchemaVersion,                        \
        {Macros##_CLASSES(ORVO_UNIT_CLASS)}, {Macros##_LISTS(ORVO_UNIT_LIST)}, { Macros##_CALLS(ORVO_UNIT_CALL) } \
  }

const std::vector<SchemaUnit>& SchemaUnits() {
  // Built on the first call and kept until exit, so references to rows stay valid.
  static const std::vector<SchemaUnit> units = {
      ORVO_SCHEMA_UNIT("Shopping", eBayShoppingAPI, ORVO_EBAYSHOPPINGAPI, "TeBayS_"),
      ORVO_SCHEMA_UNIT("Finding", eBayFindingAPI, ORVO_EBAYFINDINGAPI, "TeBayF_"),
      ORVO_SCHEMA_UNIT("Best Match", eBayBestMatchAPI, ORVO_EBAYBESTMATCHAPI, "TeBayBM_"),
      ORVO_SCHEMA_UNIT("Merchandising", eBayMerchandisingAPI, ORVO_EBAYMERCHANDISINGAPI, "TeBayM_"),
      ORVO_SCHEMA_UNIT("Product", eBayProductAPI, ORVO_EBAYPRODUCTAPI, "TeBayP_"),
      ORVO_SCHEMA_UNIT("Product Metadata", eBayProductMetaAPI, ORVO_EBAYPRODUCTMETAAPI, "TeBayPM_"),
      ORVO_SCHEMA_UNIT("Feedback", eBayFeedbackAPI, ORVO_EBAYFEEDBACKAPI, "TeBayFE_"),
      ORVO_SCHEMA_UNIT("Client Alerts", eBayClientAlertAPI, ORVO_EBAYCLIENTALERTAPI, "TeBayCA_"),
      ORVO_SCHEMA_UNIT("File Transfer", eBayFileTransferAPI, ORVO_EBAYFILETRANSFERAPI, "TeBayFT_"),
      ORVO_SCHEMA_UNIT("Bulk Data Exchange", eBayBulkDataAPI, ORVO_EBAYBULKDATAAPI, "TeBayBD_"),
  };
  return units;
}

const SchemaUnit& UnitOf(std::string_view service) {
  for (const SchemaUnit& u : SchemaUnits())
    if (service == u.service) return u;
  // An unknown name throws, because a reference return has no way to say that nothing was found.
  throw Exception("no schema unit of the service " + std::string(service));
}

TXWSDLClass* At(TXWSDLClass* obj, std::string_view path) {
  // For "Item.ItemID" the first pass moves to Item and leaves "ItemID", the second moves to ItemID
  // and leaves an empty path. An unknown name, or a value that is not a TXWSDLClass, makes the
  // object null and ends the walk.
  while (obj && !path.empty()) {
    const size_t dot = path.find('.');
    const std::string_view name = path.substr(0, dot);
    TXWSDLClass* next = nullptr;
    for (const PropInfo* p : CollectObjectProps(obj->ClassType()))
      if (name == p->name) next = DynCast<TXWSDLClass>(obj->GetProp(*p));
    obj = next;
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return obj;
}

std::string Written(const TXWSDLClass& obj, std::string_view root) {
  TMemoryStream out;
  obj.SaveToStream(out, root);
  return out.ToString();
}

}  // namespace orvo::schema_units
