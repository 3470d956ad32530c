#include <orvo/platform/json/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include <orvo/platform/xml/errors.h>
#include <orvo/platform/xml/utf.h>

namespace orvo::json {

namespace {

using Json = nlohmann::json;

const Json& Node(const void* node) noexcept { return *static_cast<const Json*>(node); }

// Hashes a name given as any text, so that a set of names is searched without a copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// nlohmann's tree builder, refusing objects and arrays nested deeper than kMaxNesting and
// texts of more than kMaxDistinctNames distinct member names, and turning every error into a
// false result instead of an exception.
class LimitedTreeReader : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  explicit LimitedTreeReader(Json& root) : Base(root, false) {}

  bool key(Json::string_t& name) {
    if (names_.find(std::string_view(name)) == names_.end()) {
      if (names_.size() == kMaxDistinctNames) {
        tooManyNames_ = true;
        return false;
      }
      names_.insert(name);
    }
    return Base::key(name);
  }
  bool TooManyNames() const noexcept { return tooManyNames_; }

  bool start_object(std::size_t n) { return ++depth_ <= kMaxNesting && Base::start_object(n); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool start_array(std::size_t n) { return ++depth_ <= kMaxNesting && Base::start_array(n); }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  template <class E>
  bool parse_error(std::size_t, const std::string&, const E&) {
    return false;
  }

 private:
  int depth_ = 0;
  std::unordered_set<std::string, NameHash, std::equal_to<>> names_;
  bool tooManyNames_ = false;
};

// The code point that starts at `i` of a valid UTF-8 text, as a key whose order is that of
// UTF-16 code units: characters above U+FFFF (a surrogate pair, D800-DFFF) sort after
// U+0000-U+D7FF and before U+E000-U+FFFF. -1 at the end of the text.
int32_t Utf16OrderKey(std::string_view s, size_t i) noexcept {
  if (i >= s.size()) return -1;
  size_t length = 0;
  int32_t cp = xml::detail::DecodeUtf8(s.data() + i, s.data() + s.size(), length);
  if (cp >= 0xE000 && cp <= 0xFFFF) return cp + 0x200000;
  return cp;
}

// The shortest text that reads back as `d`: positional between 1e-7 and 1e21, with an
// exponent outside. std::to_chars never looks at a locale.
std::string DoubleText(double d) {
  char buf[64];
  double a = std::fabs(d);
  auto format = (a == 0 || (a >= 1e-7 && a < 1e21)) ? std::chars_format::fixed : std::chars_format::scientific;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, format);
  return std::string(buf, ec == std::errc() ? end : buf);
}

// Thrown by AbortableIterator when it finds the abort flag set: the reading ends where it is.
// Had the text just ended there instead, the reader would take it for a text cut short and
// build its error message out of the token read so far, which can be most of a large answer.
struct ReadingAborted {};

// Walks the text byte by byte for the reader and looks at the abort flag at every 64 KiB of it;
// a set flag throws ReadingAborted, also in the middle of a token.
class AbortableIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  AbortableIterator(const char* at, const char* end, const std::atomic<bool>* pAbort) noexcept
      : at_(at), end_(end), abort_(pAbort) {}
  reference operator*() const noexcept { return *at_; }
  AbortableIterator& operator++() {
    if ((reinterpret_cast<uintptr_t>(++at_) & kPieceMask) == 0 && at_ != end_ && abort_->load(std::memory_order_acquire))
      throw ReadingAborted{};
    return *this;
  }
  AbortableIterator operator++(int) {
    AbortableIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const AbortableIterator& other) const noexcept { return at_ == other.at_; }

 private:
  static constexpr uintptr_t kPieceMask = (uintptr_t{1} << 16) - 1;
  const char* at_;
  const char* end_;  // the end of the text: reached, the reading is over whatever the flag says
  const std::atomic<bool>* abort_;
};

}  // namespace

ETooManyNames::ETooManyNames()
    : Exception("The JSON text holds more than " + std::to_string(kMaxDistinctNames) + " distinct member names") {}

bool Utf16Less(std::string_view a, std::string_view b) noexcept {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == a.size() || i == b.size()) return a.size() < b.size();
  // Back to the first byte of the character that differs (the texts agree up to it).
  while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
  return Utf16OrderKey(a, i) < Utf16OrderKey(b, i);
}

DataType Value::Type() const noexcept {
  switch (Node(node_).type()) {
    case Json::value_t::object:
      return DataType::kObject;
    case Json::value_t::array:
      return DataType::kArray;
    case Json::value_t::string:
      return DataType::kString;
    case Json::value_t::boolean:
      return DataType::kBoolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return DataType::kInteger;
    case Json::value_t::number_float:
      return DataType::kDouble;
    default:
      return DataType::kNull;
  }
}

std::string Value::AsString() const {
  const Json& j = Node(node_);
  switch (j.type()) {
    case Json::value_t::string:
      return j.get_ref<const Json::string_t&>();
    case Json::value_t::boolean:
      return j.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      return std::to_string(j.get<int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(j.get<uint64_t>());
    case Json::value_t::number_float:
      return DoubleText(j.get<double>());
    case Json::value_t::null:
      return "null";
    default:
      return {};
  }
}

std::string_view Value::StringView() const noexcept {
  const Json& j = Node(node_);
  return j.is_string() ? std::string_view(j.get_ref<const Json::string_t&>()) : std::string_view();
}

std::vector<Member> Value::Members() const {
  std::vector<Member> out;
  const Json& j = Node(node_);
  if (!j.is_object()) return out;
  const auto& members = j.get_ref<const Json::object_t&>();
  out.reserve(members.size());
  // The tree keeps names in byte order, which is UTF-16 order unless names mix characters of
  // U+E000-U+FFFF (lead bytes EE, EF) with characters above U+FFFF.
  bool mayDiffer = false;
  for (const auto& [name, value] : members) {
    out.push_back({name, Value(&value)});
    if (!mayDiffer)
      mayDiffer = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xEE; });
  }
  if (mayDiffer)
    std::sort(out.begin(), out.end(), [](const Member& x, const Member& y) { return Utf16Less(x.name, y.name); });
  return out;
}

std::vector<Value> Value::Elements() const {
  std::vector<Value> out;
  const Json& j = Node(node_);
  if (!j.is_array()) return out;
  out.reserve(j.size());
  for (const Json& e : j) out.push_back(Value(&e));
  return out;
}

struct Document::Impl {
  Json root;
  size_t textSize = 0;  // the bytes it was read from
};

namespace {

// Text past this size makes a tree worth freeing on a thread of its own.
constexpr size_t kDiscardOnAThreadFrom = size_t{8} << 20;

// Frees a tree on a thread of its own when it is large; here when it is small or no thread can
// be started.
template <class Tree>
void FreeTree(std::unique_ptr<Tree> tree, size_t textSize) noexcept {
  if (!tree) return;
  if (textSize >= kDiscardOnAThreadFrom) {
    try {
      std::thread([owned = std::move(tree)]() mutable { owned.reset(); }).detach();
      return;
    } catch (...) {
      // No thread: the tree went into the dropped routine and was freed with it.
    }
  }
  tree.reset();
}

}  // namespace

void Document::Discard(std::unique_ptr<Document> doc) noexcept {
  if (!doc) return;
  size_t textSize = doc->impl_->textSize;
  FreeTree(std::move(doc), textSize);
}

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::~Document() = default;

Value Document::Root() const noexcept { return Value(&impl_->root); }

std::unique_ptr<Document> Document::Parse(std::string_view text, const std::atomic<bool>* pAbort) {
  auto aborted = [pAbort] { return pAbort && pAbort->load(std::memory_order_acquire); };
  if (aborted()) return nullptr;
  std::string converted;
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE) {
    try {
      converted = xml::Utf16ToUtf8(xml::Utf16LeBytesToString(text.substr(2)));
    } catch (const xml::EncodingError&) {
      return nullptr;  // an odd byte count or an unpaired surrogate
    }
    text = converted;
    if (aborted()) return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->textSize = text.size();
  // With an abort flag the reader's parser lives on the heap: when the flag stops it, its
  // buffers (the token read so far, which can be most of the text) go with the partial tree.
  using Adapter = decltype(nlohmann::detail::input_adapter(std::declval<AbortableIterator>(),
                                                           std::declval<AbortableIterator>()));
  using AbortableParser = nlohmann::detail::parser<Json, Adapter>;
  std::unique_ptr<AbortableParser> parser;
  bool stopped = false, tooManyNames = false;
  try {
    LimitedTreeReader reader(impl->root);
    // Not strict: the first complete value is read and the rest of the text is left alone.
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool read = false;
    if (pAbort) {
      parser = std::make_unique<AbortableParser>(
          nlohmann::detail::input_adapter(AbortableIterator(begin, end, pAbort), AbortableIterator(end, end, pAbort)));
      read = parser->sax_parse(&reader, false);
    } else {
      read = Json::sax_parse(begin, end, &reader, nlohmann::detail::input_format_t::json, false);
    }
    stopped = aborted();
    tooManyNames = !read && reader.TooManyNames();
    if (!read && !stopped && !tooManyNames) return nullptr;
  } catch (const ReadingAborted&) {
    stopped = true;
  } catch (const Json::exception&) {
    return nullptr;
  }
  if (stopped || tooManyNames) {
    // The part read so far may hold millions of values, the parser a token of hundreds of MB:
    // the caller does not wait for them to be freed.
    const size_t textSize = impl->textSize;
    FreeTree(std::move(parser), textSize);
    FreeTree(std::move(impl), textSize);
    if (!stopped) throw ETooManyNames();
    return nullptr;
  }
  return std::unique_ptr<Document>(new Document(std::move(impl)));
}

}  // namespace orvo::json
