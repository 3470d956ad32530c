/*
 * Runs a Client Alerts call as an HTTP GET with a JSON answer, replacing the XML request step of
 * the shared client. MakeDaCall builds the address, sends it, then passes the answer to the shared
 * reader, which gets its document from the SplitAnswer override. The steps share FErr for errors
 * and FAbort for stopping, and FAbort is tested again between them.
 */
#include <orvo/apis/clientalerts/clientalerts_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/base/json/orvo_json.h>
#include <orvo/base/pnv/orvo_pnv.h>
#include <orvo/platform/http/url.h>

namespace orvo {

namespace {
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"ClientAlertUrl", &TeBaySession::getClientAlertUrl}};

// The service address becomes the start of a request line: it may hold no control character
// and no blank.
bool IsUsableAddress(std::string_view url) {
  // The cast matters where char is signed: byte 0xE9 would read as -23 and be refused as a control
  // character, while as unsigned it is 233 and passes. An empty address also passes, as this tests
  // characters only.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}
}  // namespace

// The writer is null because AbstractRequestTypeToHTTPRequest puts the request into the query
// instead. The answer fields are spelled out here since this service does not use
// kSoaAnswerFields.
constinit const TeBayXmlServiceRules TCustomeBayClientAlert::kRules{
    .writer = nullptr,
    .lowerCaseCallName = false,
    .address = &TeBaySession::getClientAlertUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = {.ackProperty = "Ack",
                .errorHolderProperty = nullptr,
                .errorListProperty = "Errors",
                .errorCodeProperty = "ErrorCode",
                .errorCodeIsNumber = false,
                .errorDetailProperty = "LongMessage"},
    .requestBase = &TeBayCA_AbstractRequestType::kClassInfo,
    .responseBase = &TeBayCA_AbstractResponseType::kClassInfo,
    .valueElementIsValue = true,
};

constinit const ClassInfo TCustomeBayClientAlert::kClassInfo{.name = "TCustomeBayClientAlert",
                                                             .parent = &TeBayXmlClient::kClassInfo,
                                                             .create = nullptr,
                                                             .flags = kClassComponent,
                                                             .apiVersion = kClientAlertsVersion};

TCustomeBayClientAlert::TCustomeBayClientAlert(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayCA_GetUserAlertsResponseType::kClassInfo, &ClientAlertUnits_Initialize,
                       &ClientAlertUnits_Finalize);
}

// The response family is checked before anything is sent, so a mismatch costs no request. Each
// later step runs only if the one before succeeded and no abort came in meanwhile.
bool TCustomeBayClientAlert::MakeDaCall() {
  if (FAbort.load()) return false;
  if (!CheckResponseFamily()) return false;
  TeBayHTTPLayer& layer = *FHTTPLayer;
  std::string url;
  if (!AbstractRequestTypeToHTTPRequest(RequestObject(), *FXMLRequestStream, layer.getRequestHeaderList(),
                                        layer.getRequestStream(), url) ||
      FAbort.load())
    return false;
  TeBayHTTP* http = HTTP();
  // The layer receives the abort flag itself, so it can be looked at during the call; the test
  // afterwards keeps an aborted call's answer from being read.
  if (!layer.Call(url, "GET", http->GetCompression(), http->GetTimeOut(), http->GetRetries(), FErr, &FAbort) ||
      FAbort.load())
    return false;
  return HTTPResponseToAbstractResponseType(layer.getResponseStream(), *FXMLResponseStream, ResponseObject());
}

bool TCustomeBayClientAlert::AbstractRequestTypeToHTTPRequest(TXWSDLClass* request, TMemoryStream& capture,
                                                              TStringList& headers, TMemoryStream& body,
                                                              std::string& url) {
  if (FAbort.load()) return false;
  try {
    capture.Clear();
    body.Clear();
    headers.Clear();
    // This check comes before the call name is taken from the class name, so FRequestType is not
    // changed by a request that is refused.
    RefuseForeignRequest(*request);
    std::string callName = CallNameOf(request->ClassName(), false);
    FRequestType = callName;
    TeBaySession* session = Session();
    std::string address = session->getClientAlertUrl();
    if (!IsUsableAddress(address)) throw Exception("The ClientAlertUrl holds a control character or a blank");
    // The question mark is always added, so the session's address must not carry a query of its
    // own. A GetUserAlerts call gives address?callname=GetUserAlerts&, then the pairs, then appid,
    // version=963 and siteid. The AppID is percent-encoded, so a value such as a&b goes out as
    // a%26b and cannot split into two parameters.
    url = address + "?callname=" + callName + "&" + XWSDLObjectToPNV(*request, "&", &FAbort) +
          "&appid=" + http::PercentEncode(session->getAppID()) + "&version=" + kClientAlertsVersion +
          "&siteid=" + std::to_string(session->getSiteID());
    return true;
  } catch (const std::exception& e) {
    // Exceptions end here as entry 13 and a false result. Clearing url as well leaves the caller
    // no address from an earlier use.
    setORVOError(FErr, 13, e.what());
    capture.Clear();
    body.Clear();
    headers.Clear();
    url.clear();
    return false;
  }
}

bool TCustomeBayClientAlert::HTTPResponseToAbstractResponseType(TMemoryStream& answer, TMemoryStream& capture,
                                                                TXWSDLClass* response) {
  return HTTPToResponse(answer, capture, response);
}

TeBayXmlClient::TAnswerDocument TCustomeBayClientAlert::SplitAnswer(TMemoryStream& answer, TMemoryStream& capture,
                                                                    TXWSDLClass* response) {
  // The document goes straight into the capture, which the reader then reads.
  JsonStreamToUTF8XMLStream(answer, JsonRootNameOf(response->ClassName()), capture, &FAbort);
  answer.SetPosition(0);
  // A conversion stopped midway may leave part of a document, so the capture is emptied. The -1
  // returned below means that the answer has no attachment.
  if (FAbort.load()) capture.Clear();
  return {&capture, -1};
}

void ClientAlertUnits_Initialize() { eBayClientAlertAPI_Initialize(); }
void ClientAlertUnits_Finalize() { eBayClientAlertAPI_Finalize(); }

}  // namespace orvo
