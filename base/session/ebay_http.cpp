/*
 * Stores the HTTP settings behind one lock and publishes two class descriptions: one for the
 * settings component, one for the abstract base that transports derive from. Setters keep what
 * they are given; the transport name alone is checked, against the class registry. The constructor
 * takes its default name without that check, so the transport need not be registered at that
 * point.
 */
#include <orvo/base/session/ebay_http.h>

#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/base/error/orvo_error.h>

namespace orvo {

// With `create` null, SetHTTPLayerClass refuses this abstract class as a transport.
constinit const ClassInfo TeBayHTTPLayer::kClassInfo{
    .name = "TeBayHTTPLayer", .parent = &TComponent::kClassInfo, .create = nullptr,
    .flags = kClassComponent | kClassAbstract};

namespace {
TComponent* CreateHTTP(TComponent* owner) { return new TeBayHTTP(owner); }
}  // namespace

constinit const ClassInfo TeBayHTTP::kClassInfo{
    .name = "TeBayHTTP", .parent = &TComponent::kClassInfo, .create = &CreateHTTP, .flags = kClassComponent};

TeBayHTTP::TeBayHTTP(TComponent* owner)
    : TComponent(owner),
      FHTTPLayerClass(kDefaultLayerClassName),
      FTimeout(kDefaultTimeOut),
      FCompression(true),
      FRetries(kDefaultRetries) {}

TeBayHTTP::~TeBayHTTP() {
  // Users of these settings hear of the removal (and finish their running call) first.
  Destroying();
}

bool TeBayHTTP::GetCompression() const {
  std::lock_guard g(FLock);
  return FCompression;
}

void TeBayHTTP::SetCompression(bool v) {
  std::lock_guard g(FLock);
  FCompression = v;
}

// Returns a copy, so the text stays valid after the lock is released and the name changes.
std::string TeBayHTTP::GetHTTPLayerClass() const {
  std::lock_guard g(FLock);
  return FHTTPLayerClass;
}

void TeBayHTTP::SetHTTPLayerClass(std::string_view name) {
  std::lock_guard g(FLock);
  if (!IsDesigning()) {
    const ClassInfo* cls = ClassRegistry::Find(name);
    // Throwing here, before the assign, is what keeps the previous name.
    if (!cls || !cls->InheritsFrom(&TeBayHTTPLayer::kClassInfo) || !cls->create)
      throw Exception(InvalidHTTPLayerClassText());
  }
  FHTTPLayerClass.assign(name);
}

uint16_t TeBayHTTP::GetTimeOut() const {
  std::lock_guard g(FLock);
  return FTimeout;
}

void TeBayHTTP::SetTimeOut(uint16_t seconds) {
  std::lock_guard g(FLock);
  FTimeout = seconds;
}

uint16_t TeBayHTTP::GetRetries() const {
  std::lock_guard g(FLock);
  return FRetries;
}

void TeBayHTTP::SetRetries(uint16_t attempts) {
  std::lock_guard g(FLock);
  FRetries = attempts;
}

}  // namespace orvo
