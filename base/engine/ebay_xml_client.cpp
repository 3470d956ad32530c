/*
 * Carries out one service call: the request object becomes an XML POST, and the answer is read
 * back into the response object. What differs between services (base classes, header lines,
 * writer, address, names of the answer's properties) comes from rules_. MakeDaCall leads the way
 * through RequestToHTTP, PostTo and HTTPToResponse, which share the error record FErr, the flag
 * FAbort and the streams of the HTTP layer. Before that, a call view gets its objects through
 * RequestResponseClassCheck, which fits the component's request and response to the view's classes
 * and raises while the component is busy.
 */
#include <orvo/base/engine/ebay_xml_client.h>

#include <orvo/platform/http/header_line.h>
#include <orvo/platform/rtl/convert.h>

namespace orvo {

constinit const ClassInfo TeBayXmlClient::kClassInfo{
    .name = "TeBayXmlClient", .parent = &TeBay::kClassInfo, .create = nullptr, .flags = kClassComponent | kClassAbstract};
constinit const ClassInfo TeBayAbstractFunction::kClassInfo{
    .name = "TeBayAbstractFunction", .parent = &TComponent::kClassInfo, .create = nullptr, .flags = kClassComponent};

TeBayXmlClient::TeBayXmlClient(TComponent* owner, const TeBayXmlServiceRules& rules) : TeBay(owner), rules_(rules) {}

// Cuts the call name out of a class name: what stands between the first underscore and the first
// "Request" after it. "TeBayT_GetSellerListRequest" gives "GetSellerList", or "getSellerList" with
// lowerCaseFirst. Without an underscore the search covers the whole name; without "Request" the
// result is empty.
std::string TeBayXmlClient::CallNameOf(std::string_view className, bool lowerCaseFirst) {
  size_t us = className.find('_');
  std::string_view rest = us == std::string_view::npos ? className : className.substr(us + 1);
  size_t req = rest.find("Request");
  if (req == std::string_view::npos) return {};
  std::string name(rest.substr(0, req));
  if (lowerCaseFirst && !name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] + 32);
  return name;
}

std::string TeBayXmlClient::APIVersionTrimmed() const { return Trim(GetAPIVersion(ClassType())); }

bool TeBayXmlClient::IsSessionValid() { return SessionInvalidDetail().empty(); }

// An empty result means the session is valid, which is how IsSessionValid reads it. The required
// properties are tried in the order of the rules, and the first empty one is the one named.
std::string TeBayXmlClient::SessionInvalidDetail() {
  TeBaySession* s = Session();
  if (!s) return "no session";
  for (int i = 0; i < rules_.requiredCount; ++i)
    if ((s->*rules_.required[i].get)().empty()) return std::string(rules_.required[i].name) + " is empty";
  return {};
}

// False also when the post itself went through but an abort came in meanwhile, so such an answer
// is not read.
bool TeBayXmlClient::PostTo(const std::string& url) {
  TeBayHTTP* http = HTTP();
  return FHTTPLayer->Call(url, "POST", http->GetCompression(), http->GetTimeOut(), http->GetRetries(), FErr,
                          &FAbort) &&
         !FAbort.load();
}

namespace {

// The text of a stored object that is not of the service's family.
std::string ForeignObjectText(const TXWSDLClass& obj, const ClassInfo& base) {
  return std::string(obj.ClassName()) + " is not " + base.name;
}

// The session key whose value a refused header line carries (the value itself is never shown:
// it may be a secret); empty when none does.
std::string SessionKeyIn(const TeBaySession& session, std::string_view line) {
// The value is tested as the content of a made-up header "X", so a property is named only if its
// own value is refused and also stands in the line. A valid value that happens to be in the line
// is passed over.
#define ORVO_KEY_IN_LINE(P)                                                                                     \
  if (std::string v = session.get##P(); !v.empty() && !http::CheckHeader("X", v).empty() &&                    \
                                        line.find(v) != std::string_view::npos)                                \
    return #P;
  ORVO_SESSION_TEXT_PROPERTIES(ORVO_KEY_IN_LINE)
#undef ORVO_KEY_IN_LINE
  return {};
}

}  // namespace

bool TeBayXmlClient::CheckResponseFamily() {
  TXWSDLClass* response = ResponseObject();
  if (response->InheritsFrom(*rules_.responseBase)) return true;
  setORVOError(FErr, 4, ForeignObjectText(*response, *rules_.responseBase));
  return false;
}

// Throws instead of writing the error record: RequestToHTTP calls it inside its try block, which
// turns the exception into entry 13.
void TeBayXmlClient::RefuseForeignRequest(const TXWSDLClass& request) const {
  if (!request.InheritsFrom(*rules_.requestBase)) throw Exception(ForeignObjectText(request, *rules_.requestBase));
}

// Posts at most twice. A first answer of 401 leads to one token renewal and a second post; a
// second 401 ends the call, because renewed is then set. The session, the request and the response
// must exist, as they are used without a null test.
bool TeBayXmlClient::MakeDaCall() {
  // An object stored around the typed setters may be of another family; such a response is
  // refused before anything is sent (the request step refuses such a request).
  if (!CheckResponseFamily()) return false;
  TeBayHTTPLayer& layer = *FHTTPLayer;
  TeBaySession& session = *Session();
  const uint16_t timeOut = HTTP()->GetTimeOut();
  // A token that is due is renewed before the request is built, so the first post already goes out
  // with the new one.
  if (rules_.sendsOAuth && !session.RenewOAuthIfDue(FErr, timeOut, &FAbort)) return false;
  bool renewed = false;
  std::vector<std::string> refusedAttempts;  // the attempts of the post whose token was refused
  for (;;) {
    // Kept from before the post, because the renewal below is told which token was refused. It
    // stays empty for a service without OAuth, and that also rules out the retry.
    const std::string token = rules_.sendsOAuth ? session.getOAuth() : std::string();
    // Built again on every pass, so that session values changed by a renewal reach the header
    // lines.
    if (!RequestToHTTP(RequestObject(), *FXMLRequestStream, layer.getRequestHeaderList(), layer.getRequestStream()) ||
        FAbort.load())
      return false;
    const bool posted = PostTo((session.*rules_.address)());
    // Done before the result is looked at, so success and failure both show the full course: the
    // attempts of the refused post, the renewal line, then the attempts of the second post. On the
    // first pass there is nothing to insert.
    FErr.EAttempts.insert(FErr.EAttempts.begin(), refusedAttempts.begin(), refusedAttempts.end());
    if (posted) break;
    // A token refused with 401 is renewed once, and the call made again with the new one.
    if (renewed || token.empty() || layer.LastStatus() != 401 || FAbort.load() || !session.CanRenewOAuth())
      return false;
    refusedAttempts = FErr.EAttempts;
    if (!session.RenewRefusedOAuth(token, FErr, timeOut, &FAbort)) return false;
    refusedAttempts.push_back("the OAuth token was renewed after the answer 401");
    renewed = true;
  }
  return HTTPToResponse(layer.getResponseStream(), *FXMLResponseStream, ResponseObject());
}

// Adds one line per entry of the row, in the row's order. An empty session value still gives its
// line, with nothing after the colon and space.
void AddSoaHeaderLines(const TSoaHeaderRow& row, const TeBaySession& session, std::string_view callName,
                       TStringList& headers) {
  for (const TSoaHeaderLine& line : row.lines) {
    std::string value;
    switch (line.value) {
      case TSoaValue::kCallName:
        value = callName;
        break;
      case TSoaValue::kServiceVersion:
        value = row.version;
        break;
      case TSoaValue::kAppID:
        value = session.getAppID();
        break;
      case TSoaValue::kGlobalID:
        value = session.getGlobalID();
        break;
      case TSoaValue::kToken:
        value = session.getToken();
        break;
    }
    headers.Add(std::string(line.name) + ": " + value);
  }
}

void WriteMultipartRequest(TMemoryStream& body, TStringList& headers, std::string_view boundary,
                           const TMemoryStream& xml, const TMemoryStream& attachment) {
  // The fixed texts below come to 287 bytes and the boundary is written three times, so a reserve
  // of 400 bytes and four boundaries covers them. The boundary must not occur in the XML or the
  // attachment, or the receiver would split the parts in the wrong place.
  std::string b(boundary);
  headers.Add("Content-Type: multipart/form-data; boundary=" + b);
  // Room for the whole body at once: a large content is copied once, never moved again.
  body.Reserve(body.Size() + 400 + 4 * static_cast<int64_t>(b.size()) + xml.Size() + attachment.Size());
  body.WriteText("--" + b + "\r\n");
  body.WriteText("Content-Disposition: form-data; name=\"XML\"\r\n");
  body.WriteText("Content-Type: text/plain; charset=US-ASCII\r\n");
  body.WriteText("Content-Transfer-Encoding: 8bit\r\n");
  body.WriteText("\r\n");
  body.WriteText(xml.View());
  body.WriteText("\r\n\r\n--" + b + "\r\n");
  body.WriteText("Content-Disposition: form-data; name=\"DATA\"\r\n");
  body.WriteText("Content-Type: application/octet-stream; charset=ISO-8859-1\r\n");
  body.WriteText("Content-Transfer-Encoding: binary\r\n");
  body.WriteText("\r\n");
  body.WriteText(attachment.View());
  // The two hyphens after the boundary mark the end of the whole body; the earlier boundaries,
  // without them, each open a part.
  body.WriteText("\r\n\r\n--" + b + "--\r\n");
  // Taken after the last write, when the size is final. It counts the whole stream, so the body
  // has to be empty on entry, as RequestToHTTP leaves it.
  headers.Add("Content-Length: " + std::to_string(body.Size()));
}

// Once past the first abort test, a false result leaves the capture, the body and the header list
// empty, so no half-built request remains. Exceptions from the steps end here as entry 13.
bool TeBayXmlClient::RequestToHTTP(TXWSDLClass* request, TMemoryStream& capture, TStringList& headers,
                                   TMemoryStream& body) {
  if (FAbort.load()) return false;
  auto clear = [&] {
    capture.Clear();
    body.Clear();
    headers.Clear();
  };
  try {
    clear();
    RefuseForeignRequest(*request);
    std::string callName = CallNameOf(request->ClassName(), rules_.lowerCaseCallName);
    // Remembered for the answer as well: HTTPToResponse gives it as the detail of entry 12 when
    // the answer has no acknowledgement.
    FRequestType = callName;
    TeBaySession* session = Session();
    if (rules_.soaHeaders)
      AddSoaHeaderLines(*rules_.soaHeaders, *session, callName, headers);
    else
      rules_.addHeaders(*this, *session, callName, headers);
    // Values taken from the session must not split or add header lines.
    for (int i = 0; i < headers.Count(); ++i) {
      std::string why = http::CheckHeaderLine(headers.Strings(i));
      if (why.empty()) continue;
      std::string key = SessionKeyIn(*session, headers.Strings(i));
      throw Exception("Header line refused: " + why + (key.empty() ? "" : " (the session's " + key + ")"));
    }
    if (WriteRequestBody(request, callName, capture, headers, body)) return true;
    clear();
    return false;
  } catch (const std::exception& e) {
    setORVOError(FErr, 13, e.what());
    clear();
    return false;
  }
}

// The size of the attachment after writing decides the form of the body: none gives the bare XML,
// any content gives two multipart parts. The capture holds just the XML in both cases.
bool TeBayXmlClient::WriteRequestBody(TXWSDLClass* request, std::string_view callName, TMemoryStream& capture,
                                     TStringList& headers, TMemoryStream& body) {
  TORVOXml engine;
  TMemoryStream attachment;
  (engine.*rules_.writer)(Session(), request, callName, capture, &attachment, &FAbort);
  if (attachment.Size() == 0) {
    headers.Add("Content-Type: text/xml");
    capture.SetPosition(0);
    body.CopyFrom(capture, 0);
    return true;
  }
  WriteMultipartRequest(body, headers, getUniqueID(), capture, attachment);
  return true;
}

namespace {

// A failure's text as the detail of an error entry: trimmed, and cut (at a character boundary)
// where a long value quoted in it would swell the record.
std::string FailureDetail(std::string_view text) {
  constexpr size_t kMax = 300;
  std::string_view t = TrimView(text);
  if (t.size() <= kMax) return std::string(t);
  // Steps back over UTF-8 continuation bytes (10xxxxxx). If a two-byte character fills bytes 299
  // and 300, the cut moves from 300 to 299 and drops the character whole. With the dots the result
  // has at most 303 bytes.
  size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
  return std::string(t.substr(0, cut)) + "...";
}

}  // namespace

namespace {

// Gives null for a null object, an unknown name or a property that is no TXWSDLClass, so lookups
// can be chained and tested once at the end.
template <class Obj>
Obj* PropByName(Obj* obj, std::string_view name) {
  if (!obj) return nullptr;
  RTTIEntry e(obj, obj->getRTTIID());
  bool found = false;
  int i = TORVORTTICache::ByName(e.get(), name, &found);
  return found ? DynCast<TXWSDLClass>(TORVORTTICache::AsObject(e.get(), i, obj)) : nullptr;
}

}  // namespace

TXWSDLClass* SchemaPropByName(TXWSDLClass* obj, std::string_view name) { return PropByName(obj, name); }

const TXWSDLClass* SchemaPropByName(const TXWSDLClass* obj, std::string_view name) { return PropByName(obj, name); }

// Returns whether the service accepted the call. A refused call keeps its filled response, so the
// caller can read the errors in it; an exception empties the response and both streams. An abort
// returns false without an entry of its own.
bool TeBayXmlClient::HTTPToResponse(TMemoryStream& answer, TMemoryStream& capture, TXWSDLClass* response) {
  if (FAbort.load()) return false;
  try {
    // The same response object can serve several calls, and values of an earlier answer must not
    // mix with the new ones.
    response->Clear();
    answer.SetPosition(0);
    TAnswerDocument parts = SplitAnswer(answer, capture, response);
    if (FAbort.load()) return false;
    TORVOXml reader;
    reader.SetValueElementIsValue(rules_.valueElementIsValue);
    reader.XMLStreamToXWSDLObject(response, *parts.document, &FAbort);
    if (FAbort.load()) return false;
    // The answer is only read here: nothing is built in it.
    const TXWSDLClass* answered = response;
    auto* ack = DynCast<TXWSDLType>(SchemaPropByName(answered, rules_.answer.ackProperty));
    if (!ack || ack->IsNull()) {
      setORVOError(FErr, 12, FRequestType);
      return false;
    }
    std::string ackText = ack->GetW3CValue();
    // "Success" writes no entry, "Warning" writes entry 8 and still returns true, and any other
    // text, such as "Failure", writes entry 5 and returns false.
    FSuccess = ackText == "Success" || ackText == "Warning";
    if (ackText != "Success") {
      int entry = FSuccess ? 8 : 5;
      // The first error: its code, then its detail. A failed call never leaves the record at
      // "no error": without a readable first error the entry goes in without detail.
      const TXWSDLClass* holder =
          rules_.answer.errorHolderProperty ? SchemaPropByName(answered, rules_.answer.errorHolderProperty) : answered;
      auto* list = DynCast<TXWSDLArray>(SchemaPropByName(holder, rules_.answer.errorListProperty));
      auto* first = list && list->Count() > 0 ? list->Get(0) : nullptr;
      auto* code = DynCast<TXWSDLType>(SchemaPropByName(first, rules_.answer.errorCodeProperty));
      auto* detail = DynCast<TXWSDLType>(SchemaPropByName(first, rules_.answer.errorDetailProperty));
      std::string codeText;
      bool readable = code && !code->IsNull() && detail && !detail->IsNull();
      if (readable) {
        codeText = code->GetW3CValue();
        // A numeric code is written in decimal ("0012" gives "12"); one that is no 64-bit
        // integer makes the first error unreadable, never the whole answer.
        int64_t number = 0;
        if (rules_.answer.errorCodeIsNumber) {
          readable = TryStrToInt64(codeText, number);
          codeText = std::to_string(number);
        }
      }
      if (readable)
        setORVOError(FErr, entry, detail->GetW3CValue(), codeText);
      else
        setORVOError(FErr, entry);
    }
    // Runs inside the try block, so an exception from it still turns the accepted answer into a
    // failure with entry 4.
    if (FSuccess) AnswerAccepted(answer, parts, response);
    return FSuccess;
  } catch (const std::exception& e) {
    // May already be true here, when the exception came after the acknowledgement was read.
    FSuccess = false;
    // The record says why the answer could not be read: the parser's message with its line
    // and column, or the value the reader refused.
    const auto* read = dynamic_cast<const EXmlReadError*>(&e);
    setORVOError(FErr, 4, FailureDetail(read ? read->Reason() : std::string(e.what())));
    response->Clear();
    answer.Clear();
    capture.Clear();
    return false;
  }
}

// Takes the whole answer as the document. The copy goes to the end of the capture, after what it
// already holds, and the answer is set back to its start for the reader. The result points to the
// answer stream, which must outlive it.
TeBayXmlClient::TAnswerDocument TeBayXmlClient::SplitAnswer(TMemoryStream& answer, TMemoryStream& capture,
                                                             TXWSDLClass*) {
  capture.SetPosition(capture.Size());
  answer.SaveToStream(capture);
  answer.SetPosition(0);
  return {&answer, -1};
}

void TeBayXmlClient::AnswerAccepted(TMemoryStream&, const TAnswerDocument&, TXWSDLClass*) {}

// A missing object is returned as null; one outside the service's family raises.
TXWSDLClass* TeBayXmlClient::getRequestChecked() const {
  RaiseBusy();
  TXWSDLClass* r = RequestObject();
  if (r && !r->InheritsFrom(*rules_.requestBase)) ThrowInvalidCast(r, *rules_.requestBase);
  return r;
}

TXWSDLClass* TeBayXmlClient::getResponseChecked() const {
  RaiseBusy();
  TXWSDLClass* r = ResponseObject();
  if (r && !r->InheritsFrom(*rules_.responseBase)) ThrowInvalidCast(r, *rules_.responseBase);
  return r;
}

void TeBayXmlClient::setRequestChecked(TXWSDLClass* obj) {
  RaiseBusy();
  SetRequestObject(obj);
}

void TeBayXmlClient::setResponseChecked(TXWSDLClass* obj) {
  RaiseBusy();
  SetResponseObject(obj);
}

// An object that already is of the wanted class, or derived from it, stays with its contents;
// otherwise a new one owned by this component takes its place, and a pointer fetched earlier no
// longer names the component's object. Request and response are replaced independently. An object
// outside the service's family is not replaced, since the getters raise for it first.
void TeBayXmlClient::RequestResponseClassCheck(const ClassInfo& requestClass, const ClassInfo& responseClass) {
  // Both objects are checked through the typed getters first, so a busy component refuses
  // before anything changes.
  TXWSDLClass* req = getRequestChecked();
  TXWSDLClass* resp = getResponseChecked();
  if (!req || !req->InheritsFrom(requestClass)) {
    ReleaseRequestObject();
    setRequestChecked(TXWSDLClass::CreateByClass(requestClass, this));
  }
  if (!resp || !resp->InheritsFrom(responseClass)) {
    ReleaseResponseObject();
    setResponseChecked(TXWSDLClass::CreateByClass(responseClass, this));
  }
}

// Fits both objects even though only one is asked for, so the request and response always belong
// to the same call when a view hands one out.
TXWSDLClass* TeBayAbstractFunction::getRequestAs(const ClassInfo& requestClass, const ClassInfo& responseClass) {
  client_->RequestResponseClassCheck(requestClass, responseClass);
  return client_->getRequestChecked();
}

TXWSDLClass* TeBayAbstractFunction::getResponseAs(const ClassInfo& requestClass, const ClassInfo& responseClass) {
  client_->RequestResponseClassCheck(requestClass, responseClass);
  return client_->getResponseChecked();
}

}  // namespace orvo
