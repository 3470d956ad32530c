/*
 * Builds the start-up of package 1 from constant rows, each pairing a unit's name with the
 * routines that start and finish it. A single UnitTable over those rows does the walking, and both
 * the initialize and the finalize routine reach it through Package(), so they work on the same
 * state and have to be called in balanced pairs. The row list can also be read on its own, without
 * starting anything.
 */
#include <orvo/apis/packages/runtime_package1.h>

#include <orvo/apis/bestmatch/eBayBestMatchAPI.h>
#include <orvo/apis/bulkdata/eBayBulkDataAPI.h>
#include <orvo/apis/clientalerts/eBayClientAlertAPI.h>
#include <orvo/apis/feedback/eBayFeedbackAPI.h>
#include <orvo/apis/filetransfer/eBayFileTransferAPI.h>
#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/merchandising/eBayMerchandisingAPI.h>
#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/apis/product/eBayProductAPI.h>
#include <orvo/apis/productmeta/eBayProductMetaAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/apis/trading/ORVOAPI.h>
#include <orvo/apis/trading/eBayTradingAPI.h>

namespace orvo {

namespace {

// The package's order: Finding, Shopping, Trading, ORVOAPI, Product, Best Match, Merchandising,
// Feedback, Product Metadata, Client Alerts, then File Transfer, Bulk Data Exchange and Merchant
// Data.
constexpr UnitRoutines kUnits[] = {
    {"eBayFindingAPI", eBayFindingAPI_Initialize, eBayFindingAPI_Finalize},
    {"eBayShoppingAPI", eBayShoppingAPI_Initialize, eBayShoppingAPI_Finalize},
    {"eBayTradingAPI", eBayTradingAPI_Initialize, eBayTradingAPI_Finalize},
    {"ORVOAPI", ORVOAPI_Initialize, ORVOAPI_Finalize},
    {"eBayProductAPI", eBayProductAPI_Initialize, eBayProductAPI_Finalize},
    {"eBayBestMatchAPI", eBayBestMatchAPI_Initialize, eBayBestMatchAPI_Finalize},
    {"eBayMerchandisingAPI", eBayMerchandisingAPI_Initialize, eBayMerchandisingAPI_Finalize},
    {"eBayFeedbackAPI", eBayFeedbackAPI_Initialize, eBayFeedbackAPI_Finalize},
    {"eBayProductMetaAPI", eBayProductMetaAPI_Initialize, eBayProductMetaAPI_Finalize},
    {"eBayClientAlertAPI", eBayClientAlertAPI_Initialize, eBayClientAlertAPI_Finalize},
    {"eBayFileTransferAPI", eBayFileTransferAPI_Initialize, eBayFileTransferAPI_Finalize},
    {"eBayBulkDataAPI", eBayBulkDataAPI_Initialize, eBayBulkDataAPI_Finalize},
    {"eBayMerchantDataAPI", eBayMerchantDataAPI_Initialize, eBayMerchantDataAPI_Finalize},
};

// The table is a function-local static, so it is built on the first call and the language makes
// that construction thread-safe. A start-up called from another file's static initialiser
// therefore still finds a constructed table.
UnitTable& Package() {
  static UnitTable table(kUnits);
  return table;
}

}  // namespace

void RuntimePackage1_Initialize() { Package().Start(); }
void RuntimePackage1_Finalize() { Package().Finish(); }
// The span views the constant array itself, which has static storage, so it stays valid before
// start-up and after unload.
std::span<const UnitRoutines> RuntimePackage1_Units() noexcept { return kUnits; }

}  // namespace orvo
