// A schema library loaded with dlopen, started, used, finalised and closed: what it registered and
// the cache entries built from its classes leave with it, other units' stay, and it loads again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/platform/rtl/debuglog.h>
#include "tests/base/model/fixture/fixture_schema.h"

namespace orvo {
namespace {

// The library's registered classes and the ids of all its classes (soa rule, base 19400).
const char* const kNames[] = {"TUnl_string", "TUnl_Part", "TUnl_Thing", "TUnl_Part_Array"};
constexpr uint16_t kPart = 19402, kThing = 19404, kFirstId = 19400, kLastId = 19405;

class Library {
 public:
  Library() : handle_(dlopen(ORVO_UNLOAD_FIXTURE, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() { Close(); }
  bool Open() const { return handle_ != nullptr; }
  template <class F>
  F* Fn(const char* name) const {
    return reinterpret_cast<F*>(dlsym(handle_, name));
  }
  void Close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  static bool StillMapped() { return dlopen(ORVO_UNLOAD_FIXTURE, RTLD_NOW | RTLD_NOLOAD) != nullptr; }

 private:
  void* handle_;
};

class SchemaLibraryUnloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::FixtureSchema_Initialize();
    TouchOtherUnit();
  }
  // Builds the entry of a class of another unit, which the library's unload must not touch.
  static void TouchOtherUnit() { fixture::TFix_ItemType::Make()->IsNull(); }
  void TearDown() override { fixture::FixtureSchema_Finalize(); }

  void ExpectForgotten() {
    EXPECT_FALSE(Library::StillMapped());
    for (const char* n : kNames) EXPECT_EQ(ClassRegistry::Find(n), nullptr) << n;
    for (uint16_t id = kFirstId; id <= kLastId; ++id) EXPECT_EQ(RTTICache().EntryClass(id), nullptr) << id;
    EXPECT_EQ(RTTICache().EntryClass(fixture::TFix_ItemType::kClassInfo.rttiId), &fixture::TFix_ItemType::kClassInfo);
  }

  BaseUnitScope base_;  // keeps the property cache across the library's own start and stop
};

TEST_F(SchemaLibraryUnloadTest, ClosingForgetsExactlyItsClassesAndEntriesAndItLoadsAgain) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Library lib;
    ASSERT_TRUE(lib.Open()) << dlerror();
    lib.Fn<void()>("orvo_unload_fixture_start")();
    EXPECT_TRUE(lib.Fn<bool()>("orvo_unload_fixture_use")());
    lib.Fn<void()>("orvo_unload_fixture_stop")();
    // Finalising leaves the classes registered, as for every unit.
    for (const char* n : kNames) EXPECT_NE(ClassRegistry::Find(n), nullptr) << n;
    EXPECT_NE(RTTICache().EntryClass(kPart), nullptr);
    EXPECT_NE(RTTICache().EntryClass(kThing), nullptr);
    lib.Close();
    ExpectForgotten();
  }
}

// The absent stand-ins of its classes, made when a const read of them first answered one, go
// with the library.
TEST_F(SchemaLibraryUnloadTest, TheStandInsOfItsClassesGoWithIt) {
  const size_t alive = TXWSDLClass::AbsentCount();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Library lib;
    ASSERT_TRUE(lib.Open()) << dlerror();
    lib.Fn<void()>("orvo_unload_fixture_start")();
    EXPECT_TRUE(lib.Fn<bool()>("orvo_unload_fixture_read")());
    // TUnl_Thing, TUnl_string and TUnl_Part_Array
    EXPECT_EQ(TXWSDLClass::AbsentCount(), alive + 3);
    lib.Fn<void()>("orvo_unload_fixture_stop")();
    lib.Close();
    ExpectForgotten();
    EXPECT_EQ(TXWSDLClass::AbsentCount(), alive);
  }
}

TEST_F(SchemaLibraryUnloadTest, ANameTakenByAnotherClassStaysWithThatClass) {
  Library lib;
  ASSERT_TRUE(lib.Open()) << dlerror();
  // Another class holds one of the library's names before the library registers.
  static constinit const ClassInfo kImpostor{.name = "TUnl_Thing", .parent = nullptr, .create = nullptr};
  ClassRegistry::Register(kImpostor);
  EXPECT_THROW(lib.Fn<void()>("orvo_unload_fixture_start")(), EFilerError);
  lib.Close();
  EXPECT_EQ(ClassRegistry::Find("TUnl_Thing"), &kImpostor);
  EXPECT_EQ(ClassRegistry::Find("TUnl_Part"), nullptr);
  ClassRegistry::Unregister(kImpostor);
}

TEST_F(SchemaLibraryUnloadTest, AnEntryStillInUseIsLeftAndReportedOnce) {
  std::vector<std::string> lines;
  SetDebugHook([&](std::string_view l) { lines.emplace_back(l); });
  {
    Library lib;
    ASSERT_TRUE(lib.Open()) << dlerror();
    lib.Fn<void()>("orvo_unload_fixture_start")();
    TObject* thing = lib.Fn<TObject*()>("orvo_unload_fixture_make")();
    RTTICache().enterRTTI(thing, kThing);  // a walk that has not ended when the library goes
    lib.Fn<void(TObject*)>("orvo_unload_fixture_free")(thing);
    lib.Fn<void()>("orvo_unload_fixture_stop")();
  }
  SetDebugHook({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("UnloadFixture"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("TUnl_Thing"), std::string::npos) << lines[0];
  EXPECT_NE(RTTICache().EntryClass(kThing), nullptr);  // left in place
  EXPECT_EQ(ClassRegistry::Find("TUnl_Thing"), nullptr);
  // Once its user is gone the stale entry can be flushed, and the library loads again.
  RTTICache().leaveRTTI(kThing);
  RTTICache().flush(false);
  TouchOtherUnit();
  Library again;
  ASSERT_TRUE(again.Open()) << dlerror();
  again.Fn<void()>("orvo_unload_fixture_start")();
  EXPECT_TRUE(again.Fn<bool()>("orvo_unload_fixture_use")());
  again.Fn<void()>("orvo_unload_fixture_stop")();
  again.Close();
  ExpectForgotten();
}

}  // namespace
}  // namespace orvo
