/*
 * Starts and finishes the units of package 2 through one UnitTable over a constant row list; the
 * table is separate from package 1's, so starting one package leaves the other's table untouched.
 */
#include <orvo/apis/packages/runtime_package2.h>

#include <orvo/apis/businesspoliciesmgt/eBayBusinessPoliciesMgtAPI.h>
#include <orvo/apis/relateditemsmgt/eBayRelatedItemsMgtAPI.h>
#include <orvo/apis/resolutioncasemgt/eBayResolutionCaseMgtAPI.h>
#include <orvo/apis/returnmgt/eBayReturnMgtAPI.h>

namespace orvo {

namespace {

// Moving a row changes both sequences: Return Management starts first and unloads last.
constexpr UnitRoutines kUnits[] = {
    {"eBayReturnMgtAPI", eBayReturnMgtAPI_Initialize, eBayReturnMgtAPI_Finalize},
    {"eBayResolutionCaseMgtAPI", eBayResolutionCaseMgtAPI_Initialize, eBayResolutionCaseMgtAPI_Finalize},
    {"eBayBusinessPoliciesMgtAPI", eBayBusinessPoliciesMgtAPI_Initialize, eBayBusinessPoliciesMgtAPI_Finalize},
    {"eBayRelatedItemsMgtAPI", eBayRelatedItemsMgtAPI_Initialize, eBayRelatedItemsMgtAPI_Finalize},
};

// Built on first use, then shared by the start and finish routines below.
UnitTable& Package() {
  static UnitTable table(kUnits);
  return table;
}

}  // namespace

void RuntimePackage2_Initialize() { Package().Start(); }
void RuntimePackage2_Finalize() { Package().Finish(); }
std::span<const UnitRoutines> RuntimePackage2_Units() noexcept { return kUnits; }

}  // namespace orvo
