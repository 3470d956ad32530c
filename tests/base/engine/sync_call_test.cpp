/*
 * Drives synchronous Call on a fake client and a fake HTTP layer and checks what a caller sees:
 * the returned bool, the error record, the busy state and the transport left behind. The hook
 * `during` runs code while a call is in progress, and `result` supplies the outcome of its work.
 * The fake layer's switches and counters are static, so the fixture resets them before each test.
 * Later tests cover the lifetime of session, HTTP, request, response and user objects, then
 * identifiers and versions.
 */
#include <gtest/gtest.h>

#include <thread>

#include <orvo/platform/rtl/tick.h>
#include "tests/base/engine/fakes.h"

namespace orvo::test {
namespace {

class SyncCall : public ::testing::Test {
 protected:
  // Tests compare `aborts` and `destroyed` with absolute values such as 1, so counts left by an
  // earlier test would break them.
  void SetUp() override { TFakeHTTPLayer::Reset(); }
};

TEST_F(SyncCall, PreconditionsInTheirOrder) {
  TFakeClient c;
  c.HTTPRequestToStream(nullptr);
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().ECode, "2");
  EXPECT_EQ(c.Error().EStr, "eBay.SRequest is NIL");
  c.SetRequestObject(fixture::TFix_AddThingsRequest::Create(&c));
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EStr, "eBay.Response is NIL");
  c.SetResponseObject(fixture::TFix_ShippingType::Create(&c));
  c.sessionValid = false;
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EType, 6);
  EXPECT_EQ(c.Error().ECode, "3");
  EXPECT_EQ(c.Error().EStr, "EBAY Session is NOT valid");
  // None of the three refused calls reached the actual work; the preconditions come before it.
  EXPECT_EQ(c.makeDaCalls, 0);
  c.sessionValid = true;
  EXPECT_TRUE(c.Call());
  EXPECT_EQ(c.Error(), TORVOError{});
  EXPECT_EQ(c.RequestType(), "AddThings");
  // A failing precondition leaves the previous call's captures in place.
  c.sessionValid = false;
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.HTTTPResponse(), "<ok/>");
}

TEST_F(SyncCall, TransportFailureAndHeaderListClearedAfterTheCall) {
  TFakeClient c;
  c.NewObjects();
  TFakeHTTPLayer::succeed = false;
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EType, 3);
  EXPECT_EQ(c.Error().ECode, "500");
  // `lastHeaders` is static in the fake, so the headers sent can still be compared after the call
  // has emptied the transport's own list.
  EXPECT_EQ(TFakeHTTPLayer::lastHeaders, "X-Call: AddThings\r\n");
  EXPECT_EQ(c.Transport()->getRequestHeaderList().Count(), 0);
  EXPECT_EQ(c.HTTTPRequest(), "<AddThingsRequest/>");
}

TEST_F(SyncCall, BusyGuardAndCounter) {
  TFakeClient a, b;
  a.NewObjects();
  b.NewObjects();
  // The count is shared by all components, so the checks are relative to its starting value, not
  // to zero.
  int32_t base = TeBay::BusyCount();
  // Runs inside a.Call(), so the members are tried on a component that is really busy.
  // EXPECT_THROW catches each exception here, which lets the outer call go on and succeed.
  a.during = [&](TFakeClient& self) {
    EXPECT_TRUE(self.Busy());
    EXPECT_EQ(TeBay::BusyCount(), base + 1);
    EXPECT_THROW(self.Call(), Exception);
    EXPECT_THROW(self.Start(), Exception);
    EXPECT_THROW(self.Clear(), Exception);
    EXPECT_THROW(self.SetCustomError("x", "1"), Exception);
    EXPECT_THROW(self.Error(), Exception);
    EXPECT_THROW(self.RequestDuration(), Exception);
    EXPECT_THROW(self.ThreadPriority(), Exception);
    EXPECT_THROW(self.SetSession(nullptr), Exception);
    EXPECT_THROW(self.HTTTPRequest(), Exception);
    EXPECT_NO_THROW(self.Version());
    EXPECT_NO_THROW(self.Session());
    EXPECT_TRUE(b.Call());  // another component is not affected
  };
  EXPECT_TRUE(a.Call());
  EXPECT_FALSE(a.Busy());
  EXPECT_EQ(TeBay::BusyCount(), base);
}

uint32_t gTick = 0;
uint32_t FakeTick() { return gTick; }

TEST_F(SyncCall, DurationSurvivesTheTickWrap) {
  TFakeClient c;
  c.NewObjects();
  // Starts 16 ticks before the wrap: adding 0x30 leaves gTick at 0x20, and the unsigned difference
  // 0x20 - 0xFFFFFFF0 is 0x30 again.
  gTick = 0xFFFFFFF0u;
  c.during = [](TFakeClient&) { gTick += 0x30; };
  SetTickSource(&FakeTick);
  EXPECT_TRUE(c.Call());
  SetTickSource(nullptr);
  // Read after the fake source is removed, so the value must come from ticks taken during the
  // call, not from a clock read now.
  EXPECT_EQ(c.RequestDuration(), 0x30u);
}

TEST_F(SyncCall, TransportReplacedWhenTheClassNameChanges) {
  TFakeClient c;
  c.NewObjects();
  EXPECT_TRUE(c.Call());
  TeBayHTTPLayer* first = c.Transport();
  EXPECT_TRUE(c.Call());
  EXPECT_EQ(c.Transport(), first);
  c.HTTP()->SetLayerClassName("TFakeHTTPLayer2");
  EXPECT_TRUE(c.Call());
  // `first` is not compared again: its layer has been destroyed, and a new one could be given the
  // same address.
  EXPECT_NE(c.Transport(), nullptr);
  EXPECT_EQ(c.Transport()->ClassName(), "TFakeHTTPLayer2");
  EXPECT_EQ(TFakeHTTPLayer::destroyed, 1);
}

TEST_F(SyncCall, UnregisteredTransportNameRaises) {
  TFakeClient c;
  c.NewObjects();
  c.HTTP()->SetDesigning(true);
  c.HTTP()->SetLayerClassName("TNoSuchLayer");  // stored unchecked in the designer
  c.HTTP()->SetDesigning(false);
  try {
    c.Call();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid HTTPLayer Class...");
  }
  EXPECT_FALSE(c.Busy());
}

TEST_F(SyncCall, ExceptionFromMakeDaCallPassesAfterTheFinalSteps) {
  TFakeClient c;
  c.NewObjects();
  c.during = [](TFakeClient&) { throw std::runtime_error("boom"); };
  EXPECT_THROW(c.Call(), std::runtime_error);
  EXPECT_FALSE(c.Busy());
  EXPECT_EQ(c.Transport()->getRequestHeaderList().Count(), 0);
}

// The return value and the error record are independent here: the work reports true and Call
// passes that on, yet the record holds type 5. A caller that tests only the bool misses the abort.
TEST_F(SyncCall, AbortDuringASuccessfulCallKeepsTrueAndRecordsEntry1) {
  TFakeClient c;
  c.NewObjects();
  c.during = [](TFakeClient& self) { self.Abort(); };
  c.result = [](TFakeClient&) { return true; };
  EXPECT_TRUE(c.Call());
  EXPECT_EQ(c.Error().EType, 5);
  EXPECT_EQ(c.Error().EStr, "Operation Aborted");
  EXPECT_EQ(TFakeHTTPLayer::aborts, 1);
}

TEST_F(SyncCall, SessionAndHTTPFallBackToTheDefaults) {
  TFakeClient c;
  EXPECT_EQ(c.Session()->Name(), "DefaultSession");
  EXPECT_EQ(c.HTTP()->Name(), "DefaultHTTP");
  auto shared = std::make_unique<TeBaySession>(nullptr);
  c.SetSession(shared.get());
  EXPECT_EQ(c.Session(), shared.get());
  c.SetSession(nullptr);
  EXPECT_EQ(c.Session()->Name(), "DefaultSession");
  c.SetSession(shared.get());
  // Destroying an assigned session makes the component drop its pointer, so the getter falls back
  // to the default instead of returning a dangling one.
  shared.reset();
  EXPECT_EQ(c.Session()->Name(), "DefaultSession");
  auto http = std::make_unique<TeBayHTTP>(nullptr);
  c.SetHTTP(http.get());
  http.reset();
  EXPECT_EQ(c.HTTP()->Name(), "DefaultHTTP");
}

TEST_F(SyncCall, FreeingTheSessionOfARunningCallWaitsForIt) {
  auto session = std::make_unique<TeBaySession>(nullptr);
  TFakeClient c;
  c.NewObjects();
  c.SetSession(session.get());
  c.HTTP()->SetLayerClassName("TFakeHTTPLayer");
  TFakeHTTPLayer::blockUntilAborted = true;
  // Atomic because the hooks set them on the caller thread while this thread reads them.
  std::atomic<bool> inCall{false}, finished{false};
  c.during = [&](TFakeClient&) { inCall = true; };
  c.result = [&](TFakeClient&) {
    finished = true;
    return false;
  };
  // Starts as true so that the false expected below can only come from Call; a plain bool is
  // enough because it is read after join().
  bool result = true;
  std::thread caller([&] { result = c.Call(); });
  while (!inCall) std::this_thread::yield();
  session.reset();  // aborts the call and returns only after its work ended
  // Checked before join(), since joining would make it true anyway and prove nothing about the
  // wait in reset().
  EXPECT_TRUE(finished);
  EXPECT_EQ(TFakeHTTPLayer::aborts, 1);
  caller.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(c.Session()->Name(), "DefaultSession");
  EXPECT_EQ(c.Error().EStr, "Operation Aborted");
}

TEST_F(SyncCall, ClearFreesOnlyWhatTheComponentCreated) {
  TFakeClient c;
  auto mine = fixture::TFix_AddThingsRequest::Make();
  c.SetRequestObject(mine.get());
  // Created with the component as owner, unlike `mine`, which the unique_ptr holds; Clear frees by
  // that difference but forgets both.
  auto* own = fixture::TFix_ShippingType::Create(&c);
  c.SetResponseObject(own);
  c.Clear();
  EXPECT_EQ(c.RequestObject(), nullptr);
  EXPECT_EQ(c.ResponseObject(), nullptr);
  mine->Note()->SetValue("still mine");  // not freed
  c.SetRequestObject(mine.get());
  mine.reset();  // the application frees it: the component forgets it
  EXPECT_EQ(c.RequestObject(), nullptr);
}

TEST_F(SyncCall, UserObjectOwnershipAndCustomError) {
  TFakeClient c;
  auto* obj = new TStringList;
  c.SetUserObject(obj, true);
  EXPECT_EQ(c.UserObject(), obj);
  c.SetUserObject(nullptr, false);  // frees the owned one
  TStringList kept;
  // A stack object must be passed with false: ownership would make the component delete it. It
  // also goes out of scope before `c` does.
  c.SetUserObject(&kept, false);
  c.SetCustomError("my text", "42");
  EXPECT_EQ(c.Error().ECode, "42");
  EXPECT_EQ(c.Error().EStr, "HTTP Layer Error : my text");
}

TEST_F(SyncCall, IdentifiersAndVersions) {
  std::string dashed = TeBay::getUUID(false);
  ASSERT_EQ(dashed.size(), 36u);
  // Groups of 8, 4, 4, 4 and 12 digits put the dashes at these positions: 32 digits and 4 dashes
  // make 36.
  for (int pos : {8, 13, 18, 23}) EXPECT_EQ(dashed[static_cast<size_t>(pos)], '-');
  std::string id = TeBay::getUniqueID();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(id, TeBay::getUniqueID());
  EXPECT_EQ(TeBay::GetAPIVersion(TeBay::kClassInfo), "NOTDEFINED");
  EXPECT_EQ(TeBay::GetORVOVersion(TeBay::kClassInfo), "4.68.NOTDEFINED");
  TFakeClient c;
  EXPECT_EQ(c.Version(), "4.68.777");
  EXPECT_EQ(c.APIVersion(), "777");
}

}  // namespace
}  // namespace orvo::test
