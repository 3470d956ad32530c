/*
 * Keeps one table of the run-time units behind the session editor, each row a name with its start
 * and finish routines. Both public functions pass the call to that same table, so a start and its
 * matching finish work on shared state.
 */
#include <orvo/tools/sessioneditor/editor_units.h>

#include <orvo/apis/bestmatch/eBayBestMatchAPI.h>
#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/merchandising/eBayMerchandisingAPI.h>
#include <orvo/apis/product/eBayProductAPI.h>
#include <orvo/apis/productmeta/eBayProductMetaAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/apis/trading/ORVOAPI.h>
#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/platform/rtl/units.h>

namespace orvo::editor {

namespace {

// Rows start from the top, so base comes before the API units and is finished after them.
constexpr UnitRoutines kUnits[] = {
    {"base", InitializeBaseUnit, FinalizeBaseUnit},
    {"eBayTradingAPI", eBayTradingAPI_Initialize, eBayTradingAPI_Finalize},
    {"ORVOAPI", ORVOAPI_Initialize, ORVOAPI_Finalize},
    {"eBayShoppingAPI", eBayShoppingAPI_Initialize, eBayShoppingAPI_Finalize},
    {"eBayFindingAPI", eBayFindingAPI_Initialize, eBayFindingAPI_Finalize},
    {"eBayBestMatchAPI", eBayBestMatchAPI_Initialize, eBayBestMatchAPI_Finalize},
    {"eBayMerchandisingAPI", eBayMerchandisingAPI_Initialize, eBayMerchandisingAPI_Finalize},
    {"eBayProductAPI", eBayProductAPI_Initialize, eBayProductAPI_Finalize},
    {"eBayProductMetaAPI", eBayProductMetaAPI_Initialize, eBayProductMetaAPI_Finalize},
};

// The local static is built once, at the first call, and every later call gets the same table.
UnitTable& Units() {
  static UnitTable table(kUnits);
  return table;
}

}  // namespace

void InitializeEditorUnits() { Units().Start(); }
void FinalizeEditorUnits() { Units().Finish(); }

}  // namespace orvo::editor
