// The base design-time package: the session and HTTP settings components on the page
// "eBay Common". Its start-up starts the base run-time.
#include <orvo/base/session/ebay_http.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/design/registration/registration.h>

namespace Ebayregister {

ORVO_UNIT_NAMING_EDITOR(TeBaySession, "eBay")
ORVO_UNIT_NAMING_EDITOR(TeBayHTTP, "eBay")

namespace {

using orvo::design::ComponentRow;

constexpr ComponentRow kRows[] = {
    {&orvo::TeBaySession::kClassInfo, &TeBaySession_SelectionEditor::kClass},
    {&orvo::TeBayHTTP::kClassInfo, &TeBayHTTP_SelectionEditor::kClass},
};
constexpr const ComponentRow* kEditorOrder[] = {&kRows[0], &kRows[1]};

size_t gStarted = 0;  // units started

}  // namespace

ORVO_DESIGN_EXPORT void Register() {
  orvo::design::RegisterTable({"eBay Common", kRows, kEditorOrder});
}

}  // namespace Ebayregister

namespace {
constexpr const char* kRequired[] = {"liborvo_base.so", "libdesignide280.so", nullptr};
}

extern "C" {
const orvo::ide::PackageInfo orvo_package_info{"Kestrune - V4 (Designtime) - API", true, true, kRequired};
void orvo_package_initialize() { orvo::design::StartUnits({orvo::design::kBaseUnit}, Ebayregister::gStarted); }
void orvo_package_finalize() { orvo::design::FinishUnits({orvo::design::kBaseUnit}, Ebayregister::gStarted); }
}
