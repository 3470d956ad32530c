/*
 * Checks the table that maps a window class name to its procedure. Registering has three outcomes:
 * new, already there with the same procedure, or refused because another procedure holds the name.
 * An entry can be removed only while no window of the class exists, so windows have to be
 * destroyed first. The table is shared by the threads of the process, so the tests work on fresh
 * names.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "msg_test_support.h"
#include <orvo/platform/rtl/exceptions.h>

namespace orvo::msg {
namespace {

using testing::OtherProc;
using testing::RecordingProc;
using testing::UniqueClassName;

TEST(WindowClassTest, RegisterLookUpAndUnregister) {
  const std::string name = UniqueClassName("Cls");
  EXPECT_EQ(LookupWindowClass(name), nullptr);
  EXPECT_EQ(RegisterWindowClass(name, RecordingProc), RegisterClassResult::kRegistered);
  EXPECT_EQ(LookupWindowClass(name), &RecordingProc);
  // Repeating a registration is told apart from a conflict by the procedure: the same one is
  // harmless, a different one is refused.
  EXPECT_EQ(RegisterWindowClass(name, RecordingProc), RegisterClassResult::kAlreadyRegistered);
  EXPECT_EQ(RegisterWindowClass(name, OtherProc), RegisterClassResult::kNameTaken);
  EXPECT_EQ(LookupWindowClass(name), &RecordingProc) << "a refused registration changes nothing";
  EXPECT_TRUE(UnregisterWindowClass(name));
  EXPECT_EQ(LookupWindowClass(name), nullptr);
  EXPECT_FALSE(UnregisterWindowClass(name));
}

TEST(WindowClassTest, EmptyNameOrNoProcedureRaises) {
  EXPECT_THROW(RegisterWindowClass("", RecordingProc), EArgumentError);
  EXPECT_THROW(RegisterWindowClass(UniqueClassName("Cls"), nullptr), EArgumentError);
}

TEST(WindowClassTest, AClassWithWindowsCannotBeUnregistered) {
  const std::string name = UniqueClassName("Cls");
  ASSERT_EQ(RegisterWindowClass(name, RecordingProc), RegisterClassResult::kRegistered);
  WindowHandle a = CreateWindow(name);
  WindowHandle b = CreateWindow(name);
  ASSERT_NE(a, kNoWindow);
  ASSERT_NE(b, kNoWindow);
  EXPECT_FALSE(UnregisterWindowClass(name));
  EXPECT_TRUE(DestroyWindow(a));
  // One of the two windows is still alive, so the class stays in use until the second is destroyed
  // as well.
  EXPECT_FALSE(UnregisterWindowClass(name));
  EXPECT_TRUE(DestroyWindow(b));
  EXPECT_TRUE(UnregisterWindowClass(name));
}

TEST(WindowClassTest, WindowsOfAnUnknownClassAreNotCreated) {
  EXPECT_EQ(CreateWindow(UniqueClassName("Missing")), kNoWindow);
}

// What a component does before creating its hidden window: replace a class registered with
// another procedure, register it if missing, and otherwise register nothing.
RegisterClassResult EnsureClass(const std::string& name, WindowProc proc) {
  WindowProc existing = LookupWindowClass(name);
  // Unregistering fails while windows of the class exist; the registration that follows then
  // reports kNameTaken and the old procedure stays.
  if (existing != nullptr && existing != proc) UnregisterWindowClass(name);
  return RegisterWindowClass(name, proc);
}

TEST(WindowClassTest, TheHiddenWindowLookUpRegistersOnceAndReplacesAForeignProcedure) {
  const std::string name = UniqueClassName("Sync");
  // Puts a foreign procedure under the name first, so that the first EnsureClass has to replace it
  // and the second finds its own.
  ASSERT_EQ(RegisterWindowClass(name, OtherProc), RegisterClassResult::kRegistered);
  EXPECT_EQ(EnsureClass(name, RecordingProc), RegisterClassResult::kRegistered);
  EXPECT_EQ(LookupWindowClass(name), &RecordingProc);
  EXPECT_EQ(EnsureClass(name, RecordingProc), RegisterClassResult::kAlreadyRegistered)
      << "a second component registers nothing";
  EXPECT_TRUE(UnregisterWindowClass(name));
}

TEST(WindowClassTest, ConcurrentRegistrationsOfOneNameRegisterItOnce) {
  const std::string name = UniqueClassName("Race");
  std::atomic<int> registered{0};
  std::atomic<int> already{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 100; ++k) {
        RegisterClassResult r = RegisterWindowClass(name, RecordingProc);
        (r == RegisterClassResult::kRegistered ? registered : already)++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(registered, 1);
  // Eight threads make 100 attempts each, 800 in all; one of them registers the name and the other
  // 799 find it there.
  EXPECT_EQ(already, 799);
  EXPECT_TRUE(UnregisterWindowClass(name));
}

}  // namespace
}  // namespace orvo::msg
