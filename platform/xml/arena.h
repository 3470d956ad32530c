// A bump allocator for the nodes and strings of one document; everything goes at once.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvo::xml::detail {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* Allocate(std::size_t size, std::size_t align) {
    std::size_t offset = (used_ + align - 1) & ~(align - 1);
    if (offset + size > capacity_) {
      NewBlock(size + align);
      offset = (used_ + align - 1) & ~(align - 1);
    }
    used_ = offset + size;
    return current_ + offset;
  }

  // Only for trivially destructible types: the arena never runs destructors.
  template <typename T, typename... Args>
  T* New(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (Allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  std::string_view Copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(Allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

 private:
  void NewBlock(std::size_t atLeast) {
    std::size_t size = next_;
    if (next_ < kMaxBlock) next_ *= 2;
    if (size < atLeast) size = atLeast;
    blocks_.push_back(std::make_unique<char[]>(size));
    current_ = blocks_.back().get();
    capacity_ = size;
    used_ = 0;
  }

  // Blocks stay below the allocator's mapping threshold, so that a document's memory is reused
  // from the heap rather than mapped and unmapped (and faulted in) for every document.
  static constexpr std::size_t kMaxBlock = std::size_t{64} << 10;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* current_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t next_ = 4096;
};

}  // namespace orvo::xml::detail
