/*
 * Sets up the Merchant Data service for the shared client with header lines built by a function of
 * its own instead of a SOA header row. The constructor passes kRules to the base class, and
 * through them the pipeline gets the writer, the address and MerchantDataHeaders. The API version
 * is a literal in the class record.
 */
#include <orvo/apis/merchantdata/merchantdata_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/platform/http/settings.h>

namespace orvo {

constinit const ClassInfo TCustomeBayMerchantData::kClassInfo{.name = "TCustomeBayMerchantData",
                                                              .parent = &TeBayXmlClient::kClassInfo,
                                                              .create = nullptr,
                                                              .flags = kClassComponent,
                                                              .apiVersion = "1255"};

namespace {

constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"MerchantDataUrl", &TeBaySession::getMerchantDataUrl}};

// No token header: the request writer puts the session's token into the body.
void MerchantDataHeaders(const TeBayXmlClient& client, const TeBaySession& s, std::string_view callName,
                         TStringList& headers) {
  // The version is taken from the client object, while the application ID and site ID come from
  // the session.
  headers.Add("X-EBAY-API-VERSION: " + client.APIVersionTrimmed());
  headers.Add("X-EBAY-API-APP-ID: " + s.getAppID());
  headers.Add("X-EBAY-API-CALL-NAME: " + std::string(callName));
  // The site ID is a number and needs converting to text; a site ID of 0 gives
  // "X-EBAY-API-SITE-ID: 0".
  headers.Add("X-EBAY-API-SITE-ID: " + std::to_string(s.getSiteID()));
  headers.Add("X-EBAY-API-REQUEST-ENCODING: XML");
  headers.Add("XML-ENGINE-VENDOR: " + http::UserAgent());
}

}  // namespace

// Constant initialization makes the rules ready before any constructor runs, even for a client
// that is itself a static object in another source file. The call name keeps its case here.
constinit const TeBayXmlServiceRules TCustomeBayMerchantData::kRules{
    .writer = &IORVOXml::MerchantDataXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = false,
    .address = &TeBaySession::getMerchantDataUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .addHeaders = &MerchantDataHeaders,
    .answer = kXmlApiAnswerFields,
    .requestBase = &TeBayMD_AbstractRequestType::kClassInfo,
    .responseBase = &TeBayMD_AbstractResponseType::kClassInfo,
};

TCustomeBayMerchantData::TCustomeBayMerchantData(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayMD_XSLFileType::kClassInfo, &MerchantDataUnits_Initialize, &MerchantDataUnits_Finalize);
}

void MerchantDataUnits_Initialize() { eBayMerchantDataAPI_Initialize(); }
void MerchantDataUnits_Finalize() { eBayMerchantDataAPI_Finalize(); }

}  // namespace orvo
