/*
 * Sets up the Business Policies Management client from constant data: the rules tell the shared
 * pipeline what to write, where to send it and which base classes to expect, and the class info
 * carries the service version.
 */
#include <orvo/apis/businesspoliciesmgt/businesspoliciesmgt_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
// The label BPUrl differs from its getter's name, getBPMgtUrl. The same getter also serves as the
// address in kRules, so change both together, or the value required is no longer the one used.
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"BPUrl", &TeBaySession::getBPMgtUrl}};
}  // namespace

constinit const TeBayXmlServiceRules TCustomeBayBusinessPoliciesMgt::kRules{
    .writer = &IORVOXml::BusinessPoliciesMgtXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getBPMgtUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayBPM_BaseRequest::kClassInfo,
    .responseBase = &TeBayBPM_BaseResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("BusinessPoliciesMgt"),
};

// The version is read from the same header row that kRules uses, so the class info and the header
// lines cannot drift apart.
constinit const ClassInfo TCustomeBayBusinessPoliciesMgt::kClassInfo{.name = "TCustomeBayBusinessPoliciesMgt",
                                                     .parent = &TeBayXmlClient::kClassInfo,
                                                     .create = nullptr,
                                                     .flags = kClassComponent,
                                                     .apiVersion = SoaHeaderRow("BusinessPoliciesMgt")->version};

TCustomeBayBusinessPoliciesMgt::TCustomeBayBusinessPoliciesMgt(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayBPM_GetVersionResponse::kClassInfo, &BusinessPoliciesMgtUnits_Initialize, &BusinessPoliciesMgtUnits_Finalize);
}

void BusinessPoliciesMgtUnits_Initialize() { eBayBusinessPoliciesMgtAPI_Initialize(); }
void BusinessPoliciesMgtUnits_Finalize() { eBayBusinessPoliciesMgtAPI_Finalize(); }

}  // namespace orvo
