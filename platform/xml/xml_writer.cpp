#include <orvo/platform/xml/xml_writer.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// 16 bytes a step with SSE2 where the compiler targets it (every x86-64), unless the build asks
// for the portable scans (ORVO_XML_PORTABLE_SCAN), which machines without SSE2 run.
#if defined(__SSE2__) && !defined(ORVO_XML_PORTABLE_SCAN)
#define ORVO_XML_SSE2 1
#include <emmintrin.h>
#endif

#include <orvo/platform/rtl/object.h>
#include <orvo/platform/xml/names.h>
#include <orvo/platform/xml/utf.h>

namespace orvo::xml {
namespace {

using Encoding = XmlWriter::Encoding;

struct EncodingName {
  const char* name;
  Encoding encoding;
};

constexpr EncodingName kEncodingNames[] = {
    {"UTF-8", Encoding::kUtf8},          {"UTF8", Encoding::kUtf8},
    {"UTF-16", Encoding::kUtf16Le},      {"UTF16", Encoding::kUtf16Le},
    {"UTF-16LE", Encoding::kUtf16Le},    {"UTF-16BE", Encoding::kUtf16Be},
    {"ISO-8859-1", Encoding::kLatin1},   {"ISO8859-1", Encoding::kLatin1},
    {"ISO_8859-1", Encoding::kLatin1},   {"Latin1", Encoding::kLatin1},
    {"US-ASCII", Encoding::kAscii},      {"ASCII", Encoding::kAscii},
    {"windows-1252", Encoding::kWindows1252}, {"cp1252", Encoding::kWindows1252},
};

const EncodingName* FindEncoding(std::string_view name) noexcept {
  for (const EncodingName& e : kEncodingNames) {
    if (SameTextAscii(name, e.name)) return &e;
  }
  return nullptr;
}

// windows-1252 bytes 0x80..0x9F; 0 where the byte is undefined.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte for a code point of 0x80 and above, or -1 when the encoding lacks it.
int SingleByte(Encoding e, int32_t cp) noexcept {
  switch (e) {
    case Encoding::kLatin1:
      return cp <= 0xFF ? cp : -1;
    case Encoding::kWindows1252:
      if (cp >= 0xA0 && cp <= 0xFF) return cp;
      for (int i = 0; i < 32; ++i) {
        if (kWindows1252High[i] == cp) return 0x80 + i;
      }
      return -1;
    default:
      return -1;
  }
}

// Byte classes of the escaping scan.
enum : uint8_t { kPlain = 0, kEscape = 1, kNonAscii = 2, kIllegal = 3 };

constexpr std::array<uint8_t, 256> MakeClasses(int context) {  // 0 text, 1 attribute, 2 raw
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80) {
      t[c] = kNonAscii;
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      t[c] = kIllegal;
    } else if (context != 2 && (c == '&' || c == '<' || c == '>')) {
      t[c] = kEscape;
    } else if (context == 1 && (c == '"' || c == '\t' || c == '\n' || c == '\r')) {
      t[c] = kEscape;
    } else if (context == 0 && c == '\r') {
      t[c] = kEscape;  // a raw CR would come back as LF
    } else {
      t[c] = kPlain;
    }
  }
  return t;
}

constexpr std::array<uint8_t, 256> kClasses[3] = {MakeClasses(0), MakeClasses(1), MakeClasses(2)};

struct Escape {
  char text[7];
  uint8_t size;
};

constexpr Escape EscapeOf(unsigned char c) noexcept {
  switch (c) {
    case '&': return {"&amp;", 5};
    case '<': return {"&lt;", 4};
    case '>': return {"&gt;", 4};
    case '"': return {"&quot;", 6};
    case '\t': return {"&#9;", 4};
    case '\n': return {"&#10;", 5};
    default: return {"&#13;", 5};
  }
}

constexpr std::array<Escape, 256> MakeEscapes() {
  std::array<Escape, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = EscapeOf(static_cast<unsigned char>(c));
  return t;
}

constexpr std::array<Escape, 256> kEscapes = MakeEscapes();

#if defined(ORVO_XML_SSE2)
// The lanes of the 16 bytes at `p` that stop a run of plain bytes in `context`: a control or a
// byte of 0x80 and above (both below 0x20 as signed bytes), or one the context escapes. Tab and LF
// stop it too; the caller passes over them where the context writes them as they are.
template <int context>
inline unsigned StopLanesOf(const __m128i x) noexcept {
  __m128i stop = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));
  if constexpr (context != 2) {
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, _mm_set1_epi8('&')));
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, _mm_set1_epi8('<')));
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, _mm_set1_epi8('>')));
  }
  if constexpr (context == 1) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, _mm_set1_epi8('"')));
  return static_cast<unsigned>(_mm_movemask_epi8(stop));
}

template <int context>
inline unsigned StopLanes(const unsigned char* p) noexcept {
  return StopLanesOf<context>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
#endif

// The first byte at or after `p` that is not plain in `context`, or `end`; `begin` (at or before
// `p`) is where the text starts, so that its last bytes are looked at in one step from
// before `p`.
template <int context>
[[gnu::always_inline]] inline const unsigned char* SkipPlain(const unsigned char* p, const unsigned char* const end,
                               const unsigned char* const begin) noexcept {
  const uint8_t* const classes = kClasses[context].data();
#if defined(ORVO_XML_SSE2)
  // Sixteen bytes at a time while they last, then the last sixteen of the text (some looked at
  // again) where it has as many.
  for (;;) {
    for (; end - p >= 16; p += 16) {
      if (const unsigned mask = StopLanes<context>(p)) {
        p += __builtin_ctz(mask);
        break;
      }
    }
    if (end - p >= 16) {
      if (classes[*p] != kPlain) return p;
      ++p;
      continue;
    }
    if (p == end || end - begin < 16) break;
    const unsigned char* const last = end - 16;
    for (unsigned mask = StopLanes<context>(last) & (0xFFFFu << (p - last)); mask != 0; mask &= mask - 1) {
      const unsigned char* const at = last + __builtin_ctz(mask);
      if (classes[*at] != kPlain) return at;
    }
    return end;
  }
#endif
  static_cast<void>(begin);
  while (end - p >= 8 && (classes[p[0]] | classes[p[1]] | classes[p[2]] | classes[p[3]] | classes[p[4]] |
                          classes[p[5]] | classes[p[6]] | classes[p[7]]) == kPlain)
    p += 8;
  while (p < end && classes[*p] == kPlain) ++p;
  return p;
}

// Whether the `n` bytes at `s` can be copied as they are in `context`: none is a control (tab and
// LF included: the callers' long way writes them), a byte of 0x80 and above, or one the context
// escapes. A text shorter than sixteen bytes is looked at in one step, made of two pieces of it
// that overlap, so that nothing past its end is read.
template <int context>
[[gnu::always_inline]] inline bool AllPlain(const char* text, std::size_t n) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
#if defined(ORVO_XML_SSE2)
  if (n >= 16) {
    const unsigned char* const last = s + n - 16;
    for (; s < last; s += 16)
      if (StopLanes<context>(s) != 0) return false;
    return StopLanes<context>(last) == 0;
  }
  __m128i x;
  if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    x = _mm_set_epi64x(static_cast<int64_t>(b), static_cast<int64_t>(a));
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    x = _mm_set_epi32(static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(a),
                      static_cast<int32_t>(b));
  } else if (n > 0) {
    const uint32_t a = s[0] | static_cast<uint32_t>(s[n / 2]) << 8 | static_cast<uint32_t>(s[n - 1]) << 16 |
                       static_cast<uint32_t>(s[0]) << 24;
    x = _mm_set1_epi32(static_cast<int32_t>(a));
  } else {
    return true;
  }
  return StopLanesOf<context>(x) == 0;
#else
  return SkipPlain<context>(s, s + n, s) == s + n;
#endif
}

// "&#N;" for a code point, written backwards from the end of `text`.
std::string_view CharRef(int32_t cp, char (&text)[16]) noexcept {
  char* p = text + sizeof text;
  *--p = ';';
  do {
    *--p = static_cast<char>('0' + cp % 10);
    cp /= 10;
  } while (cp > 0);
  *--p = '#';
  *--p = '&';
  return {p, static_cast<std::size_t>(text + sizeof text - p)};
}

std::string Hex(int32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

}  // namespace

bool IsKnownEncoding(std::string_view name) noexcept { return FindEncoding(name) != nullptr; }

bool IsNcName(std::string_view name) noexcept { return detail::IsNcName(name); }

XmlWriter::XmlWriter(const WriteOptions& options, WriteFunction sink)
    : comments_(options.comments), emptyElementTags_(options.emptyElementTags), sink_(std::move(sink)) {
  const EncodingName* e = FindEncoding(options.encoding);
  if (e == nullptr) throw EncodingError("Unknown XML output encoding \"" + options.encoding + "\"");
  encoding_ = e->encoding;
  if (options.byteOrderMark && (encoding_ == Encoding::kUtf8 || encoding_ == Encoding::kUtf16Le ||
                                encoding_ == Encoding::kUtf16Be)) {
    Append("\xEF\xBB\xBF");  // U+FEFF, converted with the rest for UTF-16
  }
  if (options.xmlDeclaration) {
    Append("<?xml version=\"1.0\" encoding=\"");
    Append(options.encoding);
    Append(options.standalone ? "\" standalone=\"yes\"?>" : "\"?>");
  }
}

void XmlWriter::Grow(std::size_t n) {
  const std::size_t capacity = std::max(size_ + n, std::max<std::size_t>(2 * capacity_, 4096));
  char* grown = static_cast<char*>(std::realloc(data_.get(), capacity));
  if (grown == nullptr) throw std::bad_alloc();
  static_cast<void>(data_.release());  // realloc took the old block
  data_.reset(grown);
  capacity_ = capacity;
  // A large output sits on huge pages where the system offers them (a hint; refused is fine):
  // filling fresh memory page by page costs about as much as writing the document.
  constexpr std::size_t kHuge = 2u << 20;
  if (capacity >= 2 * kHuge) {
    const auto from = (reinterpret_cast<std::uintptr_t>(grown) + kHuge - 1) & ~(kHuge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(grown) + capacity) & ~(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
}

#if defined(ORVO_XML_SSE2)
namespace {

// Copies the one byte or character at `p`, which stops a run of plain bytes, into `out` as the
// context writes it, where that takes no more than a copy: a byte passed as it is, an escape, or
// (`utf8` output) a character of two or three bytes that may be written as it is. False, nothing
// done, for anything else.
template <int context>
inline bool CopySpecial(const unsigned char*& p, const unsigned char* end, char*& out, bool utf8) noexcept {
  const unsigned char c = *p;
  const uint8_t cls = kClasses[context][c];
  if (cls == kPlain) {
    *out++ = static_cast<char>(c);
    ++p;
    return true;
  }
  if (cls == kEscape) {
    const Escape& e = kEscapes[c];
    std::memcpy(out, e.text, sizeof e);  // the room holds the whole entry; the bytes past its text are written over
    out += e.size;
    ++p;
    return true;
  }
  if (cls != kNonAscii || !utf8) return false;
  if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
    std::memcpy(out, p, 2);
    out += 2;
    p += 2;
    return true;
  }
  // Three bytes, neither overlong nor a surrogate, nor U+FFFE and U+FFFF (refused by the long way).
  if (c >= 0xE0 && c <= 0xEF && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
      (c != 0xE0 || p[1] >= 0xA0) && (c != 0xED || p[1] < 0xA0) && !(c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE)) {
    std::memcpy(out, p, 3);
    out += 3;
    p += 3;
    return true;
  }
  return false;
}

}  // namespace

// Text and attribute values, sixteen bytes a step: each step is copied whole and the output moves
// on by its plain bytes, the byte that stopped them written as the context writes it. A piece of
// the input at a time has room for itself escaped at worst; what takes more than a copy (other
// characters, refused bytes) goes the long way, a character at a time.
template <XmlWriter::Context context>
void XmlWriter::PutSteps(std::string_view s) {
  constexpr int kContext = static_cast<int>(context);
  constexpr std::size_t kPiece = 4096;
  constexpr std::size_t kWorst = 6;  // "&quot;" for one byte
  const bool utf8 = encoding_ == Encoding::kUtf8 || encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    const unsigned char* const pieceEnd = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), kPiece);
    char* out = Room(static_cast<std::size_t>(pieceEnd - p) * kWorst + 16);
    bool longWay = false;
    while (pieceEnd - p >= 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned mask = StopLanes<kContext>(p);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
      if (mask == 0) {
        p += 16;
        out += 16;
        continue;
      }
      const unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
      p += plain;
      out += plain;
      if (!CopySpecial<kContext>(p, end, out, utf8)) {
        longWay = true;
        break;
      }
    }
    while (!longWay && p < pieceEnd) {
      if (kClasses[kContext][*p] == kPlain) {
        *out++ = static_cast<char>(*p++);
      } else if (!CopySpecial<kContext>(p, end, out, utf8)) {
        longWay = true;
      }
    }
    size_ = static_cast<std::size_t>(out - data_.get());
    if (longWay) {
      const unsigned char c = *p;
      if (kClasses[kContext][c] != kNonAscii) throw EncodingError("Character " + Hex(c) + " cannot be written in XML");
      const char* q = reinterpret_cast<const char*>(p);
      PutNonAscii(q, reinterpret_cast<const char*>(end), context);
      p = reinterpret_cast<const unsigned char*>(q);
    }
  }
}
#endif

template <XmlWriter::Context context>
void XmlWriter::Put(std::string_view s) {
  constexpr int kContext = static_cast<int>(context);
#if defined(ORVO_XML_SSE2)
  if constexpr (context != Context::kRaw) {
    PutSteps<context>(s);
    return;
  }
#endif
  const uint8_t* const classes = kClasses[kContext].data();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    const unsigned char* run = p;
    p = SkipPlain<kContext>(p, end, reinterpret_cast<const unsigned char*>(s.data()));
    if (p != run) Append({reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)});
    if (p == end) break;
    const unsigned char c = *p;
    switch (classes[c]) {
      case kEscape: {
        const Escape& e = kEscapes[c];
        Append({e.text, e.size});
        ++p;
        break;
      }
      case kNonAscii: {
        const char* q = reinterpret_cast<const char*>(p);
        PutNonAscii(q, reinterpret_cast<const char*>(end), context);
        p = reinterpret_cast<const unsigned char*>(q);
        break;
      }
      default:
        throw EncodingError("Character " + Hex(c) + " cannot be written in XML");
    }
  }
}

void XmlWriter::PutNonAscii(const char*& p, const char* end, Context context) {
  std::size_t len = 0;
  const int32_t cp = detail::DecodeUtf8(p, end, len);
  if (cp < 0) throw EncodingError("Invalid UTF-8 in XML output");
  if (cp == 0xFFFE || cp == 0xFFFF) throw EncodingError("Character " + Hex(cp) + " cannot be written in XML");
  if (encoding_ == Encoding::kUtf8 || encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be) {
    Append({p, len});
  } else if (const int b = SingleByte(encoding_, cp); b >= 0) {
    Append(static_cast<char>(b));
  } else if (context == Context::kRaw) {
    throw EncodingError("Character " + Hex(cp) + " cannot be represented in the output encoding");
  } else {
    char text[16];
    Append(CharRef(cp, text));
  }
  p += len;
}

bool XmlWriter::IsPlainName(std::string_view name) noexcept {
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

void XmlWriter::RequireStartTag(const char* what) const {
  if (!startTagOpen_) throw Error(std::string(what) + " written outside a start tag");
}

void XmlWriter::StartElement(std::string_view qName) {
  CloseStartTag();
  Append('<');
  Put<Context::kRaw>(qName);
  startTagOpen_ = true;
  ++depth_;
}

void XmlWriter::NamespaceDeclaration(std::string_view prefix, std::string_view uri) {
  RequireStartTag("Namespace declaration");
  if (prefix.empty()) {
    Append(" xmlns=\"");
  } else {
    Append(" xmlns:");
    Put<Context::kRaw>(prefix);
    Append("=\"");
  }
  Put<Context::kAttribute>(uri);
  Append('"');
}

void XmlWriter::Attribute(std::string_view qName, std::string_view value) {
  RequireStartTag("Attribute");
  Append(' ');
  Put<Context::kRaw>(qName);
  Append("=\"");
  Put<Context::kAttribute>(value);
  Append('"');
}

void XmlWriter::EndElement(std::string_view qName) {
  if (depth_ == 0) RefuseEndTag();
  --depth_;
  if (startTagOpen_ && emptyElementTags_) {
    Append("/>");
    startTagOpen_ = false;
  } else {
    CloseStartTag();
    Append("</");
    Put<Context::kRaw>(qName);
    Append('>');
  }
  MaybeFlush();
}

void XmlWriter::RefuseEndTag() { throw Error("End tag without an open element"); }

inline char* XmlWriter::TextAndEndTag(char* out, std::string_view text, std::string_view name) noexcept {
  CopyBytes(out, text.data(), text.size());
  out += text.size();
  *out++ = '<';
  *out++ = '/';
  CopyBytes(out, name.data(), name.size());
  out += name.size();
  *out++ = '>';
  return out;
}

void XmlWriter::PlainTextElement(std::string_view plainName, std::string_view text) {
  if (text.empty() || !AllPlain<static_cast<int>(Context::kText)>(text.data(), text.size())) {
    StartPlainElement(plainName);
    if (!text.empty()) {
      Append('>');
      startTagOpen_ = false;
      Put<Context::kText>(text);
    }
    EndPlainElement(plainName);
    return;
  }
  // A text with nothing to escape, as most values are: the whole element in one piece.
  const std::size_t n = plainName.size();
  char* out = Room(2 * n + text.size() + 6);
  if (startTagOpen_) *out++ = '>';
  startTagOpen_ = false;
  *out++ = '<';
  CopyBytes(out, plainName.data(), n);
  out += n;
  *out++ = '>';
  out = TextAndEndTag(out, text, plainName);
  size_ = static_cast<std::size_t>(out - data_.get());
  MaybeFlush();
}

void XmlWriter::PlainTextElement(const PlainTag& tag, std::string_view text) {
  if (!tag.fits_ || text.empty() || !AllPlain<static_cast<int>(Context::kText)>(text.data(), text.size())) {
    PlainTextElement(tag.name_, text);
    return;
  }
  const std::size_t n = tag.name_.size();
  char* out = Room(2 * PlainTag::kBlock + text.size() + 1);
  if (startTagOpen_) *out++ = '>';
  startTagOpen_ = false;
  std::memcpy(out, tag.start_, PlainTag::kBlock);
  out += n + 2;
  CopyBytes(out, text.data(), text.size());
  out += text.size();
  std::memcpy(out, tag.end_, PlainTag::kBlock);
  size_ = static_cast<std::size_t>(out - data_.get()) + n + 3;
  MaybeFlush();
}

void XmlWriter::EndPlainTextElement(const PlainTag& tag, std::string_view text) {
  if (!tag.fits_ || text.empty() || !AllPlain<static_cast<int>(Context::kText)>(text.data(), text.size()) ||
      depth_ == 0) {
    EndPlainTextElement(tag.name_, text);
    return;
  }
  --depth_;
  char* out = Room(text.size() + PlainTag::kBlock + 1);
  if (startTagOpen_) *out++ = '>';
  startTagOpen_ = false;
  CopyBytes(out, text.data(), text.size());
  out += text.size();
  std::memcpy(out, tag.end_, PlainTag::kBlock);
  size_ = static_cast<std::size_t>(out - data_.get()) + tag.name_.size() + 3;
  MaybeFlush();
}

void XmlWriter::PlainAttribute(std::string_view plainName, std::string_view value) {
  if (!startTagOpen_) RequireStartTag("Attribute");
  const std::size_t n = plainName.size();
  if (AllPlain<static_cast<int>(Context::kAttribute)>(value.data(), value.size())) {
    // A value with nothing to escape, as most are: the whole attribute in one piece.
    char* out = Room(n + value.size() + 4);
    *out++ = ' ';
    CopyBytes(out, plainName.data(), n);
    out += n;
    *out++ = '=';
    *out++ = '"';
    CopyBytes(out, value.data(), value.size());
    out += value.size();
    *out++ = '"';
    size_ = static_cast<std::size_t>(out - data_.get());
    return;
  }
  char* out = Room(n + 3);
  *out++ = ' ';
  CopyBytes(out, plainName.data(), n);
  out += n;
  *out++ = '=';
  *out++ = '"';
  size_ = static_cast<std::size_t>(out - data_.get());
  Put<Context::kAttribute>(value);
  Append('"');
}

void XmlWriter::EndPlainTextElement(std::string_view plainName, std::string_view text) {
  if (text.empty() || !AllPlain<static_cast<int>(Context::kText)>(text.data(), text.size())) {
    Characters(text);
    EndPlainElement(plainName);
    return;
  }
  // A text with nothing to escape: the rest of the element in one piece.
  if (depth_ == 0) throw Error("Text written outside the document element");
  --depth_;
  const std::size_t n = plainName.size();
  char* out = Room(n + text.size() + 4);
  if (startTagOpen_) *out++ = '>';
  startTagOpen_ = false;
  out = TextAndEndTag(out, text, plainName);
  size_ = static_cast<std::size_t>(out - data_.get());
  MaybeFlush();
}

void XmlWriter::Characters(std::string_view text) {
  if (text.empty()) return;
  if (depth_ == 0) throw Error("Text written outside the document element");
  CloseStartTag();
  Put<Context::kText>(text);
  MaybeFlush();
}

// Comments and processing instructions have no escapes: what a reader would change (a CR becomes
// a line feed, blanks after the target are skipped) cannot be written, so it is refused.
void XmlWriter::ProcessingInstruction(std::string_view target, std::string_view data) {
  if (!IsNcName(target) || SameTextAscii(target, "xml")) throw Error("Invalid processing-instruction target");
  if (data.find("?>") != std::string_view::npos) throw Error("Processing-instruction data holds \"?>\"");
  if (data.find('\r') != std::string_view::npos)
    throw Error("Processing-instruction data holds a CR, which would read back as a line feed");
  if (!data.empty() && (data[0] == ' ' || data[0] == '\t' || data[0] == '\n'))
    throw Error("Processing-instruction data starts with a blank, which would not read back");
  CloseStartTag();
  Append("<?");
  Put<Context::kRaw>(target);
  if (!data.empty()) {
    Append(' ');
    Put<Context::kRaw>(data);
  }
  Append("?>");
  MaybeFlush();
}

void XmlWriter::Comment(std::string_view text) {
  if (!comments_) return;
  if (text.find("--") != std::string_view::npos || (!text.empty() && text.back() == '-')) {
    throw Error("Comment text holds \"--\" or ends with \"-\"");
  }
  if (text.find('\r') != std::string_view::npos)
    throw Error("Comment text holds a CR, which would read back as a line feed");
  CloseStartTag();
  Append("<!--");
  Put<Context::kRaw>(text);
  Append("-->");
  MaybeFlush();
}

void XmlWriter::Flush() {
  if (size_ == 0) return;
  const std::string_view bytes(data_.get(), size_);
  if (encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be) {
    const bool bigEndian = encoding_ == Encoding::kUtf16Be;
    if (sink_) {
      std::string utf16;
      detail::AppendUtf16Bytes(utf16, bytes, bigEndian);
      sink_(utf16);
    } else {
      detail::AppendUtf16Bytes(out_, bytes, bigEndian);
    }
  } else {
    sink_(bytes);
  }
  size_ = 0;
}

void XmlWriter::Finished() {
  if (finished_) throw Error("XML output already finished");
  if (depth_ != 0) throw Error("XML output finished with open elements");
  finished_ = true;
  if (sink_ || encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be) Flush();
}

std::string XmlWriter::Finish() {
  Finished();
  if (sink_) return {};
  if (encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be) return std::move(out_);
  return std::string(data_.get(), size_);
}

XmlWriter::Block XmlWriter::FinishAndRelease() {
  if (!GathersBlock()) throw Error("XML output does not gather one block");
  Finished();
  const Block b{data_.release(), size_, capacity_};
  size_ = capacity_ = 0;
  return b;
}

std::string_view XmlWriter::FinishInPlace() {
  Finished();
  if (sink_) return {};
  if (encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be) return out_;
  return {data_.get(), size_};
}

}  // namespace orvo::xml
