#include "tools/sessioneditor/editor_units.h"

#include "apis/bestmatch/eBayBestMatchAPI.h"
#include "apis/finding/eBayFindingAPI.h"
#include "apis/merchandising/eBayMerchandisingAPI.h"
#include "apis/product/eBayProductAPI.h"
#include "apis/productmeta/eBayProductMetaAPI.h"
#include "apis/shopping/eBayShoppingAPI.h"
#include "apis/trading/ORVOAPI.h"
#include "apis/trading/eBayTradingAPI.h"
#include "base/orvo_base_unit.h"
#include "platform/rtl/units.h"

namespace orvo::editor {

namespace {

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

UnitTable& Units() {
  static UnitTable table(kUnits);
  return table;
}

}  // namespace

void InitializeEditorUnits() { Units().Start(); }
void FinalizeEditorUnits() { Units().Finish(); }

}  // namespace orvo::editor
