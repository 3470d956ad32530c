/*
 * Gives the shared XML client what it needs to talk to Return Management, all of it constant data
 * except the schema unit's start, which the constructor requests after the base has received the
 * rules.
 */
#include <orvo/apis/returnmgt/returnmgt_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"ReturnMgtUrl", &TeBaySession::getReturnMgtUrl}};
}  // namespace

constinit const TeBayXmlServiceRules TCustomeBayReturnMgt::kRules{
    .writer = &IORVOXml::ReturnMgtXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getReturnMgtUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayRM_BaseRequest::kClassInfo,
    .responseBase = &TeBayRM_BaseResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("ReturnMgt"),
};

constinit const ClassInfo TCustomeBayReturnMgt::kClassInfo{.name = "TCustomeBayReturnMgt",
                                                     .parent = &TeBayXmlClient::kClassInfo,
                                                     .create = nullptr,
                                                     .flags = kClassComponent,
                                                     .apiVersion = SoaHeaderRow("ReturnMgt")->version};

// The class passed here and the two routines concern the same Return Management schema; keep the
// three matched when adapting this constructor.
TCustomeBayReturnMgt::TCustomeBayReturnMgt(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayRM_GetVersionResponse::kClassInfo, &ReturnMgtUnits_Initialize, &ReturnMgtUnits_Finalize);
}

// Forwards to the routine that package 2 lists for this unit, so client and package start one and
// the same unit.
void ReturnMgtUnits_Initialize() { eBayReturnMgtAPI_Initialize(); }
void ReturnMgtUnits_Finalize() { eBayReturnMgtAPI_Finalize(); }

}  // namespace orvo
