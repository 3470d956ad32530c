/*
 * Describes the Finding service as constant data and leaves the work of a call to the shared
 * client. The constructor hands kRules to the base class, then passes the unit's start and stop
 * functions to StartUnitsOnFirstUse. The rules select the request writer, the address getter and
 * the answer fields.
 */
#include <orvo/apis/finding/finding_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
// Must stay in static storage, since kRules refers to this array and takes its length separately.
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"FindingUrl", &TeBaySession::getFindingUrl}};
}  // namespace

constinit const TeBayXmlServiceRules TCustomeBayFinding::kRules{
    .writer = &IORVOXml::FindingXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getFindingUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayF_BaseServiceRequest::kClassInfo,
    .responseBase = &TeBayF_BaseServiceResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("Finding"),
};

// Reading version through a null row is no constant expression, so with constinit a failed lookup
// of the service name stops the build.
constinit const ClassInfo TCustomeBayFinding::kClassInfo{.name = "TCustomeBayFinding",
                                                         .parent = &TeBayXmlClient::kClassInfo,
                                                         .create = nullptr,
                                                         .flags = kClassComponent,
                                                         .apiVersion = SoaHeaderRow("Finding")->version};

TCustomeBayFinding::TCustomeBayFinding(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayF_BaseServiceResponse::kClassInfo, &FindingUnits_Initialize, &FindingUnits_Finalize);
}

void FindingUnits_Initialize() { eBayFindingAPI_Initialize(); }
void FindingUnits_Finalize() { eBayFindingAPI_Finalize(); }

}  // namespace orvo
