/*
 * Prepares the Shopping client, which builds its own HTTP headers in a callback instead of taking
 * an SOA header row. The rules point to that callback, which combines the session's credentials
 * and site with the client's version and the call name. The constructor passes the rules on and
 * arranges the schema unit's start.
 */
#include <orvo/apis/shopping/shopping_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/platform/http/settings.h>

namespace orvo {

// With no header row to read from, the version is a literal; a client that keeps it sends
// "X-EBAY-API-VERSION: 1293".
constinit const ClassInfo TCustomeBayShopping::kClassInfo{.name = "TCustomeBayShopping",
                                                          .parent = &TeBayXmlClient::kClassInfo,
                                                          .create = nullptr,
                                                          .flags = kClassComponent,
                                                          .apiVersion = "1293"};

namespace {

// AppID is listed unconditionally, also for sessions whose OAuth token replaces it in the headers.
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"ShoppingUrl", &TeBaySession::getShoppingUrl}};

// The OAuth token stands in for the application key when there is one (a value of blanks
// counts as one); the version is the client class's, trimmed.
void ShoppingHeaders(const TeBayXmlClient& client, const TeBaySession& s, std::string_view callName,
                     TStringList& headers) {
  // Exactly one credential header is added: a token "abc" gives "X-EBAY-API-IAF-TOKEN: abc" and no
  // APP-ID line.
  std::string oauth = s.getOAuth();
  if (!oauth.empty())
    headers.Add("X-EBAY-API-IAF-TOKEN: " + oauth);
  else
    headers.Add("X-EBAY-API-APP-ID: " + s.getAppID());
  headers.Add("X-EBAY-API-VERSION: " + client.APIVersionTrimmed());
  // The view is turned into a std::string first so that it can be joined to the literal.
  headers.Add("X-EBAY-API-CALL-NAME: " + std::string(callName));
  headers.Add("X-EBAY-API-SITE-ID: " + std::to_string(s.getSiteID()));
  headers.Add("X-EBAY-API-REQUEST-ENCODING: XML");
  headers.Add("XML-ENGINE-VENDOR: " + http::UserAgent());
}

}  // namespace

// Unlike the SOA clients, this one leaves the call name's case alone and reads answers with
// kXmlApiAnswerFields.
constinit const TeBayXmlServiceRules TCustomeBayShopping::kRules{
    .writer = &IORVOXml::ShoppingXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = false,
    .address = &TeBaySession::getShoppingUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .addHeaders = &ShoppingHeaders,
    .answer = kXmlApiAnswerFields,
    .requestBase = &TeBayS_AbstractRequestType::kClassInfo,
    .responseBase = &TeBayS_AbstractResponseType::kClassInfo,
    .sendsOAuth = true,
};

TCustomeBayShopping::TCustomeBayShopping(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayS_AbstractResponseType::kClassInfo, &ShoppingUnits_Initialize, &ShoppingUnits_Finalize);
}

void ShoppingUnits_Initialize() { eBayShoppingAPI_Initialize(); }
void ShoppingUnits_Finalize() { eBayShoppingAPI_Finalize(); }

}  // namespace orvo
