/*
 * Configures the shared XML client for Resolution Case Management: the constant rules and the
 * class record are tied to one SOA header row, and the constructor joins the rules to the routines
 * that start the schema unit.
 */
#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"RCMUrl", &TeBaySession::getRCMUrl}};
}  // namespace

// The header row is looked up as "RCM", not by the longer name used for the class; the class
// record below must use the same key.
constinit const TeBayXmlServiceRules TCustomeBayResolutionCaseMgt::kRules{
    .writer = &IORVOXml::RCMXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getRCMUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayRCM_BaseRequest::kClassInfo,
    .responseBase = &TeBayRCM_BaseResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("RCM"),
};

// constinit forces the row lookup to happen while compiling, so a null result would stop the build
// at the arrow instead of failing at run time.
constinit const ClassInfo TCustomeBayResolutionCaseMgt::kClassInfo{.name = "TCustomeBayResolutionCaseMgt",
                                                     .parent = &TeBayXmlClient::kClassInfo,
                                                     .create = nullptr,
                                                     .flags = kClassComponent,
                                                     .apiVersion = SoaHeaderRow("RCM")->version};

TCustomeBayResolutionCaseMgt::TCustomeBayResolutionCaseMgt(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayRCM_GetVersionResponse::kClassInfo, &ResolutionCaseMgtUnits_Initialize, &ResolutionCaseMgtUnits_Finalize);
}

void ResolutionCaseMgtUnits_Initialize() { eBayResolutionCaseMgtAPI_Initialize(); }
void ResolutionCaseMgtUnits_Finalize() { eBayResolutionCaseMgtAPI_Finalize(); }

}  // namespace orvo
