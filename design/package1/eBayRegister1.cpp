// Design-time package 1: the components of run-time package 1 on the page "eBay API". Its
// start-up starts the base run-time, then the package's schema units in their fixed order.
#include "apis/bestmatch/eBayBestMatchAPI.h"
#include "apis/clientalerts/eBayClientAlertAPI.h"
#include "apis/feedback/eBayFeedbackAPI.h"
#include "apis/finding/eBayFindingAPI.h"
#include "apis/merchandising/eBayMerchandisingAPI.h"
#include "apis/product/eBayProductAPI.h"
#include "apis/productmeta/eBayProductMetaAPI.h"
#include "apis/shopping/eBayShoppingAPI.h"
#include "apis/trading/ORVOAPI.h"
#include "apis/trading/eBayTradingAPI.h"
#include "apis/trading/trading_component.h"
#include "base/orvo_base_unit.h"
#include "design/registration/registration.h"

namespace Ebayregister1 {

ORVO_UNIT_NAMING_EDITOR(TeBayTrading, "eBay", "eBayTrading", "eBayTradingIntf", "eBayTradingAPI", "ORVOAPI", "xWSDLIntf")

namespace {

using orvo::design::ComponentRow;

// Palette order: Finding, Shopping, Trading, Product, ProductMeta, BestMatch, Merchandising,
// Feedback, ClientAlert, BulkData, FileTransfer, MerchantData. A component takes its place here
// when its service is built.
constexpr ComponentRow kRows[] = {
    {&orvo::TeBayTrading::kClassInfo, &TeBayTrading_SelectionEditor::kClass},
};
enum Row { kTrading };
// Editor order: Finding, Shopping, BestMatch, Merchandising, Feedback, Trading, Product,
// ProductMeta, ClientAlert, FileTransfer, BulkData, MerchantData.
constexpr const ComponentRow* kEditorOrder[] = {&kRows[kTrading]};

// The base run-time, then the schema units: Finding, Shopping, Trading, ORVOAPI, Product, Best
// Match, Merchandising, Feedback, Product Metadata, Client Alerts, then File Transfer, Bulk Data
// Exchange and Merchant Data.
constexpr orvo::design::PackageUnit kUnits[] = {
    {"eBay", orvo::InitializeBaseUnit, orvo::FinalizeBaseUnit},
    {"eBayFindingAPI", orvo::eBayFindingAPI_Initialize, orvo::eBayFindingAPI_Finalize},
    {"eBayShoppingAPI", orvo::eBayShoppingAPI_Initialize, orvo::eBayShoppingAPI_Finalize},
    {"eBayTradingAPI", orvo::eBayTradingAPI_Initialize, orvo::eBayTradingAPI_Finalize},
    {"ORVOAPI", orvo::ORVOAPI_Initialize, orvo::ORVOAPI_Finalize},
    {"eBayProductAPI", orvo::eBayProductAPI_Initialize, orvo::eBayProductAPI_Finalize},
    {"eBayBestMatchAPI", orvo::eBayBestMatchAPI_Initialize, orvo::eBayBestMatchAPI_Finalize},
    {"eBayMerchandisingAPI", orvo::eBayMerchandisingAPI_Initialize, orvo::eBayMerchandisingAPI_Finalize},
    {"eBayFeedbackAPI", orvo::eBayFeedbackAPI_Initialize, orvo::eBayFeedbackAPI_Finalize},
    {"eBayProductMetaAPI", orvo::eBayProductMetaAPI_Initialize, orvo::eBayProductMetaAPI_Finalize},
    {"eBayClientAlertAPI", orvo::eBayClientAlertAPI_Initialize, orvo::eBayClientAlertAPI_Finalize},
};
size_t gStarted = 0;

}  // namespace

ORVO_DESIGN_EXPORT void Register() { orvo::design::RegisterTable({"eBay API", kRows, kEditorOrder}); }

}  // namespace Ebayregister1

namespace {
constexpr const char* kRequired[] = {"liborvo_base.so", "libdesignide280.so", nullptr};
}

extern "C" {
const orvo::ide::PackageInfo orvo_package_info{"Kestrune - V4 (Designtime) - API 1", true, true, kRequired};
void orvo_package_initialize() { orvo::design::StartUnits(Ebayregister1::kUnits, Ebayregister1::gStarted); }
void orvo_package_finalize() { orvo::design::FinishUnits(Ebayregister1::kUnits, Ebayregister1::gStarted); }
}
