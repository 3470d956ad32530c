// Design-time package 2: the post-order and seller-management components on the page
// "eBay API". Its start-up starts the base run-time, then the schema units of run-time package 2
// in the order of its contents: Return, Resolution Case, Business Policies and Related Items
// Management.
#include <orvo/apis/businesspoliciesmgt/businesspoliciesmgt_component.h>
#include <orvo/apis/packages/runtime_package2.h>
#include <orvo/apis/relateditemsmgt/relateditemsmgt_component.h>
#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_component.h>
#include <orvo/apis/returnmgt/returnmgt_component.h>
#include <orvo/design/registration/registration.h>

namespace Ebayregister2 {

// Every editor names "ORVOAPI" as well, a unit of run-time package 1: a form holding one of these
// components needs that package's units on the compiler's path.
ORVO_UNIT_NAMING_EDITOR(TeBayResolutionCaseMgt, "eBay", "eBayResolutionCaseMgt", "eBayResolutionCaseMgtIntf",
                        "eBayResolutionCaseMgtAPI", "ORVOAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayReturnMgt, "eBay", "eBayReturnMgt", "eBayReturnMgtIntf", "eBayReturnMgtAPI", "ORVOAPI",
                        "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayBusinessPoliciesMgt, "eBay", "eBayBusinessPoliciesMgt", "eBayBusinessPoliciesMgtIntf",
                        "eBayBusinessPoliciesMgtAPI", "ORVOAPI", "xWSDLIntf")
ORVO_UNIT_NAMING_EDITOR(TeBayRelatedItemsMgt, "eBay", "eBayRelatedItemsMgt", "eBayRelatedItemsMgtIntf",
                        "eBayRelatedItemsMgtAPI", "ORVOAPI", "xWSDLIntf")

namespace {

using orvo::design::ComponentRow;

// Palette and editor order alike.
constexpr ComponentRow kRows[] = {
    {&orvo::TeBayResolutionCaseMgt::kClassInfo, &TeBayResolutionCaseMgt_SelectionEditor::kClass},
    {&orvo::TeBayReturnMgt::kClassInfo, &TeBayReturnMgt_SelectionEditor::kClass},
    {&orvo::TeBayBusinessPoliciesMgt::kClassInfo, &TeBayBusinessPoliciesMgt_SelectionEditor::kClass},
    {&orvo::TeBayRelatedItemsMgt::kClassInfo, &TeBayRelatedItemsMgt_SelectionEditor::kClass},
};
constexpr const ComponentRow* kEditorOrder[] = {&kRows[0], &kRows[1], &kRows[2], &kRows[3]};

size_t gStarted = 0;  // units started

}  // namespace

ORVO_DESIGN_EXPORT void Register() { orvo::design::RegisterTable({"eBay API", kRows, kEditorOrder}); }

}  // namespace Ebayregister2

namespace {
constexpr const char* kRequired[] = {"liborvo_base.so", "libdesignide280.so", nullptr};
}

extern "C" {
const orvo::ide::PackageInfo orvo_package_info{"Kestrune - V4 (Designtime) - API 2", true, true, kRequired};
void orvo_package_initialize() {
  orvo::design::StartUnits({orvo::design::kBaseUnit, orvo::RuntimePackage2_Units()}, Ebayregister2::gStarted);
}
void orvo_package_finalize() {
  orvo::design::FinishUnits({orvo::design::kBaseUnit, orvo::RuntimePackage2_Units()}, Ebayregister2::gStarted);
}
}
