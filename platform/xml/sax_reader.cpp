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
#include <vector>

#include <orvo/platform/xml/errors.h>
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
    if (wellFormed && trailingNul) throw ParseError("The XML input holds a NUL character");
    if (!wellFormed) {
      const xmlError* e = xmlCtxtGetLastError(ctxt);
      if (e != nullptr && e->message != nullptr) {
        SetError(e->message, e->line, e->int2);
        throw ParseError(error_, line_, column_);
      }
      throw ParseError("The XML document is not well-formed");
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

  void SetError(const char* message, int line, int column) {
    std::string_view m(message);
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.remove_suffix(1);
    error_.assign(m);
    if (error_.empty()) error_ = "The XML document is not well-formed";
    line_ = line;
    column_ = column;
    if (line > 0) {
      error_ += " (line " + std::to_string(line);
      if (column > 0) error_ += ", column " + std::to_string(column);
      error_ += ")";
    }
  }

  static void OnStartDocument(void* ctx) {
    SaxSession* s = Self(ctx);
    if (s->Silenced()) return;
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
    s->SetError("DOCTYPE is not allowed in XML input", line, 0);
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
      s->SetError(error->message ? error->message : "", error->line, error->int2);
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
  if (bytes.empty()) throw ParseError("Document is empty");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw ParseError("The XML input is too large");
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

// The whole input of `read`, with the failures ParseStream names.
std::string ReadAll(const ReadFunction& read) {
  std::string all;
  std::size_t used = 0;
  for (;;) {
    if (all.size() - used < 65536) all.resize(std::max<std::size_t>(all.size() * 2, 1 << 17));
    const std::size_t wanted = all.size() - used;
    const std::ptrdiff_t n = read(all.data() + used, wanted);
    if (n == 0) break;
    if (n < 0 || static_cast<std::size_t>(n) > wanted) throw ParseError("The XML input could not be read");
    used += static_cast<std::size_t>(n);
    if (used > static_cast<std::size_t>(INT_MAX)) throw ParseError("The XML input is too large");
  }
  all.resize(used);
  return all;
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

ParseResult ParseStream(ContentHandler& handler, const ReadFunction& read, ReaderRoad road) {
  if (road == ReaderRoad::kOwn) {
    const std::string all = detail::ReadAll(read);
    return ParseBytes(handler, all, road);
  }
  detail::InitLibxml();
  detail::SaxSession session(handler);
  session.read_ = &read;
  xmlSAXHandler sax = detail::SaxSession::MakeSaxHandler();
  xmlParserCtxtPtr ctxt =
      xmlCreateIOParserCtxt(&sax, &session, &detail::SaxSession::OnRead, nullptr, &session, XML_CHAR_ENCODING_NONE);
  return session.Run(ctxt, 0);
}

ParseResult ParseBytes(ContentHandler& handler, std::string_view bytes) {
  return ParseBytes(handler, bytes, GetReaderRoad());
}

ParseResult ParseBytes(ContentHandler& handler, std::string_view bytes, ReaderRoad road) {
  if (road == ReaderRoad::kOwn && !detail::SignalsOtherEncoding(bytes)) {
    // Empty when the declaration names another encoding: libxml2 decodes that.
    if (std::optional<ParseResult> r = detail::ParseUtf8InPlace(handler, bytes, false)) return *r;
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
