/*
 * Supplies a client whose constructor passes a start and a finish function to the first-use
 * mechanism. Starting brings up the base unit and registers one probe class; finishing gives the
 * base unit back and reports on standard error.
 */
#include "tests/base/model/unload/first_use_client.h"

#include <cstdio>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/base/model/orvo_schema_unload.h>

namespace orvo::first_use_fixture {

namespace {
constinit const ClassInfo kProbe{.name = "TFirstUseProbe", .parent = nullptr, .create = nullptr};
const ClassInfo* const kClasses[] = {&kProbe};
// The probe leaves the registry with the library, as a schema unit's classes do.
constinit SchemaLibraryUnload kUnloadHook("FirstUseFixture", kClasses);
constinit const TeBayXmlServiceRules kRules{};
}  // namespace

constinit const ClassInfo TFirstUseClient::kClassInfo{
    .name = "TFirstUseClient", .parent = &TeBayXmlClient::kClassInfo, .create = nullptr, .flags = kClassComponent};

TFirstUseClient::TFirstUseClient(TComponent* owner) : TeBayXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(kProbe, &FirstUseUnits_Initialize, &FirstUseUnits_Finalize);
}

void FirstUseUnits_Initialize() {
  InitializeBaseUnit();
  ClassRegistry::Register(kProbe);
}

// The line is written last, so seeing it means that FinalizeBaseUnit has already returned.
void FirstUseUnits_Finalize() {
  FinalizeBaseUnit();
  std::fputs("first-use units finalised\n", stderr);
}

}  // namespace orvo::first_use_fixture
