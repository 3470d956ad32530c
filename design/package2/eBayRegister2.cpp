// Design-time package 2: the post-order and seller-management components on the page
// "eBay API". Its start-up starts the base run-time, then the package's schema units in the
// order of its contents: Return, Resolution Case, Business Policies, Related Items Management.
#include "base/orvo_base_unit.h"
#include "design/registration/registration.h"

namespace Ebayregister2 {

namespace {

using orvo::design::ComponentRow;

// Palette and editor order: ResolutionCaseMgt, ReturnMgt, BusinessPoliciesMgt, RelatedItemsMgt.
// A component takes its place here when its service is built.
constexpr std::span<const ComponentRow> kRows;
constexpr std::span<const ComponentRow* const> kEditorOrder;

constexpr orvo::design::PackageUnit kUnits[] = {
    {"eBay", orvo::InitializeBaseUnit, orvo::FinalizeBaseUnit},
};
size_t gStarted = 0;

}  // namespace

ORVO_DESIGN_EXPORT void Register() { orvo::design::RegisterTable({"eBay API", kRows, kEditorOrder}); }

}  // namespace Ebayregister2

namespace {
constexpr const char* kRequired[] = {"liborvo_base.so", "libdesignide280.so", nullptr};
}

extern "C" {
const orvo::ide::PackageInfo orvo_package_info{"Kestrune - V4 (Designtime) - API 2", true, true, kRequired};
void orvo_package_initialize() { orvo::design::StartUnits(Ebayregister2::kUnits, Ebayregister2::gStarted); }
void orvo_package_finalize() { orvo::design::FinishUnits(Ebayregister2::kUnits, Ebayregister2::gStarted); }
}
