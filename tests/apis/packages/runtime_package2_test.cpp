// Start-up of run-time package 2: its units in the order of the package, registered in that
// order, counted, and left registered at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <orvo/apis/packages/runtime_package2.h>
#include <orvo/platform/rtl/object.h>

namespace orvo {
namespace {

// The position of a class in the registry's order, or -1.
long Position(const char* name) {
  std::vector<const ClassInfo*> all = ClassRegistry::All();
  for (size_t i = 0; i < all.size(); ++i)
    if (std::string_view(all[i]->name) == name) return static_cast<long>(i);
  return -1;
}

TEST(RuntimePackage2, StartsItsUnitsInTheOrderOfThePackage) {
  std::vector<std::string> names;
  for (const UnitRoutines& u : RuntimePackage2_Units()) names.emplace_back(u.name);
  EXPECT_EQ(names, (std::vector<std::string>{"eBayReturnMgtAPI", "eBayResolutionCaseMgtAPI",
                                             "eBayBusinessPoliciesMgtAPI", "eBayRelatedItemsMgtAPI"}));
  ASSERT_EQ(ClassRegistry::Find("TeBayRM_string"), nullptr);  // nothing started before
  RuntimePackage2_Initialize();
  long rm = Position("TeBayRM_string"), rcm = Position("TeBayRCM_string"), bpm = Position("TeBayBPM_string"),
       rim = Position("TeBayRIM_string");
  EXPECT_GE(rm, 0);
  EXPECT_LT(rm, rcm);
  EXPECT_LT(rcm, bpm);
  EXPECT_LT(bpm, rim);
  EXPECT_EQ(Position("TeBayRIM_RelatedProduct_Array") - rim, 61 - 1);  // the last of RIM's registrations
  size_t registered = ClassRegistry::All().size();
  RuntimePackage2_Initialize();  // counted: nothing more happens
  EXPECT_EQ(ClassRegistry::All().size(), registered);
  RuntimePackage2_Finalize();
  RuntimePackage2_Finalize();
  RuntimePackage2_Finalize();  // an extra finalisation does nothing
  EXPECT_EQ(ClassRegistry::All().size(), registered);  // classes are not unregistered
  RuntimePackage2_Initialize();
  EXPECT_EQ(ClassRegistry::All().size(), registered);
  RuntimePackage2_Finalize();
}

}  // namespace
}  // namespace orvo
