// Design-time package 1: the components of run-time package 1 on the page "eBay API". Its
// start-up starts the base run-time, then the schema units of run-time package 1 in that
// package's order (Finding, Shopping, Trading, ORVOAPI, Product, Best Match, Merchandising,
// Feedback, Product Metadata, Client Alerts, File Transfer, Bulk Data Exchange, Merchant Data).
#include "apis/bestmatch/bestmatch_component.h"
#include "apis/finding/finding_component.h"
#include "apis/merchandising/merchandising_component.h"
#include "apis/packages/runtime_package1.h"
#include "apis/shopping/shopping_component.h"
#include "apis/trading/trading_component.h"
#include "design/registration/registration.h"

namespace Ebayregister1 {

ORVO_UNIT_NAMING_EDITOR(TeBayFinding, "eBay", "eBayFinding", "eBayFindingIntf", "eBayFindingAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayShopping, "eBay", "eBayShopping", "eBayShoppingIntf", "eBayShoppingAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayTrading, "eBay", "eBayTrading", "eBayTradingIntf", "eBayTradingAPI", "ORVOAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayBestMatch, "eBay", "eBayBestMatch", "eBayBestMatchIntf", "eBayBestMatchAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayMerchandising, "eBay", "eBayMerchandising", "eBayMerchandisingIntf", "eBayMerchandisingAPI",
                        "xWSDLIntf")

namespace {

using orvo::design::ComponentRow;

// Palette order: Finding, Shopping, Trading, Product, ProductMeta, BestMatch, Merchandising,
// Feedback, ClientAlert, BulkData, FileTransfer, MerchantData. A component takes its place here
// when its service client is built.
constexpr ComponentRow kRows[] = {
    {&orvo::TeBayFinding::kClassInfo, &TeBayFinding_SelectionEditor::kClass},
    {&orvo::TeBayShopping::kClassInfo, &TeBayShopping_SelectionEditor::kClass},
    {&orvo::TeBayTrading::kClassInfo, &TeBayTrading_SelectionEditor::kClass},
    {&orvo::TeBayBestMatch::kClassInfo, &TeBayBestMatch_SelectionEditor::kClass},
    {&orvo::TeBayMerchandising::kClassInfo, &TeBayMerchandising_SelectionEditor::kClass},
};
enum Row { kFinding, kShopping, kTrading, kBestMatch, kMerchandising };
// Editor order: Finding, Shopping, BestMatch, Merchandising, Feedback, Trading, Product,
// ProductMeta, ClientAlert, FileTransfer, BulkData, MerchantData.
constexpr const ComponentRow* kEditorOrder[] = {&kRows[kFinding], &kRows[kShopping], &kRows[kBestMatch],
                                               &kRows[kMerchandising], &kRows[kTrading]};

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
