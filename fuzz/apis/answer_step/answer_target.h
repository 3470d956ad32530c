// The entry points of a fuzz target over the answer steps of several clients: the input's first
// byte picks the client (modulo their number, in the order the target names them), the rest is
// the answer, read into the response its root element names (the client's fallback response
// when it names none) with the checks of answer_check.h. A target includes this header once and
// defines StartAnswerTarget, which starts its units and names its clients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "fuzz/apis/answer_step/answer_check.h"

namespace orvo::fuzz {

class AnswerTarget {
 public:
  virtual ~AnswerTarget() = default;
  virtual void Read(uint8_t pick, std::string_view answer) = 0;
};

// One reader a client, each made with its fallback response class.
template <class... Client>
class AnswerReaders final : public AnswerTarget {
  template <class>
  using Fallback = const ClassInfo&;

 public:
  explicit AnswerReaders(Fallback<Client>... fallbacks) : readers_(fallbacks...) {}

  void Read(uint8_t pick, std::string_view answer) override {
    const size_t picked = pick % sizeof...(Client);
    size_t index = 0;
    std::apply([&](auto&... reader) { ((index++ == picked ? ReadOne(reader, answer) : void()), ...); }, readers_);
  }

 private:
  template <class Reader>
  static void ReadOne(Reader& reader, std::string_view answer) {
    reader.Read(answer, reader.ResponseClassFor(answer));
  }

  std::tuple<AnswerReader<Client>...> readers_;
};

// Defined by the target: starts its units, then makes its readers (kept for the whole run).
AnswerTarget* StartAnswerTarget();

}  // namespace orvo::fuzz

namespace {
orvo::fuzz::AnswerTarget* answer_target = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  answer_target = orvo::fuzz::StartAnswerTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  answer_target->Read(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
