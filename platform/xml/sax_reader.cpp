#include <orvo/platform/xml/sax_reader.h>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include <orvo/platform/xml/errors.h>
#include <orvo/platform/xml/read_messages.h>
#include <orvo/platform/xml/utf.h>
#include <orvo/platform/xml/utf8_parser.h>

namespace orvo::xml {
namespace detail {

namespace {

// Predefined entities only: no DTD is ever read. NOENT makes libxml2 hand over "&" rather than
// "&#38;" inside attribute values; it substitutes nothing else, as no entity can be declared.
constexpr int kParseOptions = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

const char* Chars(const xmlChar* s) noexcept { return reinterpret_cast<const char*>(s); }
std::string_view View(const xmlChar* s) noexcept { return s ? std::string_view(Chars(s)) : std::string_view(); }

void IgnoreGenericError(void*, const char*, ...) {}

bool Says(const xmlError& e, std::string_view part) noexcept {
  return e.message != nullptr && std::string_view(e.message).find(part) != std::string_view::npos;
}

std::string_view Str(const char* s) noexcept { return s ? std::string_view(s) : std::string_view(); }

// libxml2's error in the reader's own words (read_messages.h): by its code, and where libxml2
// gives one code to several faults, by what its text is about. Its text itself is never shown.
std::string Describe(const xmlError& e) {
  const std::string_view s1 = Str(e.str1), s2 = Str(e.str2), s3 = Str(e.str3);
  const auto value = static_cast<uint32_t>(e.int1);
  switch (e.code) {
    case XML_ERR_DOCUMENT_EMPTY:
      return Says(e, "empty") ? msg::kEmpty : msg::kNoElement;
    case XML_ERR_DOCUMENT_END:
      return msg::kAfterElement;
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF:
      return msg::kBadCharRef;
    case XML_ERR_INVALID_CHAR:
      if (e.str1 != nullptr) return msg::kNotUtf8;  // the bytes that are not UTF-8
      if (Says(e, "CharRef")) {
        if (value > 0x10FFFF) return msg::kCharRefBeyond;
        return value == 0 ? msg::kBadCharRef : msg::CharRefNotAllowed(value);
      }
      return value == 0 ? msg::kNul : msg::CharNotAllowed(value);
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
      return msg::EntityRefUnclosed({});
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
      return msg::EntityUndefined(s1);
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING:
      return msg::UnsupportedEncoding(s1);
    case XML_ERR_STRING_NOT_STARTED:
      return msg::kDeclQuoteExpected;
    case XML_ERR_STRING_NOT_CLOSED:
      return msg::kValueNotClosed;
    case XML_ERR_LT_IN_ATTRIBUTE:
      return msg::kLtInValue;
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
      return msg::kValueQuoteExpected;
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
      return Says(e, "too long") ? msg::kValueTooLong : msg::kValueUnclosed;
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
      return msg::AttributeWithoutValue(s1);
    case XML_ERR_ATTRIBUTE_REDEFINED:
      return msg::AttributeTwice(s2.empty() ? std::string(s1) : std::string(s1) + ":" + std::string(s2));
    case XML_ERR_COMMENT_NOT_FINISHED:
      return Says(e, "too big") ? msg::kCommentTooLong : msg::kCommentNotClosed;
    case XML_ERR_PI_NOT_STARTED:
      return msg::kPiTargetExpected;
    case XML_ERR_PI_NOT_FINISHED:
      return Says(e, "too big") ? msg::PiTooLong(s1) : msg::PiNotClosed(s1);
    case XML_ERR_XMLDECL_NOT_FINISHED:
      return msg::kDeclNotClosed;
    case XML_ERR_MISPLACED_CDATA_END:
      return msg::kCdataEndInText;
    case XML_ERR_CDATA_NOT_FINISHED:
      return Says(e, "too big") ? msg::kCdataTooLong : msg::kCdataNotClosed;
    case XML_ERR_RESERVED_XML_NAME:
      return Says(e, "allowed only") ? msg::kDeclNotAtStart : msg::PiTargetReserved({});
    case XML_ERR_SPACE_REQUIRED:
      if (!s1.empty()) return msg::PiBlankExpected(s1);
      return Says(e, "attributes") ? msg::kBlankBetweenAttributes : msg::kDeclBlankExpected;
    case XML_ERR_NAME_REQUIRED:
      if (Says(e, "EntityRef")) return msg::kEntityNameExpected;
      if (Says(e, "attribute")) return msg::kAttributeNameExpected;
      if (Says(e, "too long")) return msg::kNameTooLong;
      return msg::kElementNameExpected;
    case XML_ERR_NAME_TOO_LONG:
      return msg::kNameTooLong;
    case XML_ERR_EQUAL_REQUIRED:
      return msg::kDeclEqualsExpected;
    case XML_ERR_TAG_NAME_MISMATCH:
      // libxml2 puts a placeholder where the end tag's name cannot be read.
      if (s2.empty() || s2 == "unparsable") return msg::EndTagWithoutName(s1, e.int1);
      return msg::EndTagMismatch(s2, s1, e.int1);
    case XML_ERR_TAG_NOT_FINISHED:
      return msg::EndsInElement(s1, e.int1);
    case XML_ERR_GT_REQUIRED:
      return s1.empty() ? msg::kGtExpected : msg::StartTagNotClosed(s1);
    case XML_ERR_STANDALONE_VALUE:
      return msg::kDeclStandalone;
    case XML_ERR_ENCODING_NAME:
      return msg::BadEncodingName({});
    case XML_ERR_HYPHEN_IN_COMMENT:
      return msg::kHyphensInComment;
    case XML_ERR_INVALID_ENCODING:
      return msg::kNotUtf16;
    case XML_ERR_EXTRA_CONTENT:
      return msg::kAfterElement;
    case XML_ERR_VERSION_MISSING:
      return msg::kDeclVersionFirst;
    case XML_ERR_UNKNOWN_VERSION:
      return msg::UnsupportedVersion(s1);
    case XML_NS_ERR_XML_NAMESPACE:
      if (Says(e, "default namespace")) return msg::kXmlNamespaceAsDefault;
      if (Says(e, "prefix mapped")) return msg::kXmlPrefixRebound;
      if (Says(e, "URI mapped")) return msg::kXmlNamespaceRebound;
      if (Says(e, "xmlns prefix")) return msg::kXmlnsPrefixDeclared;
      if (Says(e, "xmlns namespace")) return msg::kXmlnsNamespaceDeclared;
      if (Says(e, "Empty")) return msg::EmptyNamespaceName(s1);
      return msg::kNotWellFormed;
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
      return s3.empty() ? msg::ElementPrefixUndeclared(s1, s2) : msg::AttributePrefixUndeclared(s1, s2, s3);
    case XML_NS_ERR_QNAME:
      return msg::BadQName(s2.empty() ? std::string(s1) : std::string(s1) + ":" + std::string(s2));
    case XML_NS_ERR_ATTRIBUTE_REDEFINED:
      return msg::AttributeTwiceInNamespace(s1, s2);
    case XML_NS_ERR_COLON:
      return msg::PiTargetWithColon(s1);
    case XML_WAR_NS_URI:
      return msg::NotAUri(s1);
    case XML_ERR_INTERNAL_ERROR:
      if (Says(e, "depth")) return msg::kTooDeep;
      if (Says(e, "Huge input lookup")) return msg::kMarkupTooLong;
      return msg::kNotWellFormed;
    default:
      return msg::kNotWellFormed;
  }
}

// A version number is '1.' and digits.
bool IsVersionNum(std::string_view v) noexcept {
  if (v.size() < 3 || v[0] != '1' || v[1] != '.') return false;
  return std::all_of(v.begin() + 2, v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string WithPlace(std::string message, int line, int column) {
  if (line > 0) {
    message += " (line " + std::to_string(line);
    if (column > 0) message += ", column " + std::to_string(column);
    message += ")";
  }
  return message;
}

void InitLibxml() {
  static const bool done = [] {
    xmlInitParser();
    return true;
  }();
  (void)done;
}

}  // namespace

// One parse: the libxml2 context, the handler and what went wrong.
class SaxSession {
 public:
  explicit SaxSession(ContentHandler& handler) : handler_(handler) {
    handler_.stopRequested_ = false;
    handler_.textViewsHeld_ = false;
  }

  static xmlSAXHandler MakeSaxHandler() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startDocument = &OnStartDocument;
    sax.endDocument = &OnEndDocument;
    sax.startElementNs = &OnStartElement;
    sax.endElementNs = &OnEndElement;
    sax.characters = &OnCharacters;
    sax.ignorableWhitespace = &OnCharacters;
    sax.cdataBlock = &OnCharacters;
    sax.processingInstruction = &OnProcessingInstruction;
    sax.comment = &OnComment;
    sax.internalSubset = &OnDoctype;
    sax.getEntity = &OnGetEntity;
    sax.getParameterEntity = &OnGetEntity;
    sax.resolveEntity = &OnResolveEntity;
    sax.serror = &OnError;
    return sax;
  }

  // Runs the parse on a context made for this session, frees it and reports the outcome.
  ParseResult Run(xmlParserCtxtPtr ctxt, int extraOptions) {
    if (ctxt == nullptr) throw ParseError("The XML parser could not be created");
    ctxt_ = ctxt;
    struct Free {
      xmlParserCtxtPtr c;
      ~Free() { xmlFreeParserCtxt(c); }
    } guard{ctxt};
    xmlCtxtUseOptions(ctxt, kParseOptions | extraOptions);
    {
      // Errors without a parser context (input buffer failures) go to the generic handler;
      // keep them off stderr for the length of the parse.
      const xmlGenericErrorFunc savedFunc = xmlGenericError;
      void* const savedContext = xmlGenericErrorContext;
      xmlSetGenericErrorFunc(nullptr, &IgnoreGenericError);
      xmlParseDocument(ctxt);
      xmlSetGenericErrorFunc(savedContext, savedFunc);
    }
    // libxml2 takes a NUL character after the document element for the end of the input, so a
    // document followed by one would pass with whatever comes after it unread.
    const bool trailingNul = ctxt->input != nullptr && ctxt->input->cur != nullptr &&
                             ctxt->input->cur < ctxt->input->end && *ctxt->input->cur == 0;
    const bool wellFormed = ctxt->wellFormed != 0;
    if (exception_) std::rethrow_exception(exception_);
    if (stopped_) return ParseResult::kStopped;
    if (!error_.empty()) throw ParseError(error_, line_, column_);
    if (readFailed_) throw ParseError("The XML input could not be read");
    if (wellFormed && trailingNul) throw ParseError(msg::kNul);
    if (!wellFormed) {
      const xmlError* e = xmlCtxtGetLastError(ctxt);
      if (e != nullptr && e->code != XML_ERR_OK) {
        SetError(Describe(*e), e->line, e->int2);
        throw ParseError(error_, line_, column_);
      }
      throw ParseError(msg::kNotWellFormed);
    }
    return ParseResult::kCompleted;
  }

  // libxml2 takes a short read for the input's end in places, so the buffer is filled as far
  // as the source goes.
  static int OnRead(void* context, char* buffer, int len) {
    auto* self = static_cast<SaxSession*>(context);
    if (self->quiet_) return -1;
    std::size_t total = 0;
    const auto wanted = static_cast<std::size_t>(len);
    try {
      while (total < wanted) {
        const std::ptrdiff_t n = (*self->read_)(buffer + total, wanted - total);
        if (n == 0) break;
        if (n < 0 || static_cast<std::size_t>(n) > wanted - total) {
          self->readFailed_ = true;
          self->Quiet();
          return -1;
        }
        total += static_cast<std::size_t>(n);
      }
    } catch (...) {
      self->exception_ = std::current_exception();
      self->Quiet();
      return -1;
    }
    return static_cast<int>(total);
  }

  const ReadFunction* read_ = nullptr;

 private:
  static SaxSession* Self(void* ctx) noexcept { return static_cast<SaxSession*>(ctx); }

  // Ends the parse; only from a SAX callback, where libxml2 allows it.
  void Halt() noexcept {
    quiet_ = true;
    if (!parserStopped_) {
      parserStopped_ = true;
      xmlStopParser(ctxt_);
    }
  }

  // No more events. Used where stopping the parser is unsafe (inside its input buffer or its
  // error reporting); the next SAX callback then stops it.
  void Quiet() noexcept {
    quiet_ = true;
    stopPending_ = true;
  }

  // True when the event must not reach the handler.
  bool Silenced() noexcept {
    if (!quiet_) return false;
    if (stopPending_) Halt();
    return true;
  }

  // Calls into the handler; no exception may cross libxml2's C frames.
  template <typename F>
  void Deliver(F&& f) noexcept {
    try {
      f();
    } catch (...) {
      exception_ = std::current_exception();
      Halt();
      return;
    }
    if (handler_.stopRequested_) {
      stopped_ = true;
      Halt();
    }
  }

  void SetError(std::string message, int line, int column) {
    error_ = WithPlace(std::move(message), line, column);
    line_ = line;
    column_ = column;
  }

  static void OnStartDocument(void* ctx) {
    SaxSession* s = Self(ctx);
    if (s->Silenced()) return;
    // libxml2 only warns of a version of '1.' without digits after the dot.
    const std::string_view version = View(s->ctxt_->version);
    if (!version.empty() && !IsVersionNum(version)) {
      s->SetError(msg::BadVersion(version), 1, 0);
      s->Halt();
      return;
    }
    s->Deliver([&] { s->handler_.StartDocument(); });
  }

  static void OnEndDocument(void* ctx) {
    SaxSession* s = Self(ctx);
    if (s->Silenced() || s->ctxt_->wellFormed == 0) return;
    s->Deliver([&] { s->handler_.EndDocument(); });
  }

  static std::string_view ComposeQName(std::string& buffer, const xmlChar* prefix, std::string_view local) {
    const std::string_view p(Chars(prefix));
    buffer.assign(p);
    buffer.push_back(':');
    buffer.append(local);
    return buffer;
  }

  static void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int /*nbDefaulted*/,
                             const xmlChar** attributes) {
    SaxSession* s = Self(ctx);
    if (s->Silenced()) return;
    const std::string_view local(Chars(localname));
    const std::string_view qName = prefix ? ComposeQName(s->elementQName_, prefix, local) : local;
    s->FillAttributes(namespaces, nbNamespaces, attributes, nbAttributes);
    s->Deliver([&] { s->handler_.StartElement(s->Uri(uri), local, qName, s->attributes_); });
  }

  // Namespace URIs come from libxml2's dictionary, one pointer per URI: the last one's length
  // is kept rather than measured per element.
  std::string_view Uri(const xmlChar* uri) noexcept {
    if (uri != lastUri_) {
      lastUri_ = uri;
      lastUriView_ = View(uri);
    }
    return lastUriView_;
  }

  // libxml2's arrays as views: attributes (local, prefix, URI, value, value end) and namespace
  // declarations (prefix, URI), with "prefix:local" built into one buffer sized first.
  void FillAttributes(const xmlChar** namespaces, int nsCount, const xmlChar** attributes, int count) {
    decls_.resize(static_cast<std::size_t>(nsCount));
    for (int i = 0; i < nsCount; ++i) decls_[static_cast<std::size_t>(i)] = {View(namespaces[2 * i]), View(namespaces[2 * i + 1])};
    attrs_.resize(static_cast<std::size_t>(count));
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
      AttributeView& a = attrs_[static_cast<std::size_t>(i)];
      a.localName = View(attributes[5 * i]);
      a.prefix = View(attributes[5 * i + 1]);
      a.uri = View(attributes[5 * i + 2]);
      a.value = std::string_view(Chars(attributes[5 * i + 3]),
                                 static_cast<std::size_t>(attributes[5 * i + 4] - attributes[5 * i + 3]));
      a.qName = a.localName;
      if (!a.prefix.empty()) total += a.prefix.size() + 1 + a.localName.size();
    }
    if (total > 0) {
      attrQNameText_.resize(total);
      char* w = attrQNameText_.data();
      for (AttributeView& a : attrs_) {
        if (a.prefix.empty()) continue;
        char* const start = w;
        std::memcpy(w, a.prefix.data(), a.prefix.size());
        w += a.prefix.size();
        *w++ = ':';
        std::memcpy(w, a.localName.data(), a.localName.size());
        w += a.localName.size();
        a.qName = std::string_view(start, static_cast<std::size_t>(w - start));
      }
    }
    attributes_.attrs_ = attrs_.data();
    attributes_.count_ = count;
    attributes_.ns_ = decls_.data();
    attributes_.nsCount_ = nsCount;
  }

  static void OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    SaxSession* s = Self(ctx);
    if (s->Silenced()) return;
    const std::string_view local(Chars(localname));
    const std::string_view qName = prefix ? ComposeQName(s->elementQName_, prefix, local) : local;
    s->Deliver([&] { s->handler_.EndElement(s->Uri(uri), local, qName); });
  }

  static void OnCharacters(void* ctx, const xmlChar* ch, int len) {
    SaxSession* s = Self(ctx);
    if (s->Silenced() || len <= 0) return;
    s->Deliver([&] { s->handler_.Characters(std::string_view(Chars(ch), static_cast<std::size_t>(len))); });
  }

  static void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    SaxSession* s = Self(ctx);
    if (s->Silenced()) return;
    s->Deliver([&] { s->handler_.ProcessingInstruction(View(target), View(data)); });
  }

  static void OnComment(void* ctx, const xmlChar* text) {
    SaxSession* s = Self(ctx);
    if (s->Silenced()) return;
    s->Deliver([&] { s->handler_.Comment(View(text)); });
  }

  // A DOCTYPE is refused before its internal subset is read: no entity is ever declared.
  static void OnDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    SaxSession* s = Self(ctx);
    if (s->Silenced()) return;
    const int line = s->ctxt_->input ? s->ctxt_->input->line : 0;
    s->SetError(msg::kDoctype, line, 0);
    s->Halt();
  }

  static xmlEntityPtr OnGetEntity(void*, const xmlChar*) { return nullptr; }

  static xmlParserInputPtr OnResolveEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

  static void OnError(void* ctx, xmlErrorPtr error) {
    SaxSession* s = Self(ctx);
    if (error == nullptr || error->level < XML_ERR_ERROR) return;
    // Any error fails the parse, namespace errors included, and silences the handler: libxml2
    // goes on delivering some events after errors. Stopping waits for the next SAX callback:
    // here libxml2 may be inside its input buffer.
    if (s->error_.empty() && !s->quiet_) {
      // Bytes that are not of the document's encoding end libxml2's input early, and it reports
      // the early end, which is not the cause.
      const xmlParserInputBufferPtr buf = s->ctxt_->input != nullptr ? s->ctxt_->input->buf : nullptr;
      if (buf != nullptr && buf->error == XML_IO_ENCODER) {
        s->SetError(msg::NotInEncoding(buf->encoder != nullptr ? std::string_view(buf->encoder->name) : ""),
                    error->line, 0);
      } else {
        s->SetError(Describe(*error), error->line, error->int2);
      }
    }
    s->Quiet();
  }

  ContentHandler& handler_;
  xmlParserCtxtPtr ctxt_ = nullptr;
  Attributes attributes_;
  const xmlChar* lastUri_ = nullptr;
  std::string_view lastUriView_;
  std::string elementQName_;
  std::string attrQNameText_;
  std::vector<AttributeView> attrs_;
  std::vector<DeclaredNamespace> decls_;
  std::exception_ptr exception_;
  std::string error_;
  int line_ = 0;
  int column_ = 0;
  bool quiet_ = false;
  bool stopPending_ = false;
  bool parserStopped_ = false;
  bool stopped_ = false;
  bool readFailed_ = false;
};

namespace {

ParseResult ParseMemory(ContentHandler& handler, std::string_view bytes, int extraOptions) {
  InitLibxml();
  if (bytes.empty()) throw ParseError(msg::kEmpty);
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw ParseError(msg::kTooLarge);
  SaxSession session(handler);
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
  if (ctxt != nullptr) {
    *ctxt->sax = SaxSession::MakeSaxHandler();
    ctxt->userData = &session;
  }
  return session.Run(ctxt, extraOptions);
}

// Bytes in an encoding other than UTF-8 by their first bytes: a UTF-16 byte-order mark, or the
// signature of UCS-4, UTF-16 without a mark or EBCDIC that libxml2 detects.
bool SignalsOtherEncoding(std::string_view b) noexcept {
  if (b.size() >= 2 && ((b[0] == '\xFE' && b[1] == '\xFF') || (b[0] == '\xFF' && b[1] == '\xFE'))) return true;
  if (b.size() < 4) return false;
  static constexpr std::string_view kSignatures[] = {
      {"\0\0\0<", 4}, {"<\0\0\0", 4}, {"\0\0<\0", 4}, {"\0<\0\0", 4},
      {"\0<\0?", 4},   {"<\0?\0", 4},   {"\x4C\x6F\xA7\x94", 4},
  };
  for (std::string_view sig : kSignatures)
    if (b.substr(0, 4) == sig) return true;
  return false;
}

bool SameAsciiNoCase(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// The byte-order mark that starts `b`: its name, its size and how the ASCII of the declaration
// after it is laid out (code units of `unit` bytes, the ASCII byte at `low`); null when none.
struct Mark {
  const char* name;
  std::size_t size;
  std::size_t unit;
  std::size_t low;
};

const Mark* MarkOf(std::string_view b) noexcept {
  static constexpr Mark kUtf8{"UTF-8", 3, 1, 0}, kUtf16Be{"UTF-16 (big-endian)", 2, 2, 1},
      kUtf16Le{"UTF-16 (little-endian)", 2, 2, 0};
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return &kUtf8;
  if (b.substr(0, 2) == "\xFE\xFF") return &kUtf16Be;
  if (b.substr(0, 2) == "\xFF\xFE") return &kUtf16Le;
  return nullptr;
}

// A byte-order mark and the encoding that the XML declaration after it names must agree: a
// UTF-8 mark goes with UTF-8, a UTF-16 mark with UTF-16, the name of its own byte order or
// ISO-10646-UCS-2. libxml2 would follow the declaration and read the text as another encoding
// (and the own road hands a declared other encoding to libxml2), so this is checked on the bytes
// before either road reads them. `head` holds at least the declaration, when there is one.
void CheckByteOrderMark(std::string_view head) {
  const Mark* mark = MarkOf(head);
  if (mark == nullptr) return;
  // The declaration as ASCII, up to its end.
  std::string decl;
  for (std::size_t at = mark->size; at + mark->unit <= head.size(); at += mark->unit) {
    const unsigned char c = static_cast<unsigned char>(head[at + mark->low]);
    if (c >= 0x80 || (mark->unit == 2 && head[at + 1 - mark->low] != 0)) break;
    decl.push_back(static_cast<char>(c));
    if (c == '>') break;
  }
  static constexpr std::string_view kBlanks = " \t\r\n";
  if (decl.size() < 6 || decl.compare(0, 5, "<?xml") != 0 || kBlanks.find(decl[5]) == std::string_view::npos) return;
  // The encoding pseudo-attribute's value; a malformed declaration is left to the parser.
  const std::size_t name = decl.find("encoding");
  if (name == std::string::npos || kBlanks.find(decl[name - 1]) == std::string_view::npos) return;
  std::size_t at = decl.find_first_not_of(kBlanks, name + 8);
  if (at == std::string::npos || decl[at] != '=') return;
  at = decl.find_first_not_of(kBlanks, at + 1);
  if (at == std::string::npos || (decl[at] != '"' && decl[at] != '\'')) return;
  const std::size_t close = decl.find(decl[at], at + 1);
  if (close == std::string::npos) return;
  const std::string_view declared = std::string_view(decl).substr(at + 1, close - at - 1);
  bool agree;
  if (mark->unit == 1) {
    agree = SameAsciiNoCase(declared, "UTF-8") || SameAsciiNoCase(declared, "UTF8");
  } else {
    agree = SameAsciiNoCase(declared, "UTF-16") || SameAsciiNoCase(declared, "UTF16") ||
            SameAsciiNoCase(declared, "ISO-10646-UCS-2") ||
            SameAsciiNoCase(declared, mark->low == 1 ? "UTF-16BE" : "UTF-16LE");
  }
  if (agree) return;
  const int column = static_cast<int>(at + 2);  // of the name, in characters after the mark
  throw ParseError(WithPlace(msg::MarkContradictsEncoding(mark->name, declared), 1, column), 1, column);
}

// The first bytes of `read`: up to the end of the XML declaration when a byte-order mark starts
// the input (its first '>'), else a few (four at least, for the signatures of other encodings). `ended` tells that the input ended within them.
std::string ReadHead(const ReadFunction& read, bool& ended) {
  std::string head;
  ended = false;
  for (;;) {
    const std::size_t have = head.size();
    if (have >= 4) {
      const Mark* mark = MarkOf(head);
      if (mark == nullptr || head.find('>', mark->size) != std::string::npos) break;
    }
    head.resize(have + 512);
    const std::ptrdiff_t n = read(head.data() + have, 512);
    if (n < 0 || n > 512) throw ParseError("The XML input could not be read");
    head.resize(have + static_cast<std::size_t>(n));
    if (n == 0) {
      ended = true;
      break;
    }
    if (head.size() > static_cast<std::size_t>(INT_MAX)) throw ParseError(msg::kTooLarge);
  }
  return head;
}

// The road until SetReaderRoad names one: libxml2 when ORVO_XML_READER says "libxml2".
ReaderRoad InitialRoad() noexcept {
  const char* v = std::getenv("ORVO_XML_READER");
  return v != nullptr && std::strcmp(v, "libxml2") == 0 ? ReaderRoad::kLibxml2 : ReaderRoad::kOwn;
}

std::atomic<ReaderRoad> gRoad{InitialRoad()};

}  // namespace
}  // namespace detail

void SetReaderRoad(ReaderRoad road) noexcept { detail::gRoad.store(road, std::memory_order_relaxed); }
ReaderRoad GetReaderRoad() noexcept { return detail::gRoad.load(std::memory_order_relaxed); }

ParseResult ParseStream(ContentHandler& handler, const ReadFunction& read) {
  return ParseStream(handler, read, GetReaderRoad());
}

namespace detail {
namespace {

// libxml2 reads `read` piece by piece, `head` (bytes already taken from it, all of them when
// `ended`) first.
ParseResult ParseStreamLibxml(ContentHandler& handler, std::string_view head, bool ended, const ReadFunction& read) {
  std::size_t served = 0;
  const ReadFunction rest = [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
    if (served < head.size()) {
      const std::size_t n = std::min(size, head.size() - served);
      std::memcpy(buffer, head.data() + served, n);
      served += n;
      return static_cast<std::ptrdiff_t>(n);
    }
    return ended ? 0 : read(buffer, size);
  };
  InitLibxml();
  SaxSession session(handler);
  session.read_ = &rest;
  xmlSAXHandler sax = SaxSession::MakeSaxHandler();
  xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&sax, &session, &SaxSession::OnRead, nullptr, &session, XML_CHAR_ENCODING_NONE);
  return session.Run(ctxt, 0);
}

}  // namespace
}  // namespace detail

ParseResult ParseStream(ContentHandler& handler, const ReadFunction& read, ReaderRoad road) {
  // The mark and the declaration are checked first; the parser reads those bytes again.
  bool ended = false;
  const std::string head = detail::ReadHead(read, ended);
  detail::CheckByteOrderMark(head);
  if (road == ReaderRoad::kOwn) {
    // Window by window. Input in another encoding goes to libxml2 whole, as from ParseBytes.
    std::string all;
    bool readAll = ended;
    if (!detail::SignalsOtherEncoding(head)) {
      if (std::optional<ParseResult> r = detail::ParseUtf8Pieces(handler, head, ended, read, all, readAll)) return *r;
    } else {
      all = head;
    }
    while (!readAll) {
      const std::size_t have = all.size();
      all.resize(have + 65536);
      const std::ptrdiff_t n = read(all.data() + have, 65536);
      if (n < 0 || n > 65536) throw ParseError("The XML input could not be read");
      all.resize(have + static_cast<std::size_t>(n));
      readAll = n == 0;
      if (all.size() > static_cast<std::size_t>(INT_MAX)) throw ParseError(detail::msg::kTooLarge);
    }
    return detail::ParseMemory(handler, all, 0);
  }
  return detail::ParseStreamLibxml(handler, head, ended, read);
}

ParseResult ParseBytes(ContentHandler& handler, std::string_view bytes) {
  return ParseBytes(handler, bytes, GetReaderRoad());
}

ParseResult ParseBytes(ContentHandler& handler, std::string_view bytes, ReaderRoad road) {
  return ParseBytes(handler, bytes, road, nullptr);
}

ParseResult ParseBytes(ContentHandler& handler, std::string_view bytes, ReaderRoad road, const PassedFunction& passed) {
  detail::CheckByteOrderMark(bytes);
  if (road == ReaderRoad::kOwn && !detail::SignalsOtherEncoding(bytes)) {
    // Empty when the declaration names another encoding: libxml2 decodes that.
    if (std::optional<ParseResult> r = detail::ParseUtf8InPlace(handler, bytes, false, passed ? &passed : nullptr))
      return *r;
  }
  return detail::ParseMemory(handler, bytes, 0);
}

ParseResult ParseUtf8Text(ContentHandler& handler, std::string_view text) {
  return ParseUtf8Text(handler, text, GetReaderRoad());
}

ParseResult ParseUtf8Text(ContentHandler& handler, std::string_view text, ReaderRoad road) {
  // libxml2 would take these for the signatures of other encodings (UTF-16 marks, EBCDIC
  // "<?xm") and decode the text as such; in UTF-8 text they are invalid anyway. The other
  // signatures hold a NUL, refused below.
  if ((text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) ||
      text.substr(0, 4) == std::string_view("\x4C\x6F\xA7\x94", 4)) {
    throw ParseError("The XML text is not valid UTF-8");
  }
  if (std::memchr(text.data(), 0, text.size()) != nullptr) throw ParseError("The XML text holds a NUL character");
  if (road == ReaderRoad::kOwn) return *detail::ParseUtf8InPlace(handler, text, true);
  return detail::ParseMemory(handler, text, XML_PARSE_IGNORE_ENC);
}

ParseResult ParseText(ContentHandler& handler, std::u16string_view text) {
  return ParseUtf8Text(handler, Utf16ToUtf8(text));
}

}  // namespace orvo::xml
