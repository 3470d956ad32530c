// The own tokenizer, for its two uses: in place over bytes in memory (utf8_parser.cpp) and window
// by window over a stream (utf8_windowed.cpp). Each use is compiled on its own, so that the compiler
// weighs what to inline in one without the other.
#pragma once

#include <orvo/platform/xml/utf8_parser.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

// 16 bytes a step with SSE2 where the compiler targets it (every x86-64), unless the build asks
// for the portable scans (ORVO_XML_PORTABLE_SCAN), which machines without SSE2 run.
#if defined(__SSE2__) && !defined(ORVO_XML_PORTABLE_SCAN)
#define ORVO_XML_SSE2 1
#include <emmintrin.h>
#endif

#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/xml/errors.h>
#include <orvo/platform/xml/names.h>
#include <orvo/platform/xml/read_messages.h>
#include <orvo/platform/xml/utf.h>

namespace orvo::xml::detail {

namespace {

// The limits libxml2 keeps without its "huge" option, so that both roads refuse alike.
constexpr std::size_t kMaxNamePart = 50000;
constexpr std::size_t kMaxValue = 10000000;
constexpr std::size_t kMaxOpenBeforeStart = 256;  // elements open when a start tag is refused

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

enum : uint8_t { kNameStart = 1, kNameFollow = 2, kBlank = 4, kTextPlain = 8 };

constexpr auto kClass = [] {
  struct Table {
    uint8_t v[256] = {};
  } t;
  for (int c = 0; c < 128; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool follow = letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
    uint8_t v = 0;
    if (letter) v |= kNameStart;
    if (follow) v |= kNameFollow;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') v |= kBlank;
    if ((c >= 0x20 && c != '<' && c != '&' && c != ']') || c == '\t' || c == '\n') v |= kTextPlain;
    t.v[c] = v;
  }
  return t;
}();

inline uint8_t Class(char c) noexcept { return kClass.v[static_cast<unsigned char>(c)]; }

// The first byte at or after `p` that character data cannot pass as it is: '<', '&', ']', a
// control byte other than TAB and LF, or a byte of a multi-byte sequence. 16 bytes a step with
// SSE2 (every x86-64 has it), a byte a step elsewhere.
[[gnu::always_inline]] inline const char* ScanText(const char* p, const char* end) noexcept {
#if defined(ORVO_XML_SSE2)
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i bracket = _mm_set1_epi8(']');
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                             _mm_cmplt_epi8(v, space));  // bytes from 0x80 count as below 0x20
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, bracket), control));
    const int bits = _mm_movemask_epi8(hit);
    if (bits != 0) return p + __builtin_ctz(static_cast<unsigned>(bits));
    p += 16;
  }
#endif
  while (p < end && (Class(*p) & kTextPlain)) ++p;
  return p;
}

#if defined(ORVO_XML_SSE2)
// Per byte of `v`, all ones where it lies in [lo, hi].
[[gnu::always_inline]] inline __m128i InRange(__m128i v, char lo, char hi) noexcept {
  const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + (hi - lo + 1))));
}
#endif

// The first byte at or after `p` that does not follow in an ASCII name (letters, digits, '_',
// '-', '.'), by 16 bytes a step where SSE2 is.
[[gnu::always_inline]] inline const char* ScanNameChars(const char* p, const char* end) noexcept {
#if defined(ORVO_XML_SSE2)
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i letter = InRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i other = _mm_or_si128(_mm_or_si128(InRange(v, '0', '9'), InRange(v, '-', '.')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    const unsigned stop = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letter, other))) & 0xFFFFu;
    if (stop != 0) return p + __builtin_ctz(stop);
    p += 16;
  }
#endif
  while (p < end && (Class(*p) & kNameFollow)) ++p;
  return p;
}

// The line feeds in [p, end), 16 bytes a step where SSE2 is.
inline std::size_t CountLineFeeds(const char* p, const char* end) noexcept {
  std::size_t n = 0;
#if defined(ORVO_XML_SSE2)
  // Per byte lane, a count of up to 255 steps; then the lanes summed.
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    __m128i counts = _mm_setzero_si128();
    for (int k = 0; k < 255 && end - p >= 16; ++k, p += 16)
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf));
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    n += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; p < end; ++p) n += *p == '\n';
  return n;
}

bool IsXmlChar(uint32_t c) noexcept {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

struct Stop {};  // the handler asked to stop

struct QName {
  std::string_view prefix;  // empty when none
  std::string_view local;
  std::string_view qName;
};

}  // namespace

struct NeedMore {};  // the window ends inside what is being read: more input first

// The tokenizer. In place (kPieced false) it reads bytes held in memory. Pieced, it reads a
// stream window by window: each read of the source ends a window, what is complete in it is
// read, and the item cut at its end (a tag, a text, a section, a reference, a character) is read
// again, whole, once more input has come. An item is taken only when its reading looked at no
// byte within kLook of the window's end (Sure, and Fail for refusals), so that every decision,
// the lookaheads included, is the one the whole input gives: a document yields the same events
// and refusals however its reads are cut. Events are told only once their item is taken, so
// going back to the item's start undoes nothing.
template <bool kPieced>
class Utf8Parser {
 public:
  // In place: `bytes` is the input.
  Utf8Parser(ContentHandler& handler, std::string_view bytes, bool ignoreEncoding, const PassedFunction* passed)
      : h_(handler), begin_(bytes.data()), end_(bytes.data() + bytes.size()), p_(begin_),
        ignoreEncoding_(ignoreEncoding), passed_(passed), nextPassed_(passed ? kPassedStep : SIZE_MAX),
        final_(true), doubtFrom_(end_) {}

  // Pieced: `head`, the input's first bytes (`ended` when they are all of it), then `read`.
  // `window`, when not 0, is the usual window's size in place of kBlock.
  Utf8Parser(ContentHandler& handler, std::string_view head, bool ended, const ReadFunction& read,
             std::size_t window)
      : h_(handler), begin_(nullptr), end_(nullptr), p_(nullptr), ignoreEncoding_(false), passed_(nullptr),
        nextPassed_(SIZE_MAX), read_(&read), final_(ended), block_(window != 0 ? window : kBlock),
        minRoom_(std::max<std::size_t>(block_ / 4, 1)) {
    Block& b = FreeBlock(std::max(block_, head.size() + minRoom_));
    if (!head.empty()) std::memcpy(b.data, head.data(), head.size());
    cur_ = &b;
    begin_ = p_ = itemStart_ = b.data;
    end_ = b.data + head.size();
    readTotal_ = head.size();
    SetDoubt();
  }

  ~Utf8Parser() {
    for (Block& b : blocks_) std::free(b.data);
  }

  Utf8Parser(const Utf8Parser&) = delete;
  Utf8Parser& operator=(const Utf8Parser&) = delete;

  std::optional<ParseResult> Run() {
    h_.stopRequested_ = false;
    h_.textViewsHeld_ = true;
    if constexpr (kPieced) {
      for (;;) {
        try {
          return Phases();
        } catch (const NeedMore&) {
          Refill();
        }
      }
    } else {
      if (begin_ == end_) throw ParseError(msg::kEmpty);
      if (static_cast<std::size_t>(end_ - begin_) > static_cast<std::size_t>(INT_MAX))
        throw ParseError(msg::kTooLarge);
      return Phases();
    }
  }

  // Pieced, after Run answered nullopt: every byte read so far (none was let go).
  std::string_view ReadSoFar() const noexcept { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
  bool ReadAll() const noexcept { return final_; }

 private:
  enum class Phase { kStart, kProlog, kRoot, kContent, kEpilog };

  // The document from where the last window left it.
  std::optional<ParseResult> Phases() {
    try {
      switch (phase_) {
        case Phase::kStart:
          if constexpr (kPieced) {
            if (begin_ == end_ && final_) throw ParseError(msg::kEmpty);
            // Enough to tell a mark and a declaration.
            if (!final_ && end_ - p_ < 9) throw NeedMore{};
          }
          if (Starts("\xEF\xBB\xBF")) p_ += 3;
          if (Starts("<?xml") && end_ - p_ > 5 && (Class(p_[5]) & kBlank)) {
            if (!XmlDeclaration()) return std::nullopt;
            Sure();
          }
          phase_ = Phase::kProlog;
          Deliver([&] { h_.StartDocument(); });
          [[fallthrough]];
        case Phase::kProlog:
          Misc(false);
          Mark();
          if (p_ == end_ || *p_ != '<' || end_ - p_ < 2 ||
              !(Class(p_[1]) & kNameStart || p_[1] == ':' || static_cast<unsigned char>(p_[1]) >= 0x80))
            Fail(p_, p_ != end_ && *p_ == 0 ? msg::kNul : msg::kNoElement);
          phase_ = Phase::kRoot;
          [[fallthrough]];
        case Phase::kRoot:
          Mark();
          StartTag();
          phase_ = Phase::kContent;
          [[fallthrough]];
        case Phase::kContent:
          Content();
          phase_ = Phase::kEpilog;
          [[fallthrough]];
        case Phase::kEpilog:
          Misc(true);
          Mark();
          if (p_ != end_) Fail(p_, *p_ == 0 ? msg::kNul : msg::kAfterElement);
          if constexpr (kPieced) {
            if (!final_) throw NeedMore{};
          }
          Deliver([&] { h_.EndDocument(); });
      }
    } catch (const Stop&) {
      return ParseResult::kStopped;
    }
    return ParseResult::kCompleted;
  }

  struct Open {
    std::string_view qName;
    std::string_view uri;
    const char* start;      // of the start tag, for messages
    uint32_t localAt;       // where the local name starts in qName
    uint32_t bindings;      // bindings_ in scope before this element
    std::size_t stored;     // storedUris_ before this element
    std::string_view Local() const noexcept { return qName.substr(localAt); }
  };
  struct Binding {
    std::string_view prefix;  // empty: the default namespace
    std::string_view uri;
  };
  // An attribute value: a view of the input, or a range of valueBuf_ when it had to be decoded.
  struct Value {
    const char* at;
    std::size_t offset;
    std::size_t size;
    bool decoded;
  };
  struct RawAttribute {
    QName name;
    Value value;
  };

  template <class F>
  void Deliver(F&& f) {
    f();
    if (h_.stopRequested_) throw Stop{};
  }

  // Failures are out of line and cold, so that the scanning code stays small.
  [[noreturn, gnu::cold, gnu::noinline]] void Fail(const char* at, const char* message) const {
    Fail(at, std::string(message));
  }

  [[noreturn, gnu::cold, gnu::noinline]] void Fail(const char* at, const std::string& message) const {
    if constexpr (kPieced) {
      // A refusal near the window's end may be the cut's, not the document's.
      const char* reach = std::max({p_, at, reach_ ? reach_ : p_});
      if (reach > doubtFrom_) throw NeedMore{};
    }
    int line = 1 + lineBase_;
    const char* lineStart = begin_;
    bool newLine = false;
    for (const char* q = begin_; q < at;) {
      const void* nl = std::memchr(q, '\n', static_cast<std::size_t>(at - q));
      if (nl == nullptr) break;
      ++line;
      q = static_cast<const char*>(nl) + 1;
      lineStart = q;
      newLine = true;
    }
    const std::ptrdiff_t before = newLine ? 0 : static_cast<std::ptrdiff_t>(columnBase_);
    const int column = static_cast<int>(std::min<std::ptrdiff_t>(before + (at - lineStart) + 1, INT_MAX));
    throw ParseError(message + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")", line,
                     column);
  }

  // The line of the start tag of the open element `o`.
  int LineOf(const Open& o) const noexcept {
    if constexpr (kPieced) {
      if (o.start == nullptr) return openLines_[static_cast<std::size_t>(&o - stack_.data())];
    }
    return 1 + lineBase_ + static_cast<int>(std::count(begin_, o.start, '\n'));
  }

  // Where the item now read starts: a window ending inside it reads it again from there.
  void Mark() noexcept {
    if constexpr (kPieced) itemStart_ = p_;
  }

  // The item read up to p_ is taken: nothing in its reading came within kLook of the window's end,
  // or the window is the last.
  void Sure() const {
    if constexpr (kPieced) {
      if (p_ > doubtFrom_) throw NeedMore{};
    }
  }

  // Before p_ is set back for a message: how far the item's reading went.
  void Reached() noexcept {
    if constexpr (kPieced) reach_ = std::max(reach_ ? reach_ : p_, p_);
  }

  bool Starts(std::string_view s) const noexcept {
    return static_cast<std::size_t>(end_ - p_) >= s.size() && std::memcmp(p_, s.data(), s.size()) == 0;
  }

  bool SkipBlanks() noexcept {
    const char* p = p_;
    while (p < end_ && (Class(*p) & kBlank)) ++p;
    const bool skipped = p != p_;
    p_ = p;
    return skipped;
  }

  // One character of more than one byte at p_, checked and passed; returns its length.
  [[gnu::always_inline]] std::size_t MultiByte() {
    std::size_t len = 0;
    const int32_t c = DecodeUtf8(p_, end_, len);
    if (c < 0) Fail(p_, msg::kNotUtf8);
    if (!IsXmlChar(static_cast<uint32_t>(c))) Fail(p_, msg::CharNotAllowed(static_cast<uint32_t>(c)));
    p_ += len;
    return len;
  }

  [[noreturn, gnu::cold, gnu::noinline]] void BadChar(const char* at) const {
    if (*at == 0) Fail(at, msg::kNul);
    Fail(at, msg::CharNotAllowed(static_cast<unsigned char>(*at)));
  }

  // A name without colon at p_; empty when none starts there.
  std::string_view NcName() {
    const char* const start = p_;
    const char* p = p_;
    // Names of ASCII letters, digits and marks, the common case, by table.
    if (p < end_ && (Class(*p) & kNameStart)) {
      p = ScanNameChars(p + 1, end_);
      if (p == end_ || static_cast<unsigned char>(*p) < 0x80) {
        p_ = p;
        if (static_cast<std::size_t>(p - start) > kMaxNamePart) Fail(start, msg::kNameTooLong);
        return {start, static_cast<std::size_t>(p - start)};
      }
    } else if (p == end_ || static_cast<unsigned char>(*p) < 0x80) {
      return {};
    }
    for (bool first = p == start;; first = false) {
      if (p == end_) break;
      const unsigned char b = static_cast<unsigned char>(*p);
      if (b < 0x80) {
        if (!(Class(*p) & (first ? kNameStart : kNameFollow))) break;
        ++p;
        continue;
      }
      std::size_t len = 0;
      const int32_t c = DecodeUtf8(p, end_, len);
      if (c < 0 || !(first ? IsNameStartChar(c) : IsNameChar(c))) break;
      p += len;
    }
    p_ = p;
    if (static_cast<std::size_t>(p - start) > kMaxNamePart) Fail(start, msg::kNameTooLong);
    return {start, static_cast<std::size_t>(p - start)};
  }

  // A name in the sense of XML without namespaces at p_: name characters and colons.
  std::string_view Name() {
    const char* const start = p_;
    for (;;) {
      NcName();
      if (p_ == end_ || *p_ != ':') break;
      ++p_;
    }
    return {start, static_cast<std::size_t>(p_ - start)};
  }

  // An element's name (`element`) or an attribute's at p_.
  QName ParseQName(bool element) {
    const char* const start = p_;
    // An ASCII name without prefix, the common case, in one scan.
    if (p_ < end_ && (Class(*p_) & kNameStart)) {
      const char* const p = ScanNameChars(p_ + 1, end_);
      if (p < end_ && *p != ':' && static_cast<unsigned char>(*p) < 0x80 &&
          static_cast<std::size_t>(p - start) <= kMaxNamePart) {
        p_ = p;
        const std::string_view name(start, static_cast<std::size_t>(p - start));
        return {{}, name, name};
      }
    }
    QName n;
    n.local = NcName();
    if (n.local.empty()) {
      if (p_ < end_ && *p_ == ':') BadQName(start);
      Fail(p_, element ? msg::kElementNameExpected : msg::kAttributeNameExpected);
    }
    if (p_ < end_ && *p_ == ':') {
      ++p_;
      n.prefix = n.local;
      n.local = NcName();
      if (n.local.empty() || (p_ < end_ && *p_ == ':')) BadQName(start);
    }
    n.qName = {start, static_cast<std::size_t>(p_ - start)};
    return n;
  }

  // A name at `start` with an empty part or more than one colon: refused, named as written.
  [[noreturn, gnu::cold, gnu::noinline]] void BadQName(const char* start) {
    Reached();
    p_ = start;
    Fail(start, msg::BadQName(Name()));
  }

  // A reference at p_ ('&'), its characters appended to `out`.
  void Reference(std::string& out) {
    const char* const at = p_;
    ++p_;
    if (p_ < end_ && *p_ == '#') {
      ++p_;
      uint32_t value = 0;
      bool digits = false;
      if (p_ < end_ && *p_ == 'x') {
        ++p_;
        for (; p_ < end_; ++p_) {
          const char c = *p_;
          uint32_t d;
          if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
          else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
          else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
          else break;
          value = std::min<uint32_t>(value * 16 + d, 0x110000);
          digits = true;
        }
      } else {
        for (; p_ < end_ && *p_ >= '0' && *p_ <= '9'; ++p_) {
          value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(*p_ - '0'), 0x110000);
          digits = true;
        }
      }
      if (!digits || p_ == end_ || *p_ != ';') Fail(at, msg::kBadCharRef);
      ++p_;
      if (value > 0x10FFFF) Fail(at, msg::kCharRefBeyond);
      if (!IsXmlChar(value)) Fail(at, msg::CharRefNotAllowed(value));
      AppendUtf8(out, value);
      return;
    }
    // The predefined entities, the only ones there are, by their bytes.
    switch (p_ < end_ ? *p_ : 0) {
      case 'l':
        if (Starts("lt;")) return Predefined(out, '<', 3);
        break;
      case 'g':
        if (Starts("gt;")) return Predefined(out, '>', 3);
        break;
      case 'a':
        if (Starts("amp;")) return Predefined(out, '&', 4);
        if (Starts("apos;")) return Predefined(out, '\'', 5);
        break;
      case 'q':
        if (Starts("quot;")) return Predefined(out, '"', 5);
        break;
    }
    const std::string_view name = Name();
    if (name.empty()) Fail(at, msg::kEntityNameExpected);
    if (p_ == end_ || *p_ != ';') Fail(at, msg::EntityRefUnclosed(name));
    Fail(at, msg::EntityUndefined(name));
  }

  void Predefined(std::string& out, char c, std::size_t size) {
    out.push_back(c);
    p_ += size;
  }

  // ---- prolog and epilog ----------------------------------------------------------------------

  void Eq() {
    SkipBlanks();
    if (p_ == end_ || *p_ != '=') Fail(p_, msg::kDeclEqualsExpected);
    ++p_;
    SkipBlanks();
  }

  // A quoted pseudo-attribute value of the declaration whose characters `ok` admits.
  template <class Ok>
  std::string_view DeclValue(Ok&& ok) {
    if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) Fail(p_, msg::kDeclQuoteExpected);
    const char q = *p_++;
    const char* const start = p_;
    while (p_ < end_ && *p_ != q) {
      if (!ok(*p_, p_ == start)) Fail(p_, msg::kDeclBadChar);
      ++p_;
    }
    if (p_ == end_) Fail(start - 1, msg::kValueNotClosed);
    const std::string_view v(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    return v;
  }

  // The XML declaration at p_; false when it names an encoding other than UTF-8 (and encodings
  // count).
  bool XmlDeclaration() {
    p_ += 5;
    SkipBlanks();
    if (!Starts("version")) Fail(p_, msg::kDeclVersionFirst);
    p_ += 7;
    Eq();
    const std::string_view version = DeclValue([](char c, bool first) {
      return (c >= '0' && c <= '9') || (!first && c == '.');
    });
    // '1.' and digits; a major version other than 1 is refused as unsupported.
    const std::size_t dot = version.find('.');
    if (dot != 1 || version.size() < 3 || version.find('.', dot + 1) != std::string_view::npos)
      Fail(version.data(), msg::BadVersion(version));
    if (version[0] != '1') Fail(version.data(), msg::UnsupportedVersion(version));
    bool blank = SkipBlanks();
    if (blank && Starts("encoding")) {
      p_ += 8;
      Eq();
      const std::string_view encoding = DeclValue([](char c, bool first) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        return letter || (!first && ((c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'));
      });
      if (encoding.empty()) Fail(encoding.data(), msg::BadEncodingName(encoding));
      if (!ignoreEncoding_ && !EqualsAsciiNoCase(encoding, "UTF-8") && !EqualsAsciiNoCase(encoding, "UTF8"))
        return false;
      blank = SkipBlanks();
    }
    if (blank && Starts("standalone")) {
      p_ += 10;
      Eq();
      const char* const at = p_;
      const std::string_view sd = DeclValue([](char c, bool) { return c >= 'a' && c <= 'z'; });
      if (sd != "yes" && sd != "no") Fail(at, msg::kDeclStandalone);
      blank = SkipBlanks();
    }
    if (!Starts("?>"))
      Fail(p_, !blank && p_ < end_ && (Class(*p_) & kNameStart) ? msg::kDeclBlankExpected : msg::kDeclNotClosed);
    p_ += 2;
    return true;
  }

  // Blanks, comments and processing instructions before or after the document element.
  void Misc(bool afterRoot) {
    for (;;) {
      SkipBlanks();
      Mark();
      if (end_ - p_ < 2 || *p_ != '<') return;
      if (p_[1] == '?') {
        Pi();
      } else if (Starts("<!--")) {
        Comment();
      } else if (!afterRoot && Starts("<!DOCTYPE")) {
        Fail(p_, msg::kDoctype);
      } else {
        return;
      }
    }
  }

  // ---- markup --------------------------------------------------------------------------------

  // Characters from p_ up to the terminator `close` (of `closeSize` bytes), checked, with line
  // ends normalised; a view of the input when it held no CR. The section is a processing
  // instruction's data (`piTarget` names it) or a CDATA section's text; at most kMaxValue bytes
  // once line ends are normalised, as libxml2 counts.
  std::string_view Section(const char* close, std::size_t closeSize, const char* start, std::string_view piTarget,
                           std::string& buf) {
    const char* const from = p_;
    bool cr = false;
    for (;;) {
      if (p_ == end_) Fail(start, piTarget.empty() ? msg::kCdataNotClosed : msg::PiNotClosed(piTarget));
      const unsigned char b = static_cast<unsigned char>(*p_);
      if (b == static_cast<unsigned char>(close[0]) && static_cast<std::size_t>(end_ - p_) >= closeSize &&
          std::memcmp(p_, close, closeSize) == 0)
        break;
      SectionChar(b, cr);
    }
    const std::string_view text = Normalised(from, p_, cr, buf);
    if (text.size() > kMaxValue) Fail(start, piTarget.empty() ? msg::kCdataTooLong : msg::PiTooLong(piTarget));
    p_ += closeSize;
    return text;
  }

  // Passes the character at p_ (its first byte `b`) of a section's content (CDATA, PI data, a
  // comment): one of several bytes checked whole, a control other than tab, LF and CR refused, a CR
  // noted for the line-end normalisation.
  void SectionChar(unsigned char b, bool& cr) {
    if (b >= 0x80) {
      MultiByte();
      return;
    }
    if (b < 0x20) {
      if (b == '\r') cr = true;
      else if (b != '\t' && b != '\n') BadChar(p_);
    }
    ++p_;
  }

  // The characters from `from` to `to` with line ends normalised: a view of the input when they
  // hold no CR (`cr`), else of `buf`.
  static std::string_view Normalised(const char* from, const char* to, bool cr, std::string& buf) {
    if (!cr) return {from, static_cast<std::size_t>(to - from)};
    buf.clear();
    NormaliseLineEnds(from, to, buf);
    return buf;
  }

  static void NormaliseLineEnds(const char* p, const char* end, std::string& out) {
    while (p < end) {
      const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
      const char* const stop = cr ? static_cast<const char*>(cr) : end;
      out.append(p, static_cast<std::size_t>(stop - p));
      if (!cr) break;
      out.push_back('\n');
      p = stop + 1;
      if (p < end && *p == '\n') ++p;
    }
  }

  void Comment() {
    const char* const start = p_;
    p_ += 4;
    // "--" ends the comment only as "-->".
    const char* const from = p_;
    bool cr = false;
    for (;;) {
      if (p_ == end_) Fail(start, msg::kCommentNotClosed);
      const unsigned char b = static_cast<unsigned char>(*p_);
      if (b == '-' && end_ - p_ >= 2 && p_[1] == '-') {
        if (end_ - p_ >= 3 && p_[2] == '>') break;
        Fail(p_, msg::kHyphensInComment);
      }
      SectionChar(b, cr);
    }
    const std::string_view text = Normalised(from, p_, cr, sectionBuf_);
    if (text.size() > kMaxValue) Fail(start, msg::kCommentTooLong);
    p_ += 3;
    Sure();
    Deliver([&] { h_.Comment(text); });
  }

  void Pi() {
    const char* const start = p_;
    p_ += 2;
    const std::string_view target = NcName();
    if (target.empty()) Fail(p_, msg::kPiTargetExpected);
    if (p_ < end_ && *p_ == ':') {
      Reached();
      p_ = target.data();
      Fail(start, msg::PiTargetWithColon(Name()));
    }
    if (target == "xml") Fail(start, msg::kDeclNotAtStart);
    if (EqualsAsciiNoCase(target, "xml")) Fail(start, msg::PiTargetReserved(target));
    std::string_view data;
    if (Starts("?>")) {
      p_ += 2;
    } else {
      if (!SkipBlanks()) Fail(p_, msg::PiBlankExpected(target));
      data = Section("?>", 2, start, target, sectionBuf_);
    }
    Sure();
    Deliver([&] { h_.ProcessingInstruction(target, data); });
  }

  void CData() {
    const char* const start = p_;
    p_ += 9;
    std::string& buf = FreeTextBuffer();
    const std::string_view text = Section("]]>", 3, start, {}, buf);
    Sure();
    if (!text.empty()) DeliverText(text, &buf);
  }

  // Character data from p_ to the next markup, delivered in one piece.
  void Text() {
    const char* const start = p_;
    if (p_ < end_ && *p_ == '<') return;  // no text between two tags, the common case
    for (;;) {
      p_ = ScanText(p_, end_);
      if (p_ == end_ || *p_ == '<') break;
      const unsigned char b = static_cast<unsigned char>(*p_);
      if (b == '\t' || b == '\n') {
        ++p_;
      } else if (b == ']') {
        if (end_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') Fail(p_, msg::kCdataEndInText);
        ++p_;
      } else if (b >= 0x80) {
        MultiByte();
      } else if (b == '&' || b == '\r') {
        DecodedText(start);
        return;
      } else {
        BadChar(p_);
      }
    }
    Sure();
    if (p_ != start) DeliverText({start, static_cast<std::size_t>(p_ - start)}, nullptr);
  }

  // Texts that had to change (references, CRs) are decoded into one of two buffers: the one the
  // last text delivered from a buffer does not use. So the view of a text stays valid until the
  // next Characters event, whatever comes between (ContentHandler::TextViewsHeld): a buffer is
  // taken over only when a text from it is delivered.
  std::string& FreeTextBuffer() noexcept { return textBufs_[freeText_]; }

  // Delivers `text`, a view of the input or of `buf` (a text buffer, then taken).
  void DeliverText(std::string_view text, const std::string* buf) {
    const bool buffered = buf != nullptr && text.data() == buf->data();
    if (buffered) freeText_ ^= 1;
    if constexpr (kPieced) lastText_ = buffered ? nullptr : text.data();
    Deliver([&] { h_.Characters(text); });
  }

  // The rest of a text that holds references or CRs, decoded into a text buffer.
  void DecodedText(const char* start) {
    std::string& textBuf_ = FreeTextBuffer();
    textBuf_.assign(start, static_cast<std::size_t>(p_ - start));
    for (;;) {
      const char* const run = p_;
      p_ = ScanText(p_, end_);
      textBuf_.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_ || *p_ == '<') break;
      const unsigned char b = static_cast<unsigned char>(*p_);
      if (b == '\t' || b == '\n') {
        textBuf_.push_back(static_cast<char>(b));
        ++p_;
      } else if (b == ']') {
        if (end_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') Fail(p_, msg::kCdataEndInText);
        textBuf_.push_back(']');
        ++p_;
      } else if (b >= 0x80) {
        const char* const c = p_;
        textBuf_.append(c, MultiByte());
      } else if (b == '&') {
        Reference(textBuf_);
      } else if (b == '\r') {
        textBuf_.push_back('\n');
        ++p_;
        if (p_ < end_ && *p_ == '\n') ++p_;
      } else {
        BadChar(p_);
      }
    }
    Sure();
    if (!textBuf_.empty()) DeliverText(textBuf_, &textBuf_);
  }

  // An attribute value at p_ (its quote), normalised: a view of the input when nothing changes.
  Value AttValue() {
    if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) Fail(p_, msg::kValueQuoteExpected);
    const char q = *p_++;
    const char* const start = p_;
    // Plain ASCII up to the quote: the value as it stands.
    {
      const char* p = p_;
      while (p < end_ && *p != q && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80 &&
             *p != '&' && *p != '<')
        ++p;
      p_ = p;
    }
    bool decoded = false;
    std::size_t offset = 0;
    if (p_ == end_ || *p_ != q) {
      // Checked byte by byte, decoded into valueBuf_ once something has to change.
      for (;;) {
        if (p_ == end_) Fail(start - 1, msg::kValueUnclosed);
        const unsigned char b = static_cast<unsigned char>(*p_);
        if (b == static_cast<unsigned char>(q)) break;
        if (b == '<') Fail(p_, msg::kLtInValue);
        const bool change = b == '&' || b == '\t' || b == '\n' || b == '\r';
        if (change && !decoded) {
          decoded = true;
          offset = valueBuf_.size();
          valueBuf_.append(start, static_cast<std::size_t>(p_ - start));
        }
        if (b >= 0x80) {
          const char* const c = p_;
          const std::size_t len = MultiByte();
          if (decoded) valueBuf_.append(c, len);
          continue;
        }
        if (b == '&') {
          Reference(valueBuf_);
        } else if (change) {
          valueBuf_.push_back(' ');
          ++p_;
          if (b == '\r' && p_ < end_ && *p_ == '\n') ++p_;
        } else {
          if (b < 0x20) BadChar(p_);
          if (decoded) valueBuf_.push_back(static_cast<char>(b));
          ++p_;
        }
        if (decoded && valueBuf_.size() - offset > kMaxValue) Fail(start, msg::kValueTooLong);
      }
    }
    const std::size_t raw = static_cast<std::size_t>(p_ - start);
    if (raw > kMaxValue) Fail(start, msg::kValueTooLong);
    ++p_;
    if (!decoded) return {start, 0, raw, false};
    return {nullptr, offset, valueBuf_.size() - offset, true};
  }

  std::string_view ValueView(const Value& v) const noexcept {
    return v.decoded ? std::string_view(valueBuf_.data() + v.offset, v.size) : std::string_view(v.at, v.size);
  }

  // The URI bound to `prefix` (empty: the default namespace), or null when none is.
  const Binding* Lookup(std::string_view prefix) const noexcept {
    for (std::size_t i = bindings_.size(); i-- > 0;)
      if (bindings_[i].prefix == prefix) return &bindings_[i];
    return nullptr;
  }

  // Declares `prefix` for the element being opened.
  void Declare(std::string_view prefix, std::string_view uri, const Value& raw) {
    if (raw.decoded) {
      storedUris_.emplace_back(uri);
      uri = storedUris_.back();
    }
    bindings_.push_back({prefix, uri});
    decls_.push_back({prefix, uri});
  }

  // Duplicate attribute names among `names` (views), by bytes.
  void CheckUnique(std::vector<std::string_view>& names, const char* at) {
    if (names.size() <= 16) {
      for (std::size_t i = 1; i < names.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
          if (names[i] == names[j]) Fail(at, msg::AttributeTwice(names[i]));
      return;
    }
    std::sort(names.begin(), names.end());
    auto dup = std::adjacent_find(names.begin(), names.end());
    if (dup != names.end()) Fail(at, msg::AttributeTwice(*dup));
  }

  void StartTag() {
    const char* const tagStart = p_;
    if (stack_.size() > kMaxOpenBeforeStart)
      Fail(p_, msg::kTooDeep);
    ++p_;
    const QName name = ParseQName(true);
    // No attributes, the common case: "<name>" or "<name/>".
    if (p_ < end_ && *p_ == '>') {
      ++p_;
      return StartWithoutAttributes(name, tagStart, false);
    }
    if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '>') {
      p_ += 2;
      return StartWithoutAttributes(name, tagStart, true);
    }
    raw_.clear();
    valueBuf_.clear();
    bool empty = false;
    for (;;) {
      const bool blank = SkipBlanks();
      if (p_ == end_) Fail(tagStart, msg::StartTagNotClosed(name.qName));
      if (*p_ == '>') {
        ++p_;
        break;
      }
      if (*p_ == '/') {
        if (end_ - p_ >= 2 && p_[1] == '>') {
          p_ += 2;
          empty = true;
          break;
        }
        Fail(p_, msg::StartTagNotClosed(name.qName));
      }
      if (!blank) Fail(p_, msg::kBlankBetweenAttributes);
      const QName an = ParseQName(false);
      SkipBlanks();
      if (p_ == end_ || *p_ != '=') Fail(p_, msg::AttributeWithoutValue(an.qName));
      ++p_;
      SkipBlanks();
      raw_.push_back({an, AttValue()});
    }
    Sure();

    // Attribute names are unique as written, namespace declarations among them.
    if (raw_.size() > 1) {
      names_.clear();
      for (const RawAttribute& a : raw_) names_.push_back(a.name.qName);
      CheckUnique(names_, tagStart);
    }

    const std::size_t bindingMark = bindings_.size();
    const std::size_t storedMark = storedUris_.size();
    decls_.clear();
    attrs_.clear();
    for (const RawAttribute& a : raw_) {
      const std::string_view value = ValueView(a.value);
      if (a.name.prefix.empty() && a.name.local == "xmlns") {
        if (value == kXmlNamespace) Fail(tagStart, msg::kXmlNamespaceAsDefault);
        if (value == kXmlnsNamespace) Fail(tagStart, msg::kXmlnsNamespaceDeclared);
        Declare({}, value, a.value);
      } else if (a.name.prefix == "xmlns") {
        const std::string_view p = a.name.local;
        if (p == "xml") {
          if (value != kXmlNamespace) Fail(tagStart, msg::kXmlPrefixRebound);
          continue;  // the fixed binding, not kept as a declaration
        }
        if (value == kXmlNamespace) Fail(tagStart, msg::kXmlNamespaceRebound);
        if (p == "xmlns") Fail(tagStart, msg::kXmlnsPrefixDeclared);
        if (value == kXmlnsNamespace) Fail(tagStart, msg::kXmlnsNamespaceDeclared);
        if (value.empty()) Fail(tagStart, msg::EmptyNamespaceName(p));
        Declare(p, value, a.value);
      } else {
        attrs_.push_back({a.name.local, a.name.prefix, {}, value, a.name.qName});
      }
    }

    const std::string_view uri = ElementUri(name, tagStart);
    bool prefixed = false;
    for (AttributeView& a : attrs_) {
      if (a.prefix.empty()) continue;
      prefixed = true;
      if (a.prefix == "xml") {
        a.uri = kXmlNamespace;
      } else if (const Binding* b = Lookup(a.prefix)) {
        a.uri = b->uri;
      } else {
        Fail(tagStart, msg::AttributePrefixUndeclared(a.prefix, a.localName, name.qName));
      }
    }
    if (prefixed) CheckResolvedUnique(tagStart);

    attributes_.attrs_ = attrs_.data();
    attributes_.count_ = static_cast<int>(attrs_.size());
    attributes_.ns_ = decls_.data();
    attributes_.nsCount_ = static_cast<int>(decls_.size());
    Deliver([&] { h_.StartElement(uri, name.local, name.qName, attributes_); });
    if (empty) {
      Deliver([&] { h_.EndElement(uri, name.local, name.qName); });
      bindings_.resize(bindingMark);
      if (storedUris_.size() != storedMark) storedUris_.resize(storedMark);
    } else {
      stack_.push_back({name.qName, uri, tagStart, static_cast<uint32_t>(name.qName.size() - name.local.size()),
                        static_cast<uint32_t>(bindingMark), storedMark});
    }
  }

  // The namespace of an element named `name`, its declarations in scope.
  std::string_view ElementUri(const QName& name, const char* tagStart) const {
    if (name.prefix.empty()) {
      const Binding* b = Lookup({});
      return b ? b->uri : std::string_view();
    }
    if (name.prefix == "xml") return kXmlNamespace;
    if (const Binding* b = Lookup(name.prefix)) return b->uri;
    Fail(tagStart, msg::ElementPrefixUndeclared(name.prefix, name.local));
  }

  // The rest of a start tag without attributes (nor namespace declarations), its end passed.
  void StartWithoutAttributes(const QName& name, const char* tagStart, bool empty) {
    Sure();
    const std::string_view uri = ElementUri(name, tagStart);
    attributes_.count_ = 0;
    attributes_.nsCount_ = 0;
    Deliver([&] { h_.StartElement(uri, name.local, name.qName, attributes_); });
    if (empty) {
      Deliver([&] { h_.EndElement(uri, name.local, name.qName); });
    } else {
      stack_.push_back({name.qName, uri, tagStart, static_cast<uint32_t>(name.qName.size() - name.local.size()),
                        static_cast<uint32_t>(bindings_.size()), storedUris_.size()});
    }
  }

  // Two attributes of one element may not share local name and namespace.
  void CheckResolvedUnique(const char* at) {
    const auto fail = [&](std::string_view local, std::string_view uri) {
      Fail(at, msg::AttributeTwiceInNamespace(local, uri));
    };
    if (attrs_.size() <= 32) {
      for (std::size_t i = 1; i < attrs_.size(); ++i) {
        if (attrs_[i].prefix.empty()) continue;
        for (std::size_t j = 0; j < i; ++j)
          if (!attrs_[j].prefix.empty() && attrs_[j].localName == attrs_[i].localName && attrs_[j].uri == attrs_[i].uri)
            fail(attrs_[i].localName, attrs_[i].uri);
      }
      return;
    }
    std::vector<std::pair<std::string_view, std::string_view>> keys;
    for (const AttributeView& a : attrs_)
      if (!a.prefix.empty()) keys.emplace_back(a.uri, a.localName);
    std::sort(keys.begin(), keys.end());
    auto dup = std::adjacent_find(keys.begin(), keys.end());
    if (dup != keys.end()) fail(dup->second, dup->first);
  }

  void EndTag() {
    const char* const at = p_;
    p_ += 2;
    const Open& o = stack_.back();
    const std::size_t n = o.qName.size();
    // "</name>", the common case, else blanks before the '>'.
    if (static_cast<std::size_t>(end_ - p_) > n && SameBytes(p_, o.qName.data(), n) && p_[n] == '>') {
      p_ += n + 1;
    } else {
      EndTagRest(at, o);
    }
    Sure();
    // Told while the element's scope lasts: its URI may be one of its own decoded declarations.
    Deliver([&] { h_.EndElement(o.uri, o.Local(), o.qName); });
    if (bindings_.size() != o.bindings) bindings_.resize(o.bindings);
    if (!storedUris_.empty() && storedUris_.size() != o.stored) storedUris_.resize(o.stored);
    stack_.pop_back();
  }

  // An end tag at `at` other than "</name>" of the open element `o`: blanks before its '>', or a
  // fault.
  void EndTagRest(const char* at, const Open& o) {
    const std::size_t n = o.qName.size();
    bool match = static_cast<std::size_t>(end_ - p_) >= n && SameBytes(p_, o.qName.data(), n);
    if (match) {
      p_ += n;
      SkipBlanks();
      match = p_ < end_ && *p_ == '>';
    }
    if (!match) {
      Reached();
      p_ = at + 2;
      const std::string_view name = Name();
      if (name.empty()) Fail(at, msg::EndTagWithoutName(o.qName, LineOf(o)));
      if (name != o.qName) Fail(at, msg::EndTagMismatch(name, o.qName, LineOf(o)));
      Fail(at, msg::EndTagNotClosed(name));
    }
    ++p_;
  }

  // How far the parse has come, told every kPassedStep bytes.
  static constexpr std::size_t kPassedStep = 256u << 10;

  // Where the content loop has to look up: the last byte of the input (no markup of two bytes
  // starts there), or where the progress is told next, whichever comes first.
  void SetGuard() noexcept {
    if constexpr (kPieced) {
      if (!final_) {
        guard_ = doubtFrom_;
        return;
      }
    }
    const auto left = static_cast<std::size_t>(end_ - p_);
    const std::size_t toPass = nextPassed_ - std::min(nextPassed_, static_cast<std::size_t>(p_ - begin_));
    guard_ = p_ + std::min(left == 0 ? 0 : left - 1, toPass);
  }

  // At the guard: the progress is told when due; an input ending inside an element fails.
  [[gnu::noinline]] void AtGuard() {
    if constexpr (kPieced) {
      if (!final_ && p_ >= doubtFrom_) {
        Mark();
        throw NeedMore{};
      }
    }
    if (passed_ && static_cast<std::size_t>(p_ - begin_) >= nextPassed_) {
      const auto at = static_cast<std::size_t>(p_ - begin_);
      (*passed_)(at);
      nextPassed_ = at + kPassedStep;
    }
    if (end_ - p_ < 2) {
      const Open& o = stack_.back();
      Fail(end_, msg::EndsInElement(o.qName, LineOf(o)));
    }
    SetGuard();
  }

  // The document element and everything in it.
  void Content() {
    SetGuard();
    while (!stack_.empty()) {
      if (p_ >= guard_) AtGuard();
      Mark();
      if (*p_ != '<') {
        Text();
        if (p_ >= guard_) AtGuard();
        Mark();
      }
      const char c = p_[1];
      if (c == '/') {
        EndTag();
      } else if (c == '?') {
        Pi();
      } else if (c == '!') {
        if (Starts("<!--")) Comment();
        else if (Starts("<![CDATA[")) CData();
        else Fail(p_, msg::kBadMarkupDecl);
      } else {
        StartTag();
      }
    }
  }

  // ---- the windows of a pieced read ----------------------------------------------------------

  static constexpr std::size_t kBlock = 256u << 10;    // a window's usual size
  static constexpr std::ptrdiff_t kLook = 16;          // the furthest any decision looks past p_

  struct Block {
    char* data = nullptr;
    std::size_t cap = 0;
  };

  static bool Holds(const Block& b, const char* q) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(q), from = reinterpret_cast<std::uintptr_t>(b.data);
    return q != nullptr && b.data != nullptr && at >= from && at < from + b.cap;
  }

  bool HoldsLastText(const Block& b) const noexcept { return lastText_ != nullptr && Holds(b, lastText_); }

  // Past this, a reading may have met the window's end.
  void SetDoubt() noexcept { doubtFrom_ = final_ ? end_ : end_ - begin_ > kLook ? end_ - kLook : begin_; }

  // A block of at least `size` bytes that holds nothing live: neither the window nor the last text
  // told (its view stays valid until the next text).
  Block& FreeBlock(std::size_t size) {
    Block* pick = nullptr;
    for (Block& b : blocks_) {
      if (&b == cur_ || HoldsLastText(b)) continue;
      if (pick == nullptr || (pick->data == nullptr && b.data != nullptr)) pick = &b;
    }
    if (pick->cap < size) {
      std::free(pick->data);
      *pick = {};
      pick->data = static_cast<char*>(std::malloc(size));
      if (pick->data == nullptr) throw std::bad_alloc();
      pick->cap = size;
    }
    return *pick;
  }

  // More input after the item that starts at itemStart_, read again from there.
  void Refill() {
    p_ = itemStart_;
    reach_ = nullptr;
    const auto tail = static_cast<std::size_t>(end_ - itemStart_);
    const std::size_t want = std::max(minRoom_, tail);
    if (static_cast<std::size_t>(cur_->data + cur_->cap - end_) < want) MoveOn(tail, std::max(block_, tail + want));
    // One read; for a long item, as many as bring as much again as it has so far, so that reading
    // it again and again costs no more than twice reading it once.
    char* const limit = cur_->data + cur_->cap;
    char* at = cur_->data + (end_ - cur_->data);
    std::size_t fresh = 0;
    while (fresh < std::max<std::size_t>(tail, 1) && at < limit) {
      const auto space = static_cast<std::size_t>(limit - at);
      const std::ptrdiff_t n = (*read_)(at, space);
      if (n == 0) {
        final_ = true;
        break;
      }
      if (n < 0 || static_cast<std::size_t>(n) > space) throw ParseError("The XML input could not be read");
      at += n;
      fresh += static_cast<std::size_t>(n);
      readTotal_ += static_cast<std::size_t>(n);
      if (readTotal_ > static_cast<std::size_t>(INT_MAX)) throw ParseError(msg::kTooLarge);
    }
    end_ = at;
    SetDoubt();
  }

  // The window moves to the start of a block of `size` bytes with the `tail` from itemStart_:
  // the same block when the last text told does not lie in it (grown if need be), else another.
  void MoveOn(std::size_t tail, std::size_t size) {
    KeepOpenElements();
    Block* const old = cur_;
    if (!HoldsLastText(*old)) {
      std::memmove(old->data, itemStart_, tail);
      if (size > old->cap) {
        char* grown = static_cast<char*>(std::realloc(old->data, size));
        if (grown == nullptr) throw std::bad_alloc();
        old->data = grown;
        old->cap = size;
      }
    } else {
      Block& b = FreeBlock(size);
      std::memcpy(b.data, itemStart_, tail);
      cur_ = &b;
    }
    begin_ = p_ = itemStart_ = cur_->data;
    end_ = begin_ + tail;
    // Blocks larger than usual that hold nothing live are let go.
    for (Block& b : blocks_) {
      if (&b != cur_ && !HoldsLastText(b) && b.cap > block_) {
        std::free(b.data);
        b = {};
      }
    }
  }

  // Before the window moves on: the names, namespaces and start lines of the elements open, which
  // lie in it, are kept elsewhere, and the line and column where the new window starts are noted.
  void KeepOpenElements() {
    const char* q = begin_;
    int lines = lineBase_;
    openLines_.resize(stack_.size());
    for (std::size_t i = 0; i < stack_.size(); ++i) {
      Open& o = stack_[i];
      if (o.start == nullptr) continue;
      lines += static_cast<int>(CountLineFeeds(q, o.start));
      q = o.start;
      openLines_[i] = lines + 1;
      o.start = nullptr;
    }
    lines += static_cast<int>(CountLineFeeds(q, itemStart_));
    lineBase_ = lines;
    const void* nl = memrchr(begin_, '\n', static_cast<std::size_t>(itemStart_ - begin_));
    columnBase_ = nl != nullptr ? static_cast<std::size_t>(itemStart_ - static_cast<const char*>(nl) - 1)
                                : columnBase_ + static_cast<std::size_t>(itemStart_ - begin_);

    const char* const arena = kept_.get();
    const auto moving = [&](std::string_view v) {
      if (v.empty()) return false;
      const auto at = reinterpret_cast<std::uintptr_t>(v.data()), from = reinterpret_cast<std::uintptr_t>(arena);
      return Holds(*cur_, v.data()) || (arena != nullptr && at >= from && at < from + keptSize_);
    };
    std::size_t total = 0;
    for (const Open& o : stack_) total += (moving(o.qName) ? o.qName.size() : 0) + (moving(o.uri) ? o.uri.size() : 0);
    for (const Binding& b : bindings_)
      total += (moving(b.prefix) ? b.prefix.size() : 0) + (moving(b.uri) ? b.uri.size() : 0);
    std::unique_ptr<char[]> fresh(new char[std::max<std::size_t>(total, 1)]);
    char* w = fresh.get();
    const auto move = [&](std::string_view& v) {
      if (!moving(v)) return;
      std::memcpy(w, v.data(), v.size());
      v = {w, v.size()};
      w += v.size();
    };
    for (Open& o : stack_) move(o.qName), move(o.uri);
    for (Binding& b : bindings_) move(b.prefix), move(b.uri);
    kept_ = std::move(fresh);
    keptSize_ = total;
  }

  ContentHandler& h_;
  // Of the input; pieced, of the window (which moves).
  std::conditional_t<kPieced, const char*, const char* const> begin_;
  std::conditional_t<kPieced, const char*, const char* const> end_;
  const char* p_;
  const bool ignoreEncoding_;
  const PassedFunction* const passed_;
  std::size_t nextPassed_;
  const char* guard_ = nullptr;  // Content's (SetGuard)
  std::vector<Open> stack_;
  std::vector<Binding> bindings_;
  std::deque<std::string> storedUris_;  // decoded namespace URIs in scope
  std::vector<RawAttribute> raw_;
  std::vector<std::string_view> names_;
  std::vector<AttributeView> attrs_;
  std::vector<DeclaredNamespace> decls_;
  Attributes attributes_;
  std::string valueBuf_;
  std::string textBufs_[2];
  unsigned freeText_ = 0;  // the text buffer no delivered view points into
  std::string sectionBuf_;  // comments and processing instructions
  Phase phase_ = Phase::kStart;
  // Pieced only, after the members the scans use, which stay near the object's start.
  const ReadFunction* read_ = nullptr;  // the source
  bool final_;                          // no input after end_
  const std::size_t block_ = kBlock;    // a window's usual size
  const std::size_t minRoom_ = 1;       // room under which a window moves on
  const char* doubtFrom_ = nullptr;     // SetDoubt
  const char* itemStart_ = nullptr;     // Mark
  const char* reach_ = nullptr;         // Reached
  const char* lastText_ = nullptr;      // the last text told, when a view of the input
  int lineBase_ = 0;                    // lines before begin_
  std::size_t columnBase_ = 0;          // bytes of begin_'s line before it
  std::size_t readTotal_ = 0;
  std::array<Block, 3> blocks_{};
  Block* cur_ = nullptr;                // the window's
  std::vector<int> openLines_;          // start lines of open elements whose start is null
  std::unique_ptr<char[]> kept_;        // names and namespaces of open elements from past windows
  std::size_t keptSize_ = 0;
};

}  // namespace orvo::xml::detail
