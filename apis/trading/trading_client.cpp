/*
 * Describes the Trading service to the shared XML client through kRules: the request writer, the
 * address, the session values that must be set and the function that adds the header lines.
 * Ordinary calls run through the inherited MakeDaCall with those rules. Picture uploads branch off
 * there and pass through EPSToHTTPRequest, PostTo and HTTPResponseToEPS instead, sharing the
 * component's HTTP layer and error record.
 */
#include <orvo/apis/trading/trading_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/platform/http/settings.h>

namespace orvo {

constinit const ClassInfo TCustomeBayTrading::kClassInfo{.name = "TCustomeBayTrading",
                                                         .parent = &TeBayXmlClient::kClassInfo,
                                                         .create = nullptr,
                                                         .flags = kClassComponent,
                                                         .apiVersion = "1423"};

namespace {

// Each row pairs a value's name with its session getter. kRules takes the row count from
// std::size, so a new row needs no second edit.
constexpr TeBayRequiredSessionValue kRequired[] = {{"DevID", &TeBaySession::getDevID},
                                                   {"AppID", &TeBaySession::getAppID},
                                                   {"CertID", &TeBaySession::getCertID},
                                                   {"TradingUrl", &TeBaySession::getTradingUrl},
                                                   {"EPSURL", &TeBaySession::getEPSURL}};

void TradingHeaders(const TeBayXmlClient& client, const TeBaySession& s, std::string_view callName,
                    TStringList& headers) {
  std::string oauth = s.getOAuth();
  // Each getter locks the session and returns a copy. Reading a value once keeps the joined
  // certificate line and the single lines below in agreement, even if another thread changes the
  // session meanwhile.
  std::string dev = s.getDevID(), app = s.getAppID(), cert = s.getCertID();
  if (!oauth.empty()) headers.Add("X-EBAY-API-IAF-TOKEN: " + oauth);
  headers.Add("X-EBAY-API-COMPATIBILITY-LEVEL: " + client.APIVersionTrimmed());
  headers.Add("X-EBAY-API-CALL-NAME: " + std::string(callName));
  headers.Add("X-EBAY-API-SITEID: " + std::to_string(s.getSiteID()));
  headers.Add("XML-ENGINE-VENDOR: " + http::UserAgent());
  headers.Add("X-EBAY-API-SESSION-CERTIFICATE: " + dev + ";" + app + ";" + cert);
  headers.Add("X-EBAY-API-DEV-NAME: " + dev);
  headers.Add("X-EBAY-API-APP-NAME: " + app);
  headers.Add("X-EBAY-API-CERT-NAME: " + cert);
}

}  // namespace

constinit const TeBayXmlServiceRules TCustomeBayTrading::kRules{
    .writer = &IORVOXml::TradingXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = false,
    .address = &TeBaySession::getTradingUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .addHeaders = &TradingHeaders,
    .answer = kXmlApiAnswerFields,
    .requestBase = &TeBayT_AbstractRequestType::kClassInfo,
    .responseBase = &TeBayT_AbstractResponseType::kClassInfo,
    .sendsOAuth = true,
};

TCustomeBayTrading::TCustomeBayTrading(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayT_EPSResponseType::kClassInfo, &TradingUnits_Initialize, &TradingUnits_Finalize);
}

bool TCustomeBayTrading::MakeDaCall() {
  auto* eps = DynCast<TeBayT_EPSRequestType>(RequestObject());
  if (!eps) return TeBayXmlClient::MakeDaCall();
  FRequestType = "EPS";
  // Returning false without an error is enough here: InternalSyncCall records error 1 at its end
  // when FAbort is set.
  if (FAbort.load()) return false;
  setORVOError(FErr, 0);
  // The layer exists because InternalSyncCall runs CheckHTTPLayer first; it also empties both
  // streams.
  TeBayHTTPLayer& layer = *FHTTPLayer;
  if (!EPSToHTTPRequest(eps, layer.getRequestHeaderList(), layer.getRequestStream()) || FAbort.load()) return false;
  if (!PostTo(Session()->getEPSURL())) return false;
  auto* response = DynCast<TeBayT_EPSResponseType>(ResponseObject());
  if (!response) {
    setORVOError(FErr, 10, "the response is no picture-service response");
    return false;
  }
  if (!HTTPResponseToEPS(response, layer.getResponseStream())) return false;
  // Reached only after building, posting and parsing have all succeeded.
  FSuccess = true;
  return true;
}

// ---- units ----------------------------------------------------------------------------------

void TradingUnits_Initialize() {
  eBayTradingAPI_Initialize();
  ORVOAPI_Initialize();
}

void TradingUnits_Finalize() {
  // Reverse of the start order, so the unit started last ends first.
  ORVOAPI_Finalize();
  eBayTradingAPI_Finalize();
}

}  // namespace orvo
