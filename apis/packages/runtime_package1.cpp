#include "apis/packages/runtime_package1.h"

#include "apis/bulkdata/eBayBulkDataAPI.h"
#include "apis/filetransfer/eBayFileTransferAPI.h"
#include "apis/merchantdata/eBayMerchantDataAPI.h"
#include "apis/trading/ORVOAPI.h"
#include "apis/trading/eBayTradingAPI.h"

namespace orvo {

namespace {

// The package's order: Finding, Shopping, Trading, ORVOAPI, Product, Best Match, Merchandising,
// Feedback, Product Metadata, Client Alerts, then File Transfer, Bulk Data Exchange and Merchant
// Data. A service's unit takes its place here when the service is built.
constexpr UnitRoutines kUnits[] = {
    {"eBayTradingAPI", eBayTradingAPI_Initialize, eBayTradingAPI_Finalize},
    {"ORVOAPI", ORVOAPI_Initialize, ORVOAPI_Finalize},
    {"eBayFileTransferAPI", eBayFileTransferAPI_Initialize, eBayFileTransferAPI_Finalize},
    {"eBayBulkDataAPI", eBayBulkDataAPI_Initialize, eBayBulkDataAPI_Finalize},
    {"eBayMerchantDataAPI", eBayMerchantDataAPI_Initialize, eBayMerchantDataAPI_Finalize},
};

UnitTable& Package() {
  static UnitTable table(kUnits);
  return table;
}

}  // namespace

void RuntimePackage1_Initialize() { Package().Start(); }
void RuntimePackage1_Finalize() { Package().Finish(); }
std::span<const UnitRoutines> RuntimePackage1_Units() noexcept { return kUnits; }

}  // namespace orvo
