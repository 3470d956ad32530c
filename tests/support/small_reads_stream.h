// A stream known only through TStream's operations: it gives its bytes a few at a time and tells
// the size it is given (its own, less, more or none), as streams the engine cannot see into do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <orvo/platform/rtl/streams.h>

namespace orvo::testsupport {

class PiecesStream final : public TStream {
 public:
  PiecesStream(std::string_view bytes, int64_t toldSize, int64_t piece)
      : bytes_(bytes), told_(toldSize), piece_(piece) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::min<int64_t>({count, piece_, static_cast<int64_t>(bytes_.size()) - pos_});
    if (n <= 0) return 0;
    std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    pos_ = origin == TSeekOrigin::soBeginning ? offset : origin == TSeekOrigin::soCurrent ? pos_ + offset : told_ + offset;
    return pos_;
  }
  int64_t Size() const override { return told_; }
  void SetSize(int64_t) override {}

 private:
  std::string bytes_;
  int64_t told_;
  int64_t piece_;
  int64_t pos_ = 0;
};

}  // namespace orvo::testsupport
