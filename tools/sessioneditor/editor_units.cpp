#include "tools/sessioneditor/editor_units.h"

#include "apis/bestmatch/eBayBestMatchAPI.h"
#include "apis/finding/eBayFindingAPI.h"
#include "apis/merchandising/eBayMerchandisingAPI.h"
#include "apis/shopping/eBayShoppingAPI.h"
#include "apis/trading/trading_client.h"
#include "base/orvo_base_unit.h"

namespace orvo::editor {

void InitializeEditorUnits() {
  InitializeBaseUnit();
  TradingUnits_Initialize();
  eBayShoppingAPI_Initialize();
  eBayFindingAPI_Initialize();
  eBayBestMatchAPI_Initialize();
  eBayMerchandisingAPI_Initialize();
}

void FinalizeEditorUnits() {
  eBayMerchandisingAPI_Finalize();
  eBayBestMatchAPI_Finalize();
  eBayFindingAPI_Finalize();
  eBayShoppingAPI_Finalize();
  TradingUnits_Finalize();
  FinalizeBaseUnit();
}

}  // namespace orvo::editor
