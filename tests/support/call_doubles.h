// Shared by the client tests of every service: the component with its call steps and captures in
// reach, an answer document, schema objects that abort the component's call at a chosen step, a
// watcher of freed objects, and the busy guard of a started call.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/engine/ebay.h>
#include <orvo/base/model/xwsdl.h>
#include <orvo/base/model/xwsdl_class.h>
#include <orvo/platform/msg/pump.h>

namespace orvo::testing {

// The component C with its call steps and captures in reach of a test. A suite that needs more
// of C derives from it and names the rest.
template <class C>
class CallProbe : public C {
 public:
  using C::C;
  ~CallProbe() override { this->BeforeDestruction(); }
  using C::CheckHTTPLayer;
  using C::FAbort;
  using C::FErr;
  using C::FHTTPLayer;
  using C::FXMLRequestStream;
  using C::FXMLResponseStream;
  using C::HTTPToResponse;
  using C::MakeDaCall;
  using C::RequestObject;
  using C::RequestToHTTP;
  using C::ResponseObject;
};

// "<call>Response" in namespace `ns` holding `inner`, with an XML declaration.
inline std::string Answer(std::string_view ns, std::string_view call, std::string_view inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + std::string(call) + "Response xmlns=\"" + std::string(ns) +
         "\">" + std::string(inner) + "</" + std::string(call) + "Response>";
}

// A response whose Clear, at its n-th run, aborts the component's call: the answer step clears
// the response before it copies the answer, and the reader clears it again before it parses.
// `Id` is the test class's RTTI id, from a block no unit uses.
template <class Base, uint16_t Id>
class AbortingResponse : public Base {
  ORVO_SCHEMA_CLASS(AbortingResponse, Base)
  void Clear() override {
    Base::Clear();
    if (++clears == abortAt && component) component->Abort();
  }
  TeBay* component = nullptr;
  int abortAt = 0;
  int clears = 0;
};
template <class Base, uint16_t Id>
constinit const ClassInfo AbortingResponse<Base, Id>::kClassInfo{.name = "AbortingResponse",
                                                                 .parent = &Base::kClassInfo,
                                                                 .create = &AbortingResponse::CreateInstance,
                                                                 .flags = kFlagsComplex,
                                                                 .rttiId = Id};

// A value that aborts the component's call when the request writer reads it.
template <class Base, uint16_t Id>
class AbortingValue : public Base {
  ORVO_SCHEMA_CLASS(AbortingValue, Base)
  std::string GetW3CValue() const override {
    if (component) component->Abort();
    return Base::GetW3CValue();
  }
  TeBay* component = nullptr;
};
template <class Base, uint16_t Id>
constinit const ClassInfo AbortingValue<Base, Id>::kClassInfo{.name = "AbortingValue",
                                                              .parent = &Base::kClassInfo,
                                                              .create = &AbortingValue::CreateInstance,
                                                              .flags = kFlagsValue,
                                                              .rttiId = Id};

// Tells whether, and how often, the objects it watches were freed.
class Watcher : public TComponent {
 public:
  Watcher() : TComponent(nullptr) {}
  void Watch(TComponent* c) { c->FreeNotification(this); }
  // How often `c` was freed since the last Reset (addresses are reused once freed).
  int Freed(const TComponent* c) const { return static_cast<int>(std::count(freed_.begin(), freed_.end(), c)); }
  void Reset() { freed_.clear(); }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    if (op == TOperation::opRemove) freed_.push_back(c);
    TComponent::Notification(c, op);
  }

 private:
  std::vector<const TComponent*> freed_;
};

// Runs each access while the component's started call is under way: the busy guard refuses
// every one.
inline void ExpectEachRefusedAsBusy(const std::vector<std::function<void()>>& accesses) {
  for (const auto& access : accesses) {
    try {
      access();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "TeBay is Busy");
    }
  }
}

// Delivers messages in this thread until the component's started call has ended (20 s at most).
inline void WaitWhileBusy(const TeBay& c) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (c.Busy() && std::chrono::steady_clock::now() < until) msg::WaitAndProcessMessages(20);
}

}  // namespace orvo::testing
