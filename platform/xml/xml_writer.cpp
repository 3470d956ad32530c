#include <orvo/platform/xml/xml_writer.h>

#include <array>
#include <cstdio>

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

std::string_view EscapeOf(unsigned char c) noexcept {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    default: return "&#13;";
  }
}

void AppendCharRef(std::string& out, int32_t cp) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + cp % 10);
    cp /= 10;
  } while (cp > 0);
  out += "&#";
  while (n > 0) out.push_back(digits[--n]);
  out.push_back(';');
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
    buf_ += "\xEF\xBB\xBF";  // U+FEFF, converted with the rest for UTF-16
  }
  if (options.xmlDeclaration) {
    buf_ += "<?xml version=\"1.0\" encoding=\"";
    buf_ += options.encoding;
    buf_ += options.standalone ? "\" standalone=\"yes\"?>" : "\"?>";
  }
}

void XmlWriter::Put(std::string_view s, Context context) {
  const uint8_t* const classes = kClasses[static_cast<int>(context)].data();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    const unsigned char* run = p;
    // Plain bytes, eight at a time while they last.
    while (end - p >= 8 && (classes[p[0]] | classes[p[1]] | classes[p[2]] | classes[p[3]] | classes[p[4]] |
                            classes[p[5]] | classes[p[6]] | classes[p[7]]) == kPlain)
      p += 8;
    while (p < end && classes[*p] == kPlain) ++p;
    if (p != run) buf_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    const unsigned char c = *p;
    switch (classes[c]) {
      case kEscape:
        buf_ += EscapeOf(c);
        ++p;
        break;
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
    buf_.append(p, len);
  } else if (const int b = SingleByte(encoding_, cp); b >= 0) {
    buf_.push_back(static_cast<char>(b));
  } else if (context == Context::kRaw) {
    throw EncodingError("Character " + Hex(cp) + " cannot be represented in the output encoding");
  } else {
    AppendCharRef(buf_, cp);
  }
  p += len;
}

void XmlWriter::RequireStartTag(const char* what) const {
  if (!startTagOpen_) throw Error(std::string(what) + " written outside a start tag");
}

void XmlWriter::StartElement(std::string_view qName) {
  CloseStartTag();
  buf_.push_back('<');
  Put(qName, Context::kRaw);
  startTagOpen_ = true;
  ++depth_;
}

void XmlWriter::NamespaceDeclaration(std::string_view prefix, std::string_view uri) {
  RequireStartTag("Namespace declaration");
  if (prefix.empty()) {
    buf_ += " xmlns=\"";
  } else {
    buf_ += " xmlns:";
    Put(prefix, Context::kRaw);
    buf_ += "=\"";
  }
  Put(uri, Context::kAttribute);
  buf_.push_back('"');
}

void XmlWriter::Attribute(std::string_view qName, std::string_view value) {
  RequireStartTag("Attribute");
  buf_.push_back(' ');
  Put(qName, Context::kRaw);
  buf_ += "=\"";
  Put(value, Context::kAttribute);
  buf_.push_back('"');
}

void XmlWriter::EndElement(std::string_view qName) {
  if (depth_ == 0) throw Error("End tag without an open element");
  --depth_;
  if (startTagOpen_ && emptyElementTags_) {
    buf_ += "/>";
    startTagOpen_ = false;
  } else {
    CloseStartTag();
    buf_ += "</";
    Put(qName, Context::kRaw);
    buf_.push_back('>');
  }
  MaybeFlush();
}

void XmlWriter::Characters(std::string_view text) {
  if (text.empty()) return;
  if (depth_ == 0) throw Error("Text written outside the document element");
  CloseStartTag();
  Put(text, Context::kText);
  MaybeFlush();
}

void XmlWriter::ProcessingInstruction(std::string_view target, std::string_view data) {
  if (target.empty() || SameTextAscii(target, "xml")) throw Error("Invalid processing-instruction target");
  if (data.find("?>") != std::string_view::npos) throw Error("Processing-instruction data holds \"?>\"");
  CloseStartTag();
  buf_ += "<?";
  Put(target, Context::kRaw);
  if (!data.empty()) {
    buf_.push_back(' ');
    Put(data, Context::kRaw);
  }
  buf_ += "?>";
  MaybeFlush();
}

void XmlWriter::Comment(std::string_view text) {
  if (!comments_) return;
  if (text.find("--") != std::string_view::npos || (!text.empty() && text.back() == '-')) {
    throw Error("Comment text holds \"--\" or ends with \"-\"");
  }
  CloseStartTag();
  buf_ += "<!--";
  Put(text, Context::kRaw);
  buf_ += "-->";
  MaybeFlush();
}

void XmlWriter::Flush() {
  if (buf_.empty()) return;
  if (encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be) {
    const bool bigEndian = encoding_ == Encoding::kUtf16Be;
    if (sink_) {
      std::string bytes;
      detail::AppendUtf16Bytes(bytes, buf_, bigEndian);
      sink_(bytes);
    } else {
      detail::AppendUtf16Bytes(out_, buf_, bigEndian);
    }
  } else {
    sink_(buf_);
  }
  buf_.clear();
}

std::string XmlWriter::Finish() {
  if (finished_) throw Error("XML output already finished");
  if (depth_ != 0) throw Error("XML output finished with open elements");
  finished_ = true;
  if (sink_) {
    Flush();
    return {};
  }
  if (encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be) {
    Flush();
    return std::move(out_);
  }
  return std::move(buf_);
}

}  // namespace orvo::xml
