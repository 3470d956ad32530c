// Design-time package 1: the components of run-time package 1 on the page "eBay API". Its
// start-up starts the base run-time, then the schema units of run-time package 1 in that
// package's order (Finding, Shopping, Trading, ORVOAPI, Product, Best Match, Merchandising,
// Feedback, Product Metadata, Client Alerts, File Transfer, Bulk Data Exchange, Merchant Data).
#include "apis/packages/runtime_package1.h"
#include "apis/trading/trading_component.h"
#include "design/registration/registration.h"

namespace Ebayregister1 {

ORVO_UNIT_NAMING_EDITOR(TeBayTrading, "eBay", "eBayTrading", "eBayTradingIntf", "eBayTradingAPI", "ORVOAPI", "xWSDLIntf")

namespace {

using orvo::design::ComponentRow;

// Palette order: Finding, Shopping, Trading, Product, ProductMeta, BestMatch, Merchandising,
// Feedback, ClientAlert, BulkData, FileTransfer, MerchantData. A component takes its place here
// when its service client is built.
constexpr ComponentRow kRows[] = {
    {&orvo::TeBayTrading::kClassInfo, &TeBayTrading_SelectionEditor::kClass},
};
enum Row { kTrading };
// Editor order: Finding, Shopping, BestMatch, Merchandising, Feedback, Trading, Product,
// ProductMeta, ClientAlert, FileTransfer, BulkData, MerchantData.
constexpr const ComponentRow* kEditorOrder[] = {&kRows[kTrading]};

size_t gStarted = 0;  // units started

}  // namespace

ORVO_DESIGN_EXPORT void Register() { orvo::design::RegisterTable({"eBay API", kRows, kEditorOrder}); }

}  // namespace Ebayregister1

namespace {
constexpr const char* kRequired[] = {"liborvo_base.so", "libdesignide280.so", nullptr};
}

extern "C" {
const orvo::ide::PackageInfo orvo_package_info{"Kestrune - V4 (Designtime) - API 1", true, true, kRequired};
void orvo_package_initialize() {
  orvo::design::StartUnits({orvo::design::kBaseUnit, orvo::RuntimePackage1_Units()}, Ebayregister1::gStarted);
}
void orvo_package_finalize() {
  orvo::design::FinishUnits({orvo::design::kBaseUnit, orvo::RuntimePackage1_Units()}, Ebayregister1::gStarted);
}
}
