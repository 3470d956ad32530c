// Design-time package 1: the components of run-time package 1 on the page "eBay API". Its
// start-up starts the base run-time, then the schema units of run-time package 1 in that
// package's order (Finding, Shopping, Trading, ORVOAPI, Product, Best Match, Merchandising,
// Feedback, Product Metadata, Client Alerts, File Transfer, Bulk Data Exchange, Merchant Data).
#include <iterator>

#include <orvo/apis/bestmatch/bestmatch_component.h>
#include <orvo/apis/bulkdata/bulkdata_component.h>
#include <orvo/apis/clientalerts/clientalerts_component.h>
#include <orvo/apis/feedback/feedback_component.h>
#include <orvo/apis/filetransfer/filetransfer_component.h>
#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/merchandising/merchandising_component.h>
#include <orvo/apis/merchantdata/merchantdata_component.h>
#include <orvo/apis/packages/runtime_package1.h>
#include <orvo/apis/product/product_component.h>
#include <orvo/apis/productmeta/productmeta_component.h>
#include <orvo/apis/shopping/shopping_component.h>
#include <orvo/apis/trading/trading_component.h>
#include <orvo/design/registration/registration.h>

namespace Ebayregister1 {

// Each editor names the base unit, the component's, its service client's and its schema's, then
// ORVOAPI for the components whose schema uses the picture-service types, and the object model.
ORVO_UNIT_NAMING_EDITOR(TeBayFinding, "eBay", "eBayFinding", "eBayFindingIntf", "eBayFindingAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayShopping, "eBay", "eBayShopping", "eBayShoppingIntf", "eBayShoppingAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayTrading, "eBay", "eBayTrading", "eBayTradingIntf", "eBayTradingAPI", "ORVOAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayProduct, "eBay", "eBayProduct", "eBayProductIntf", "eBayProductAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayProductMeta, "eBay", "eBayProductMeta", "eBayProductMetaIntf", "eBayProductMetaAPI",
                        "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayBestMatch, "eBay", "eBayBestMatch", "eBayBestMatchIntf", "eBayBestMatchAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayMerchandising, "eBay", "eBayMerchandising", "eBayMerchandisingIntf", "eBayMerchandisingAPI",
                        "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayFeedback, "eBay", "eBayFeedback", "eBayFeedbackIntf", "eBayFeedbackAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayClientAlert, "eBay", "eBayClientAlert", "eBayClientAlertIntf", "eBayClientAlertAPI",
                        "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayBulkData, "eBay", "eBayBulkData", "eBayBulkDataIntf", "eBayBulkDataAPI", "ORVOAPI",
                        "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayFileTransfer, "eBay", "eBayFileTransfer", "eBayFileTransferIntf", "eBayFileTransferAPI",
                        "ORVOAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayMerchantData, "eBay", "eBayMerchantData", "eBayMerchantDataIntf", "eBayMerchantDataAPI",
                        "ORVOAPI", "xWSDLIntf")

namespace {

using orvo::design::ComponentRow;

// Palette order.
constexpr ComponentRow kRows[] = {
    {&orvo::TeBayFinding::kClassInfo, &TeBayFinding_SelectionEditor::kClass},
    {&orvo::TeBayShopping::kClassInfo, &TeBayShopping_SelectionEditor::kClass},
    {&orvo::TeBayTrading::kClassInfo, &TeBayTrading_SelectionEditor::kClass},
    {&orvo::TeBayProduct::kClassInfo, &TeBayProduct_SelectionEditor::kClass},
    {&orvo::TeBayProductMeta::kClassInfo, &TeBayProductMeta_SelectionEditor::kClass},
    {&orvo::TeBayBestMatch::kClassInfo, &TeBayBestMatch_SelectionEditor::kClass},
    {&orvo::TeBayMerchandising::kClassInfo, &TeBayMerchandising_SelectionEditor::kClass},
    {&orvo::TeBayFeedback::kClassInfo, &TeBayFeedback_SelectionEditor::kClass},
    {&orvo::TeBayClientAlert::kClassInfo, &TeBayClientAlert_SelectionEditor::kClass},
    {&orvo::TeBayBulkData::kClassInfo, &TeBayBulkData_SelectionEditor::kClass},
    {&orvo::TeBayFileTransfer::kClassInfo, &TeBayFileTransfer_SelectionEditor::kClass},
    {&orvo::TeBayMerchantData::kClassInfo, &TeBayMerchantData_SelectionEditor::kClass},
};
// Names the positions of kRows so that the editor order below reads by component rather than by
// bare number. The enumerators must follow the rows one for one: a row inserted in the table
// without its name at the same place here shifts every later name onto the wrong component. The
// enum is unscoped so that its values index the array without a cast.
enum Row {
  kFinding,
  kShopping,
  kTrading,
  kProduct,
  kProductMeta,
  // Counting from kFinding at 0 this is 5: Best Match stands sixth in the palette, yet
  // kEditorOrder puts &kRows[5] third.
  kBestMatch,
  kMerchandising,
  kFeedback,
  kClientAlert,
  kBulkData,
  kFileTransfer,
  kMerchantData,
};
// The editors are bound in an order of their own.
constexpr const ComponentRow* kEditorOrder[] = {
    &kRows[kFinding],     &kRows[kShopping],    &kRows[kBestMatch], &kRows[kMerchandising],
    &kRows[kFeedback],    &kRows[kTrading],     &kRows[kProduct],   &kRows[kProductMeta],
    &kRows[kClientAlert], &kRows[kFileTransfer], &kRows[kBulkData], &kRows[kMerchantData],
};
// Compares the two lengths, 12 and 12 now, so a component added to one table alone stops the
// build. It looks at counts only: that each row appears exactly once is for whoever edits the list
// to keep.
static_assert(std::size(kEditorOrder) == std::size(kRows), "every component has its editor");

// Handed to both package entry points at the end of the file, so what start-up counted is there
// when the package is finalised.
size_t gStarted = 0;  // units started

}  // namespace

// The plug-in looks this function up by its mangled name, _ZN13Ebayregister18RegisterEv, so
// renaming the namespace or the function, or giving it a parameter, means changing the plug-in's
// package list too. Otherwise the look-up answers null and the plug-in shows a message and skips
// this package's components.
ORVO_DESIGN_EXPORT void Register() { orvo::design::RegisterTable({"eBay API", kRows, kEditorOrder}); }

}  // namespace Ebayregister1

namespace {
// The closing nullptr marks the end, as the array's length does not travel with the pointer; new
// names go before it.
constexpr const char* kRequired[] = {"liborvo_base.so", "libdesignide280.so", nullptr};
}

extern "C" {
const orvo::ide::PackageInfo orvo_package_info{"Kestrune - V4 (Designtime) - API 1", true, true, kRequired};
// C linkage leaves the name unmangled. The other packages and the plug-in define the same names,
// so each has to be a library of its own.
void orvo_package_initialize() {
  // The base unit comes first because the schema units are started after it.
  orvo::design::StartUnits({orvo::design::kBaseUnit, orvo::RuntimePackage1_Units()}, Ebayregister1::gStarted);
}
void orvo_package_finalize() {
  // The same list in the same order as at start-up, since the count in gStarted was made against
  // that list; change both calls together.
  orvo::design::FinishUnits({orvo::design::kBaseUnit, orvo::RuntimePackage1_Units()}, Ebayregister1::gStarted);
}
}
