// The client pipeline of every XML service: request object to header list and body, the post
// through the transport, and the answer to response object, success flag and error record.
// A service supplies only its rules (writer, address, headers, required session values,
// where its acknowledgement and errors are); its client derives from TeBayXmlClient.
//
// Outcomes, for every service:
//   acknowledgement "Success"      true,  entry 0
//   acknowledgement "Warning"      true,  entry 8 (the first error's message and code)
//   any other acknowledgement      false, entry 5 (the first error's, or no detail)
//   no acknowledgement             false, entry 12 with the call name
//   answer not readable            false, entry 4 with the reason; response, answer and capture cleared
//   request not buildable          false, entry 13 with the reason; capture, body, headers cleared
//   (also a request of another service's family; a response of another family is entry 4,
//   refused before anything is sent)
//   transport failure              false, the transport's entry 6 or 7
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <orvo/base/engine/ebay.h>
#include <orvo/base/xml/orvo_xml.h>

namespace orvo {

class TeBayXmlClient;
class TeBayAbstractFunction;

// ---- header lines of the SOA-style services -------------------------------------------------
// What a SOA header line carries after "Name: ": the call name, the service's version text, or
// a session value as it stands (untrimmed; an empty one still sends the line).
enum class TSoaValue : uint8_t { kCallName, kServiceVersion, kAppID, kGlobalID, kToken };

struct TSoaHeaderLine {
  const char* name;
  TSoaValue value;
};

// One SOA service: its version text (a fixed text, also the client class's service version)
// and its four lines in the order sent; Content-Type (and Content-Length for a multipart body)
// follow them.
struct TSoaHeaderRow {
  const char* service;  // the service's name part, as the request writers spell it
  const char* version;
  TSoaHeaderLine lines[4];
};

namespace soa {
inline constexpr TSoaHeaderLine kOperationName{"X-EBAY-SOA-OPERATION-NAME", TSoaValue::kCallName};
inline constexpr TSoaHeaderLine kServiceVersion{"X-EBAY-SOA-SERVICE-VERSION", TSoaValue::kServiceVersion};
inline constexpr TSoaHeaderLine kGlobalID{"X-EBAY-SOA-GLOBAL-ID", TSoaValue::kGlobalID};
inline constexpr TSoaHeaderLine kSecurityToken{"X-EBAY-SOA-SECURITY-TOKEN", TSoaValue::kToken};
inline constexpr TSoaHeaderLine kSecurityAppName{"X-EBAY-SOA-SECURITY-APPNAME", TSoaValue::kAppID};
inline constexpr TSoaHeaderLine kConsumerID{"EBAY-SOA-CONSUMER-ID", TSoaValue::kAppID};
}  // namespace soa

// The SOA services, one row each. A new service adds its row here and names it in its rules
// (`.soaHeaders = SoaHeaderRow("<service>")`).
inline constexpr TSoaHeaderRow kSoaHeaderTable[] = {
    {"Finding", "1.13.0", {soa::kOperationName, soa::kSecurityAppName, soa::kServiceVersion, soa::kGlobalID}},
    {"BestMatch", "1.7.0", {soa::kOperationName, soa::kServiceVersion, soa::kGlobalID, soa::kSecurityToken}},
    {"Merchandising", "1.5.0", {soa::kOperationName, soa::kServiceVersion, soa::kGlobalID, soa::kConsumerID}},
    {"ReturnMgt", "1.1.0", {soa::kOperationName, soa::kServiceVersion, soa::kGlobalID, soa::kSecurityToken}},
    {"RCM", "1.3.0", {soa::kOperationName, soa::kServiceVersion, soa::kGlobalID, soa::kSecurityToken}},
    {"BusinessPoliciesMgt", "1.0.0",
     {soa::kOperationName, soa::kServiceVersion, soa::kGlobalID, soa::kSecurityToken}},
    {"RelatedItemsMgt", "1.0.0", {soa::kOperationName, soa::kServiceVersion, soa::kGlobalID, soa::kSecurityToken}},
    {"FileTransfer", "1.1.0", {soa::kOperationName, soa::kServiceVersion, soa::kGlobalID, soa::kSecurityToken}},
    {"BulkData", "1.5.0", {soa::kOperationName, soa::kServiceVersion, soa::kGlobalID, soa::kSecurityToken}},
    {"Product", "1.4.0", {soa::kOperationName, soa::kSecurityAppName, soa::kServiceVersion, soa::kGlobalID}},
    {"ProductMeta", "1.3.0", {soa::kOperationName, soa::kSecurityAppName, soa::kServiceVersion, soa::kGlobalID}},
    {"Feedback", "1.2.2", {soa::kOperationName, soa::kServiceVersion, soa::kGlobalID, soa::kSecurityToken}},
};

// The row of a service, found at compile time: a name without a row does not compile.
consteval const TSoaHeaderRow* SoaHeaderRow(std::string_view service) {
  for (const TSoaHeaderRow& row : kSoaHeaderTable)
    if (service == row.service) return &row;
  throw "no SOA header row for this service";
}

// Adds the row's lines to `headers`, in order.
void AddSoaHeaderLines(const TSoaHeaderRow& row, const TeBaySession& session, std::string_view callName,
                       TStringList& headers);

using TRequestWriter = void (IORVOXml::*)(TeBaySession*, TXWSDLClass*, std::string_view, TStream&, TStream*,
                                          const std::atomic<bool>*);
using TSessionText = std::string (TeBaySession::*)() const;

// A session value a service requires, under its property name.
struct TeBayRequiredSessionValue {
  const char* name;
  TSessionText get;
};

// Where an answer holds its acknowledgement and its first error: the acknowledgement property of
// the response, the error list (reached through an optional holder property), then the first
// error's code and detail properties.
struct TeBayAnswerFields {
  const char* ackProperty;
  const char* errorHolderProperty;  // null when the list sits on the response itself
  const char* errorListProperty;
  const char* errorCodeProperty;
  // The code is a 64-bit integer (an optional sign and decimal digits), written in decimal
  // ("0012" gives "12"); a code that is none leaves the first error unreadable (no detail).
  bool errorCodeIsNumber;
  const char* errorDetailProperty;
};

// The answers of the XML API services (Trading, Shopping, Merchant Data): "Ack", and "Errors" on
// the response with "ErrorCode" and "ShortMessage".
inline constexpr TeBayAnswerFields kXmlApiAnswerFields{.ackProperty = "Ack",
                                                       .errorHolderProperty = nullptr,
                                                       .errorListProperty = "Errors",
                                                       .errorCodeProperty = "ErrorCode",
                                                       .errorCodeIsNumber = false,
                                                       .errorDetailProperty = "ShortMessage"};
// The answers of the SOA services: "ack", and "errorMessage" holding "error" with a numeric
// "errorId" and "message".
inline constexpr TeBayAnswerFields kSoaAnswerFields{.ackProperty = "ack",
                                                    .errorHolderProperty = "errorMessage",
                                                    .errorListProperty = "error",
                                                    .errorCodeProperty = "errorId",
                                                    .errorCodeIsNumber = true,
                                                    .errorDetailProperty = "message"};

struct TeBayXmlServiceRules {
  TRequestWriter writer;
  // The call name is the request class name between the first "_" and the first "Request";
  // SOA-style services lower-case its first letter.
  bool lowerCaseCallName;
  TSessionText address;
  // Session values that must not be empty, tested in this order (blanks count as set).
  const TeBayRequiredSessionValue* required;
  int requiredCount;
  // Adds the service's header lines (all but Content-Type) in order. SOA services leave it
  // null and name their row of kSoaHeaderTable in `soaHeaders` instead.
  void (*addHeaders)(const TeBayXmlClient& client, const TeBaySession& session, std::string_view callName,
                     TStringList& headers) = nullptr;
  TeBayAnswerFields answer;
  // The base classes of the service's requests and responses (the typed accessors' types).
  const ClassInfo* requestBase;
  const ClassInfo* responseBase;
  const TSoaHeaderRow* soaHeaders = nullptr;
  // The answer's document is converted from JSON: a value object's child element "Value" gives
  // the object its text (see TORVOXml::SetValueElementIsValue).
  bool valueElementIsValue = false;
  // The service sends the session's OAuth token: the session renews it before a call when it
  // is due, and once after a call it was sent with was answered 401 (the call is then made
  // again with the new token).
  bool sendsOAuth = false;
};

class TeBayXmlClient : public TeBay {
  ORVO_DECLARE_CLASS(TeBayXmlClient)

 public:
  TeBayXmlClient(TComponent* owner, const TeBayXmlServiceRules& rules);
  ~TeBayXmlClient() override { BeforeDestruction(); }

  bool IsSessionValid() override;
  // "<name> is empty" for the first required value that is empty; "no session" without one.
  std::string SessionInvalidDetail() override;

  // "AddItem" from TeBayT_AddItemRequest and TeBayT_AddItemRequestType; "" without "Request".
  static std::string CallNameOf(std::string_view className, bool lowerCaseFirst);
  // The service version of this object's class, trimmed (the version header's value).
  std::string APIVersionTrimmed() const;
  const TeBayXmlServiceRules& Rules() const noexcept { return rules_; }

 protected:
  bool MakeDaCall() override;
  // Posts the transport's request to `url` with the HTTP settings; false when it failed or the
  // call was aborted.
  bool PostTo(const std::string& url);
  // The request step: header list and body for the transport, the request XML in `capture`.
  // A request that is not of the service's family is refused (entry 13).
  bool RequestToHTTP(TXWSDLClass* request, TMemoryStream& capture, TStringList& headers, TMemoryStream& body);
  // The response step: the answer into `response`, its document (the raw answer, unless the
  // service splits it) appended to `capture`.
  bool HTTPToResponse(TMemoryStream& answer, TMemoryStream& capture, TXWSDLClass* response);
  // For a service with a road of its own: false with entry 4 when the stored response is not of
  // the service's family (checked before anything is sent), and a raise when the request is not
  // (entry 13 in a request step).
  bool CheckResponseFamily();
  void RefuseForeignRequest(const TXWSDLClass& request) const;

  // The request step's last part, after the header lines of the service: writes the request
  // document into `capture` and the body with its Content-Type line (and, for a multipart body,
  // its Content-Length line). The default writes the document with the service's writer and
  // sends it as it is, or as multipart/form-data when the request holds binary content. False
  // when it recorded a failure of its own; an exception becomes entry 13.
  virtual bool WriteRequestBody(TXWSDLClass* request, std::string_view callName, TMemoryStream& capture,
                                TStringList& headers, TMemoryStream& body);
  // Where the response step finds the document in an answer.
  struct TAnswerDocument {
    TStream* document = nullptr;  // parsed from its position
    int64_t attachment = -1;      // where content attached to the document starts; -1 for none
  };
  // Puts the answer's document into `capture` and says what to parse. The default: the whole
  // answer is the document, appended to `capture`. An exception becomes entry 4.
  virtual TAnswerDocument SplitAnswer(TMemoryStream& answer, TMemoryStream& capture, TXWSDLClass* response);
  // Runs when the acknowledgement is a success or a warning, before the step returns true. An
  // exception becomes entry 4: the call fails, the response and both streams are cleared.
  virtual void AnswerAccepted(TMemoryStream& answer, const TAnswerDocument& parts, TXWSDLClass* response);

  // Typed access to the request and response (refused while busy; another class raises
  // EInvalidCast). Setting references the object; the previous one is not freed.
  TXWSDLClass* getRequestChecked() const;
  TXWSDLClass* getResponseChecked() const;
  void setRequestChecked(TXWSDLClass* obj);
  void setResponseChecked(TXWSDLClass* obj);
  // Makes the request and response be of (or descend from) the given classes, creating new
  // ones owned by the component where they are not; objects the component created are freed,
  // others let go.
  void RequestResponseClassCheck(const ClassInfo& requestClass, const ClassInfo& responseClass);

 private:
  friend class TeBayAbstractFunction;
  // The walks over the pages of a call (ebay_pages.h) run the call's steps page by page.
  friend class TeBayPageCursor;
  friend class TeBayPageWalk;
  friend class TeBayItemWalk;
  const TeBayXmlServiceRules& rules_;
};

// The multipart body of a request with binary content: parts "XML" and "DATA", the
// Content-Type header with the boundary and, after the body, its Content-Length.
void WriteMultipartRequest(TMemoryStream& body, TStringList& headers, std::string_view boundary,
                           const TMemoryStream& xml, const TMemoryStream& attachment);
// A schema property of `obj` looked up by name (ignoring case), as its accessor answers it (so
// through a const object nothing is built); null when there is none.
TXWSDLClass* SchemaPropByName(TXWSDLClass* obj, std::string_view name);
const TXWSDLClass* SchemaPropByName(const TXWSDLClass* obj, std::string_view name);

// The one view object a component owns: every call view hands out the component's request
// and response after making them the call's classes.
class TeBayAbstractFunction : public TComponent {
  ORVO_DECLARE_CLASS(TeBayAbstractFunction)

 public:
  explicit TeBayAbstractFunction(TeBayXmlClient* owner) : TComponent(owner), client_(owner) {}
  TXWSDLClass* getRequestAs(const ClassInfo& requestClass, const ClassInfo& responseClass);
  TXWSDLClass* getResponseAs(const ClassInfo& requestClass, const ClassInfo& responseClass);
  TeBayXmlClient* Client() const noexcept { return client_; }

 private:
  TeBayXmlClient* client_;
};

// The typed view of one call: a light handle on the component's view object.
template <class Req, class Resp>
class TeBayCallView {
 public:
  explicit TeBayCallView(TeBayAbstractFunction* f) : f_(f) {}
  // The component's request, once the request and the response are a `Req` and a `Resp`
  // (objects already of those classes or of descendants are kept; others are replaced by new
  // ones the component owns).
  Req* Request() const { return static_cast<Req*>(f_->getRequestAs(Req::kClassInfo, Resp::kClassInfo)); }
  // The component's response, made the call's classes as Request() does.
  Resp* Response() const { return static_cast<Resp*>(f_->getResponseAs(Req::kClassInfo, Resp::kClassInfo)); }
  // The response for reading: through a const object nothing is built, and an element the answer
  // did not hold reads as its class's absent stand-in (null, lists empty).
  const Resp* ConstResponse() const { return Response(); }
  // The component's one view object, which every view of the component shares.
  TeBayAbstractFunction* Function() const noexcept { return f_; }

 private:
  TeBayAbstractFunction* f_;
};

// The typed face of a service client `Self`: the request and response as the service's bases
// `Req` and `Resp` (refused while busy; an object of another family raises EInvalidCast;
// setting references the object and frees nothing), and the events with `Self` as sender.
template <class Self, class Req, class Resp>
class TeBayTypedXmlClient : public TeBayXmlClient {
 public:
  using Event = std::function<void(Self* sender)>;

  Req* Request() const { return static_cast<Req*>(getRequestChecked()); }
  void SetRequest(Req* request) { setRequestChecked(request); }
  Resp* Response() const { return static_cast<Resp*>(getResponseChecked()); }
  // The response for reading, as the call views' ConstResponse.
  const Resp* ConstResponse() const { return Response(); }
  void SetResponse(Resp* response) { setResponseChecked(response); }
  Event OnSuccess() const {
    RaiseBusy();
    return onSuccess_;
  }
  void SetOnSuccess(Event handler) { SetHandler(onSuccess_, FOnSuccess, std::move(handler)); }
  Event OnError() const {
    RaiseBusy();
    return onError_;
  }
  void SetOnError(Event handler) { SetHandler(onError_, FOnError, std::move(handler)); }

 protected:
  TeBayTypedXmlClient(TComponent* owner, const TeBayXmlServiceRules& rules) : TeBayXmlClient(owner, rules) {}

 private:
  void SetHandler(Event& typed, TeBay_Event& stored, Event handler) {
    RaiseBusy();
    typed = handler;
    stored = handler ? TeBay_Event([h = std::move(handler)](TeBay* s) { h(static_cast<Self*>(s)); }) : TeBay_Event();
  }
  Event onSuccess_, onError_;
};

// A component: the client `Client` with the one view object that its call views share (owned,
// freed first on destruction), and the events re-published with the component `Self` as sender.
template <class Self, class Client>
class TeBayXmlComponent : public Client {
 public:
  using Event = std::function<void(Self* sender)>;

  ~TeBayXmlComponent() override {
    this->BeforeDestruction();
    delete FeBayFunction;
    FeBayFunction = nullptr;
  }
  void SetOnSuccess(Event handler) { Client::SetOnSuccess(Forward(std::move(handler))); }
  void SetOnError(Event handler) { Client::SetOnError(Forward(std::move(handler))); }

 protected:
  explicit TeBayXmlComponent(TComponent* owner) : Client(owner), FeBayFunction(new TeBayAbstractFunction(this)) {}

  TeBayAbstractFunction* FeBayFunction;  // owned

 private:
  static typename Client::Event Forward(Event handler) {
    if (!handler) return {};
    return [h = std::move(handler)](auto* s) { h(static_cast<Self*>(s)); };
  }
};

}  // namespace orvo
