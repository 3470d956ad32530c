// A parsed JSON value, on nlohmann-json: one value read from the start of a text, its type,
// an object's members in the order of their names, an array's elements and a scalar's text.
// Nothing of the library underneath shows here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/rtl/exceptions.h>

namespace orvo::json {

enum class DataType : uint8_t { kNull, kBoolean, kInteger, kDouble, kString, kObject, kArray };

// Objects and arrays nested deeper than this are not read (the whole text is then invalid).
inline constexpr int kMaxNesting = 200;

// Distinct member names (over all the objects of a text) beyond which a text is refused while
// it is read: far above any real answer, the bound the XML reader sets on names that bind to
// nothing, here met before the rest of the text is read, held and converted.
inline constexpr size_t kMaxDistinctNames = 100000;

// Raised by Parse for a text past kMaxDistinctNames.
class ETooManyNames : public Exception {
 public:
  ETooManyNames();
};

struct Member;

// A view of a value inside a Document; valid while the document lives.
class Value {
 public:
  DataType Type() const noexcept;
  // A string's value (escapes decoded, unquoted); "true", "false", "null"; a whole number in
  // decimal digits; a number with a fraction in its shortest form that reads back the same,
  // always with "." (1.50 gives "1.5", 1.0 gives "1", 1e21 gives "1e+21"), whatever the locale.
  // Empty for objects and arrays.
  std::string AsString() const;
  // A string's value as AsString gives it, without a copy (valid while the document lives);
  // empty for any other value.
  std::string_view StringView() const noexcept;
  // An object's members in ascending order of their names compared by UTF-16 code units
  // ("B" before "a"); empty for any other value. A name given twice keeps its last value.
  std::vector<Member> Members() const;
  // An array's elements in index order; empty for any other value.
  std::vector<Value> Elements() const;

 private:
  friend class Document;
  explicit Value(const void* node) noexcept : node_(node) {}
  const void* node_;
};

struct Member {
  std::string_view name;
  Value value;
};

class Document {
 public:
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The first complete value of `text`; what follows it is ignored. Standard JSON only (no
  // comments). Text whose first two bytes are FF FE is UTF-16LE after them, any other UTF-8
  // (a UTF-8 byte-order mark is skipped). Null when the text holds no valid value: bad syntax,
  // ill-formed UTF-8 or UTF-16, a number out of range, nesting beyond kMaxNesting; null too when
  // the abort flag, looked at between pieces of 64 KiB of the text, is set: the reading then
  // ends where it is, also inside a long token, and nothing is made of the text read so far.
  // Raises ETooManyNames at the first member name past kMaxDistinctNames distinct ones.
  static std::unique_ptr<Document> Parse(std::string_view text, const std::atomic<bool>* pAbort = nullptr);

  Value Root() const noexcept;

  // Frees the document without making the caller wait (a caller that has been aborted, say):
  // one read from a large text is freed on a thread of its own, which can take seconds for
  // millions of values; a small one, or one when no thread can be started, here and now.
  static void Discard(std::unique_ptr<Document> doc) noexcept;

 private:
  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// True when `a` comes before `b` in the order of their UTF-16 code units (both valid UTF-8).
bool Utf16Less(std::string_view a, std::string_view b) noexcept;

}  // namespace orvo::json
