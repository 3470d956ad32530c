// Start-up of run-time package 1: the order of its units and of their registrations, counted
// start-up and unload of a unit, a registration clash that stops the start-up where it happens,
// and the id blocks of its units.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <orvo/apis/bulkdata/eBayBulkDataAPI.h>
#include <orvo/apis/filetransfer/eBayFileTransferAPI.h>
#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/apis/packages/runtime_package1.h>

namespace orvo {
namespace {

#define ORVO_TYPE_INFO(T) &T::kClassInfo,
#define ORVO_LIST_INFO(T) &T##_Array::kClassInfo,
const std::vector<const ClassInfo*> kFileTransfer = {ORVO_EBAYFILETRANSFERAPI_CLASSES(ORVO_TYPE_INFO)
                                                         ORVO_EBAYFILETRANSFERAPI_LISTS(ORVO_LIST_INFO)};
const std::vector<const ClassInfo*> kBulkData = {ORVO_EBAYBULKDATAAPI_CLASSES(ORVO_TYPE_INFO)
                                                     ORVO_EBAYBULKDATAAPI_LISTS(ORVO_LIST_INFO)};
const std::vector<const ClassInfo*> kMerchantData = {ORVO_EBAYMERCHANTDATAAPI_CLASSES(ORVO_TYPE_INFO)
                                                         ORVO_EBAYMERCHANTDATAAPI_LISTS(ORVO_LIST_INFO)};

bool Registered(const ClassInfo* c) { return ClassRegistry::Find(c->name) == c; }

int CountRegistered(const std::vector<const ClassInfo*>& classes) {
  int n = 0;
  for (const ClassInfo* c : classes) n += Registered(c);
  return n;
}

// The unit a class of the package belongs to, by its name: the picture-service unit's classes
// share Trading's prefix and start with "EPS"; the longer prefixes are tried first. The base
// run-time registers its transports.
std::string UnitOfClass(std::string_view name) {
  if (name.ends_with("HTTPLayer")) return "base run-time";
  static const std::pair<std::string_view, const char*> kPrefixes[] = {
      {"TeBayT_EPS", "ORVOAPI"},         {"TeBayFT_", "eBayFileTransferAPI"}, {"TeBayFE_", "eBayFeedbackAPI"},
      {"TeBayF_", "eBayFindingAPI"},     {"TeBayPM_", "eBayProductMetaAPI"},  {"TeBayP_", "eBayProductAPI"},
      {"TeBayBM_", "eBayBestMatchAPI"},  {"TeBayBD_", "eBayBulkDataAPI"},     {"TeBayMD_", "eBayMerchantDataAPI"},
      {"TeBayM_", "eBayMerchandisingAPI"}, {"TeBayCA_", "eBayClientAlertAPI"}, {"TeBayS_", "eBayShoppingAPI"},
      {"TeBayT_", "eBayTradingAPI"}};
  for (auto [prefix, unit] : kPrefixes)
    if (name.starts_with(prefix)) return unit;
  return "(another: " + std::string(name) + ")";
}

TEST(RuntimePackage1, UnitsStartInThePackageOrder) {
  std::vector<std::string> names;
  for (const UnitRoutines& u : RuntimePackage1_Units()) names.emplace_back(u.name);
  const std::vector<std::string> order{"eBayFindingAPI",     "eBayShoppingAPI",      "eBayTradingAPI",
                                       "ORVOAPI",            "eBayProductAPI",       "eBayBestMatchAPI",
                                       "eBayMerchandisingAPI", "eBayFeedbackAPI",    "eBayProductMetaAPI",
                                       "eBayClientAlertAPI", "eBayFileTransferAPI",  "eBayBulkDataAPI",
                                       "eBayMerchantDataAPI"};
  EXPECT_EQ(names, order);
  ASSERT_EQ(ClassRegistry::Find("TeBayF_string"), nullptr);  // nothing started before
  const size_t before = ClassRegistry::All().size();
  RuntimePackage1_Initialize();
  // The registry's order: each unit's classes in one run, the runs in the package's order after
  // the base run-time, which the first unit starts.
  const std::vector<const ClassInfo*> all = ClassRegistry::All();
  std::vector<std::string> runs;
  for (size_t i = before; i < all.size(); ++i) {
    std::string unit = UnitOfClass(all[i]->name);
    if (runs.empty() || runs.back() != unit) runs.push_back(std::move(unit));
  }
  std::vector<std::string> expected{"base run-time"};
  expected.insert(expected.end(), order.begin(), order.end());
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(CountRegistered(kFileTransfer), 30);
  EXPECT_EQ(CountRegistered(kBulkData), 82);
  EXPECT_EQ(CountRegistered(kMerchantData), 1242);
  RuntimePackage1_Finalize();
  // Unloading leaves the classes to the registry; only unloading their libraries forgets them.
  EXPECT_EQ(CountRegistered(kMerchantData), 1242);
}

TEST(RuntimePackage1, AUnitStartsOnItsFirstStartUpAndEndsOnItsLastUnload) {
  const ClassInfo* profile = &TeBayBD_JobProfile::kClassInfo;
  eBayBulkDataAPI_Initialize();
  ClassRegistry::Unregister(*profile);  // so that a registration would show
  eBayBulkDataAPI_Initialize();
  EXPECT_FALSE(Registered(profile)) << "a second start-up registered again";
  eBayBulkDataAPI_Finalize();
  eBayBulkDataAPI_Initialize();
  EXPECT_FALSE(Registered(profile)) << "the first of two unloads ended the unit";
  eBayBulkDataAPI_Finalize();
  eBayBulkDataAPI_Finalize();
  eBayBulkDataAPI_Initialize();
  EXPECT_TRUE(Registered(profile)) << "the last unload did not end the unit";
  eBayBulkDataAPI_Finalize();
}

TEST(RuntimePackage1, ARegistrationClashStopsTheStartUpAtThatClass) {
  // As in a fresh process: none of the three units' classes is registered.
  for (const auto* unit : {&kFileTransfer, &kBulkData, &kMerchantData})
    for (const ClassInfo* c : *unit) ClassRegistry::Unregister(*c);
  static constinit const ClassInfo kOther{.name = "TeBayBD_JobProfile", .parent = nullptr, .create = nullptr};
  ClassRegistry::Register(kOther);

  EXPECT_THROW(RuntimePackage1_Initialize(), EFilerError);
  EXPECT_EQ(CountRegistered(kFileTransfer), 30);  // started before
  // Bulk Data Exchange registers its types in id order: those before JobProfile are registered.
  for (const ClassInfo* c : kBulkData) {
    const bool before = !c->Has(kClassArray) && c->rttiId < TeBayBD_JobProfile::kClassInfo.rttiId;
    EXPECT_EQ(Registered(c), before) << c->name;
  }
  EXPECT_EQ(CountRegistered(kMerchantData), 0);  // never started
  EXPECT_EQ(ClassRegistry::Find("TeBayBD_JobProfile"), &kOther);

  ClassRegistry::Unregister(kOther);
  RuntimePackage1_Initialize();  // goes on from the failed unit
  EXPECT_EQ(CountRegistered(kBulkData), 82);
  EXPECT_EQ(CountRegistered(kMerchantData), 1242);
  RuntimePackage1_Finalize();
}

// Uniqueness across every unit of the build is the all-units test's; here each unit of the
// package fills its own block exactly.
TEST(RuntimePackage1, EachNewUnitFillsItsIdBlock) {
  const std::tuple<const std::vector<const ClassInfo*>*, uint16_t, uint16_t> kBlocks[] = {
      {&kMerchantData, 10000, 11241}, {&kBulkData, 13000, 13151}, {&kFileTransfer, 13500, 13555}};
  for (auto [unit, first, last] : kBlocks) {
    std::vector<uint16_t> ids;
    for (const ClassInfo* c : *unit) ids.push_back(c->rttiId);
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), static_cast<size_t>(last - first + 1));
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], first + i);
  }
}

}  // namespace
}  // namespace orvo
