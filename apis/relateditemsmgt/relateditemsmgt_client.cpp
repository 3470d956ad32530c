/*
 * Sets up the Related Items Management client from constant rules that select its writer, address,
 * required session values and SOA headers. The constructor gives the rules to the shared base,
 * then names the schema unit's routines for the first client to run if needed.
 */
#include <orvo/apis/relateditemsmgt/relateditemsmgt_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
// These names follow the session's getters, so the address is listed as RIMgtUrl, shorter than the
// service's name elsewhere.
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"RIMgtUrl", &TeBaySession::getRIMgtUrl}};
}  // namespace

// requiredCount is taken from the array, 2 at present, so a row added to kRequired is counted
// without a second edit.
constinit const TeBayXmlServiceRules TCustomeBayRelatedItemsMgt::kRules{
    .writer = &IORVOXml::RelatedItemsMgtXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getRIMgtUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayRIM_BaseRequest::kClassInfo,
    .responseBase = &TeBayRIM_BaseResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("RelatedItemsMgt"),
};

constinit const ClassInfo TCustomeBayRelatedItemsMgt::kClassInfo{.name = "TCustomeBayRelatedItemsMgt",
                                                     .parent = &TeBayXmlClient::kClassInfo,
                                                     .create = nullptr,
                                                     .flags = kClassComponent,
                                                     .apiVersion = SoaHeaderRow("RelatedItemsMgt")->version};

TCustomeBayRelatedItemsMgt::TCustomeBayRelatedItemsMgt(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayRIM_GetVersionResponse::kClassInfo, &RelatedItemsMgtUnits_Initialize, &RelatedItemsMgtUnits_Finalize);
}

void RelatedItemsMgtUnits_Initialize() { eBayRelatedItemsMgtAPI_Initialize(); }
void RelatedItemsMgtUnits_Finalize() { eBayRelatedItemsMgtAPI_Finalize(); }

}  // namespace orvo
