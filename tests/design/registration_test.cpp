// The three design-time packages, each loaded and started through the host's loader into a fresh
// stand-in and its Register run by the host: palette pages, editor bindings, uses lists, the
// refusals of the host, the exports, the package data and the start-up order.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <orvo/base/engine/ebay.h>
#include <orvo/design/registration/registration.h>
#include <orvo/platform/ide/packages.h>
#include <orvo/platform/ide/palette.h>
#include <orvo/platform/ide/services.h>
#include "tests/design/design_tables.h"

namespace orvo {
namespace {

using ide::HMODULE;

// Loads each package library from ORVO_DESIGN_DIR, finds its registration routine by exported
// symbol name, runs it, and compares the palette and editor bindings the host then holds with
// fixed tables. The fixture resets the host around each of its tests and keeps every loaded
// handle, so teardown can finish and unload the packages in reverse. Start-up order is checked in
// child processes instead, since class registrations can outlive an unload. The closing test needs
// no package: it drives the unit runner with small made-up units that write to a shared trace.
struct PackageFile {
  const char* file;
  const char* registerName;
  const char* description;
};
// The symbol names follow the Itanium C++ mangling, where each identifier is preceded by its
// length: 12Ebayregister 8Register is Ebayregister::Register(). Renaming the namespace or function
// changes the length too.
const PackageFile kBase{"ORVO11AD.so", "_ZN12Ebayregister8RegisterEv", "Kestrune - V4 (Designtime) - API"};
// Here "Ebayregister18Register" splits as the 13 characters "Ebayregister1" followed by the 8 of
// "Register"; it is not a namespace numbered 18.
const PackageFile kOne{"ORVO11AD1.so", "_ZN13Ebayregister18RegisterEv", "Kestrune - V4 (Designtime) - API 1"};
const PackageFile kTwo{"ORVO11AD2.so", "_ZN13Ebayregister28RegisterEv", "Kestrune - V4 (Designtime) - API 2"};

// The units a form holding the component gets, after the base editor's configured one.
std::vector<std::string> ServiceUnits(const std::string& svc, bool picture) {
  // ServiceUnits("Trading", true) gives eBay, eBayTrading, eBayTradingIntf, eBayTradingAPI,
  // ORVOAPI, xWSDLIntf. The order counts, because the uses list is compared element by element.
  std::vector<std::string> u = {"eBay", "eBay" + svc, "eBay" + svc + "Intf", "eBay" + svc + "API"};
  if (picture) u.push_back("ORVOAPI");
  u.push_back("xWSDLIntf");
  return u;
}
struct UsesRow {
  const char* component;
  std::vector<std::string> units;
};
// Rows are looked up by component name, so their order is free; the order of units within a row is
// not.
const std::vector<UsesRow> kUses = {
    {"TeBaySession", {"eBay"}},
    {"TeBayHTTP", {"eBay"}},
    {"TeBayFinding", ServiceUnits("Finding", false)},
    {"TeBayShopping", ServiceUnits("Shopping", false)},
    {"TeBayTrading", ServiceUnits("Trading", true)},
    {"TeBayProduct", ServiceUnits("Product", false)},
    {"TeBayProductMeta", ServiceUnits("ProductMeta", false)},
    {"TeBayBestMatch", ServiceUnits("BestMatch", false)},
    {"TeBayMerchandising", ServiceUnits("Merchandising", false)},
    {"TeBayFeedback", ServiceUnits("Feedback", false)},
    {"TeBayClientAlert", ServiceUnits("ClientAlert", false)},
    {"TeBayBulkData", ServiceUnits("BulkData", true)},
    {"TeBayFileTransfer", ServiceUnits("FileTransfer", true)},
    {"TeBayMerchantData", ServiceUnits("MerchantData", true)},
    {"TeBayResolutionCaseMgt", ServiceUnits("ResolutionCaseMgt", true)},
    {"TeBayReturnMgt", ServiceUnits("ReturnMgt", true)},
    {"TeBayBusinessPoliciesMgt", ServiceUnits("BusinessPoliciesMgt", true)},
    {"TeBayRelatedItemsMgt", ServiceUnits("RelatedItemsMgt", true)},
};

class DesignPackages : public ::testing::Test {
 protected:
  // HostUnit stands for what the base editor contributes, which lets the uses list test see that
  // those units come first.
  void SetUp() override { ide::ResetHost({.baseRequiredUnits = {"HostUnit"}}); }
  void TearDown() override {
    // The last package loaded goes first, and each is finalized while its code is still mapped.
    for (auto it = loaded_.rbegin(); it != loaded_.rend(); ++it) {
      ide::FinalizePackage(*it);
      ide::UnloadPackage(*it);
    }
    ide::ResetHost();
  }
  HMODULE Load(const PackageFile& p) {
    HMODULE h = ide::LoadPackage(std::string(ORVO_DESIGN_DIR) + "/" + p.file);
    // Recorded before initialization, so a package whose start-up throws is still handled by
    // TearDown.
    loaded_.push_back(h);
    ide::InitializePackage(h);
    return h;
  }
  // Runs the package's Register as the host runs a module's: with the module registering.
  static void Register(HMODULE h, const PackageFile& p) {
    auto fn = reinterpret_cast<void (*)()>(ide::GetProcAddress(h, p.registerName));
    // ASSERT_NE needs a function returning void and leaves only that function: on a missing export
    // the calling test goes on, with the failure recorded.
    ASSERT_NE(fn, nullptr) << p.registerName;
    // Lives until the function ends, so fn runs inside the registration scope, also when it leaves
    // by an exception. The owner recorded with each palette entry is later compared with this
    // handle.
    ide::RegisteringModule scope(h);
    fn();
  }
  static std::vector<std::string> PageNames() {
    std::vector<std::string> v;
    for (const auto& p : ide::Palette()) v.push_back(p.name);
    return v;
  }
  // Class names on the named page in palette order; an unknown page gives an empty list.
  static std::vector<std::string> Page(const std::string& name) {
    std::vector<std::string> v;
    for (const auto& p : ide::Palette())
      if (p.name == name)
        for (const auto& e : p.entries) v.push_back(e.className);
    return v;
  }
  // Besides collecting the component classes in binding order, this checks each editor's name:
  // TeBayHTTP must be bound to TeBayHTTP_SelectionEditor. A mismatch is recorded without cutting
  // the list short.
  static std::vector<std::string> Bindings() {
    std::vector<std::string> v;
    for (const auto& b : ide::EditorBindings()) {
      EXPECT_EQ(b.editorClass, b.componentClass + "_SelectionEditor");
      v.push_back(b.componentClass);
    }
    return v;
  }
  std::vector<HMODULE> loaded_;
};

TEST_F(DesignPackages, PagesAndEditorBindingsFollowEachPackagesTables) {
  HMODULE base = Load(kBase), one = Load(kOne), two = Load(kTwo);
  Register(base, kBase);
  Register(one, kOne);
  Register(two, kTwo);

  EXPECT_EQ(PageNames(), (std::vector<std::string>{"eBay Common", "eBay API"}));
  EXPECT_EQ(Page("eBay Common"), (std::vector<std::string>{"TeBaySession", "TeBayHTTP"}));
  std::vector<std::string> api = kPackage1Palette;
  api.insert(api.end(), kPackage2.begin(), kPackage2.end());
  // Both packages add to the same page, so the expected 12 names of package one are followed by
  // the 4 of package two, in the order of the Register calls.
  EXPECT_EQ(Page("eBay API"), api);

  std::vector<std::string> editors = {"TeBaySession", "TeBayHTTP"};
  editors.insert(editors.end(), kPackage1Editors.begin(), kPackage1Editors.end());
  editors.insert(editors.end(), kPackage2.begin(), kPackage2.end());
  EXPECT_EQ(Bindings(), editors);

  // The packages carry no pictures: registered by the host directly, no component has one.
  for (const auto& page : ide::Palette())
    for (const auto& e : page.entries) {
      EXPECT_FALSE(e.picture) << e.className;
      // TeBayReturnMgt is in kPackage2 and must belong to two; TeBayFinding matches neither
      // condition and falls through to one.
      EXPECT_EQ(e.owner, e.className.starts_with("TeBaySession") || e.className == "TeBayHTTP" ? base
                         : std::ranges::find(kPackage2, e.className) != kPackage2.end() ? two : one)
          << e.className;
    }
}

TEST_F(DesignPackages, PackageOneBindsItsEditorsInAnOrderOfTheirOwn) {
  EXPECT_NE(kPackage1Palette, kPackage1Editors);
  // Sorted copies show that the two tables hold the same names and differ only in order:
  // TeBayTrading is third in the palette but sixth among the editors.
  std::vector<std::string> sortedPalette = kPackage1Palette, sortedEditors = kPackage1Editors;
  std::ranges::sort(sortedPalette);
  std::ranges::sort(sortedEditors);
  EXPECT_EQ(sortedPalette, sortedEditors);
  HMODULE one = Load(kOne);
  Register(one, kOne);
  EXPECT_EQ(Page("eBay API"), kPackage1Palette);
  EXPECT_EQ(Bindings(), kPackage1Editors);
  EXPECT_NE(Bindings(), Page("eBay API"));  // Trading's editor comes after Best Match's
}

TEST_F(DesignPackages, AFormGetsTheUnitsOfItsComponentAfterTheBaseEditors) {
  HMODULE base = Load(kBase), one = Load(kOne), two = Load(kTwo);
  Register(base, kBase);
  Register(one, kOne);
  Register(two, kTwo);
  for (const UsesRow& row : kUses) {
    SCOPED_TRACE(row.component);
    auto entry = ide::FindPaletteEntry(row.component);
    ASSERT_TRUE(entry);
    // A new designer for each row keeps the units of earlier components out of this uses list.
    ide::TDesigner designer;
    TComponent* c = designer.PutComponent(*entry->cls);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Owner(), &designer.Form());
    EXPECT_TRUE(c->IsDesigning());
    // For TeBayHTTP the whole list is HostUnit, eBay.
    std::vector<std::string> expect = {"HostUnit"};
    expect.insert(expect.end(), row.units.begin(), row.units.end());
    EXPECT_EQ(designer.UsesList(), expect);
    // A second component of the class adds no name twice.
    designer.PutComponent(*entry->cls);
    EXPECT_EQ(designer.UsesList(), expect);
    // A designer-held client starts without session and HTTP settings.
    if (auto* client = DynCast<TeBay>(c)) {
      EXPECT_EQ(client->Session(), nullptr);
      EXPECT_EQ(client->HTTP(), nullptr);
    }
  }
}

TEST_F(DesignPackages, ARefusalOfTheHostStopsRegisterThereAndReachesTheCaller) {
  // Refusals are counted from 1. With kTwo and editors at 4, all four components are in and three
  // editors are bound; with components at 3, two components remain and no editor is bound, since
  // Register adds its components before its editors.
  struct Case {
    const PackageFile* package;
    bool editors;  // which routine refuses
    int at;
    size_t components, bindings;  // what stays registered
  } cases[] = {
      {&kBase, false, 1, 0, 0}, {&kBase, false, 2, 1, 0}, {&kBase, true, 1, 2, 0}, {&kBase, true, 2, 2, 1},
      {&kTwo, false, 3, 2, 0},  {&kTwo, true, 4, 4, 3},
  };
  HMODULE base = Load(kBase), two = Load(kTwo);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.package->file) + (c.editors ? " editor " : " component ") + std::to_string(c.at));
    // The packages stay loaded across cases, so the palette is emptied each time; otherwise
    // leftovers of the previous case would be counted.
    ide::ResetPalette();
    if (c.editors)
      ide::FailRegisterSelectionEditorAt(c.at);
    else
      ide::FailRegisterComponentsAt(c.at);
    EXPECT_THROW(Register(c.package == &kBase ? base : two, *c.package), ide::EDesignError);
    size_t components = 0;
    for (const auto& p : ide::Palette()) components += p.entries.size();
    EXPECT_EQ(components, c.components);
    EXPECT_EQ(ide::EditorBindings().size(), c.bindings);
  }
}

TEST_F(DesignPackages, ExportsAndPackageData) {
  for (const PackageFile* p : {&kBase, &kOne, &kTwo}) {
    SCOPED_TRACE(p->file);
    HMODULE h = Load(*p);
    EXPECT_NE(dlsym(h, p->registerName), nullptr);
    for (const PackageFile* other : {&kBase, &kOne, &kTwo}) {
      if (other != p) {
        // Packages of earlier rounds stay loaded until TearDown. In the third round all three
        // exports exist in the process, so the lookup must be confined to the given module.
        EXPECT_EQ(ide::GetProcAddress(h, other->registerName), nullptr);
      }
    }
    const ide::PackageInfo* info = ide::GetPackageInfo(h);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->description, p->description);
    EXPECT_TRUE(info->designOnly);
    EXPECT_TRUE(info->neverBuild);
    std::vector<std::string> required;
    // The array ends with a null pointer, and its order is part of the comparison.
    for (const char* const* r = info->requiredPackages; *r; ++r) required.push_back(*r);
    EXPECT_EQ(required, (std::vector<std::string>{"liborvo_base.so", "libdesignide280.so"}));
  }
}

// The library each class lies in, without folder and suffix.
std::string LibraryOf(const ClassInfo* c) {
  Dl_info info{};
  std::string lib = dladdr(c, &info) && info.dli_fname ? info.dli_fname : "?";
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  lib = lib.substr(lib.rfind('/') + 1);
  return lib.substr(0, lib.find(".so"));
}

// The libraries of the registered classes in registration order, each run of one library once.
std::vector<std::string> LibraryRuns() {
  std::vector<std::string> runs;
  for (const ClassInfo* c : ClassRegistry::All()) {
    std::string lib = LibraryOf(c);
    // Only neighbours are merged: classes from A, A, B, A give A, B, A, so a library that
    // registers in two separate stretches shows up twice and fails the comparison.
    if (runs.empty() || runs.back() != lib) runs.push_back(lib);
  }
  return runs;
}

// Loads and starts the package in a process of its own (a library that glibc keeps mapped keeps
// the classes an earlier load registered), compares the registration order and exits with 0
// when it matched.
void CheckStartUpOrder(const PackageFile& p, const std::vector<std::string>& libraries, const char* probe) {
  HMODULE h = ide::LoadPackage(std::string(ORVO_DESIGN_DIR) + "/" + p.file);
  ide::InitializePackage(h);
  bool ok = LibraryRuns() == libraries && ClassRegistry::Find(probe);
  if (!ok)
    for (const std::string& lib : LibraryRuns()) std::fprintf(stderr, "registered from %s\n", lib.c_str());
  ide::FinalizePackage(h);
  ide::UnloadPackage(h);
  // What is still registered lies in a mapped module.
  for (const ClassInfo* cls : ClassRegistry::All()) {
    Dl_info info{};
    if (!dladdr(cls, &info)) {
      std::fprintf(stderr, "%s points into unmapped memory\n", cls->name);
      ok = false;
    }
  }
  // Exits rather than returns, because a death test statement that returns counts as a failure.
  std::exit(ok ? 0 : 1);
}

TEST(DesignPackageStartUp, StartingAPackageRegistersTheBaseThenItsSchemaUnitsInOrder) {
  // The threadsafe style runs the test binary anew for each child, so the child does not inherit
  // packages and classes that earlier tests loaded into this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckStartUpOrder(kOne,
                                {"liborvo_base", "liborvo_finding_schema", "liborvo_shopping_schema",
                                 "liborvo_trading_schema", "liborvo_product_schema", "liborvo_bestmatch_schema",
                                 "liborvo_merchandising_schema", "liborvo_feedback_schema",
                                 "liborvo_productmeta_schema", "liborvo_clientalerts_schema",
                                 "liborvo_filetransfer_schema", "liborvo_bulkdata_schema",
                                 "liborvo_merchantdata_schema"},
                                "TeBayBD_JobProfile"),
              ::testing::ExitedWithCode(0), "");
  // The schema units start in an order of their own: returnmgt precedes resolutioncasemgt, the
  // reverse of the palette.
  EXPECT_EXIT(CheckStartUpOrder(kTwo,
                                {"liborvo_base", "liborvo_returnmgt_schema", "liborvo_resolutioncasemgt_schema",
                                 "liborvo_businesspoliciesmgt_schema", "liborvo_relateditemsmgt_schema"},
                                "TeBayRIM_string"),
              ::testing::ExitedWithCode(0), "");
}

// The start-up runner itself: order, reverse unload, and a failing unit.
std::vector<std::string> gTrace;
template <int N>
void Init() { gTrace.push_back("+" + std::to_string(N)); }
template <int N>
void Fini() { gTrace.push_back("-" + std::to_string(N)); }
// Throws without writing to the trace, so the failing unit leaves no mark of its own.
void Raise() { throw Exception("unit refused"); }

TEST(PackageStartUp, UnitsStartInOrderFinishInReverseAndAFailureUndoesTheStartedOnes) {
  const UnitRoutines a[] = {{"a", Init<1>, Fini<1>}, {"b", Init<2>, Fini<2>}};
  const UnitRoutines b[] = {{"c", Init<3>, Fini<3>}};
  size_t started = 0;
  gTrace.clear();
  // The count runs across both tables: two units of a and one of b make 3. FinishUnits works back
  // from that count and leaves it at 0.
  design::StartUnits({a, b}, started);
  EXPECT_EQ(started, 3u);
  design::FinishUnits({a, b}, started);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"+1", "+2", "+3", "-3", "-2", "-1"}));
  EXPECT_EQ(started, 0u);

  const UnitRoutines failing[] = {{"c", Raise, Fini<3>}, {"d", Init<4>, Fini<4>}};
  gTrace.clear();
  EXPECT_THROW(design::StartUnits({a, failing}, started), Exception);
  // Units 1 and 2 start, then the third throws. A missing "+4" shows that the unit after it was
  // not started, and a missing "-3" that the failed unit itself was not finished.
  EXPECT_EQ(gTrace, (std::vector<std::string>{"+1", "+2", "-2", "-1"}));
  EXPECT_EQ(started, 0u);
}

}  // namespace
}  // namespace orvo
