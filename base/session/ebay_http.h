// HTTP settings: which transport to use, the time-out, the number of attempts and whether to
// ask for compressed answers. Shared by any number of components; every access holds the
// object's lock, so a reader sees each value either before or after a change.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <orvo/platform/rtl/component.h>

namespace orvo {

class TeBayHTTP : public TComponent {
  ORVO_DECLARE_CLASS(TeBayHTTP)

 public:
  static constexpr uint16_t kDefaultTimeOut = 180;
  static constexpr uint16_t kDefaultRetries = 3;
  static constexpr const char* kDefaultLayerClassName = "TeBayWinInetHTTPLayer";

  explicit TeBayHTTP(TComponent* owner);
  ~TeBayHTTP() override;

  bool GetCompression() const;
  void SetCompression(bool v);
  std::string GetHTTPLayerClass() const;
  // Outside the designer a name that is not a registered transport class raises
  // "Invalid HTTPLayer Class..." and the previous name stays.
  void SetHTTPLayerClass(std::string_view name);
  uint16_t GetTimeOut() const;
  void SetTimeOut(uint16_t seconds);
  uint16_t GetRetries() const;
  void SetRetries(uint16_t attempts);

  bool Compression() const { return GetCompression(); }
  std::string LayerClassName() const { return GetHTTPLayerClass(); }
  void SetLayerClassName(std::string_view name) { SetHTTPLayerClass(name); }
  uint16_t TimeOut() const { return GetTimeOut(); }
  uint16_t Retries() const { return GetRetries(); }

 private:
  mutable std::recursive_mutex FLock;
  std::string FHTTPLayerClass;
  uint16_t FTimeout;
  bool FCompression;
  uint16_t FRetries;
};

}  // namespace orvo
