/*
 * Describes the Best Match service to the shared XML client as constant data: kRules names the
 * request writer, address getter, required session values and base classes, and the constructor
 * hands it to the base class.
 */
#include <orvo/apis/bestmatch/bestmatch_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
// This service asks for a global ID and a token where Bulk Data and Feedback ask for an AppID.
// kRules keeps a pointer to the array, so it needs static storage.
constexpr TeBayRequiredSessionValue kRequired[] = {{"GlobalID", &TeBaySession::getGlobalID},
                                                   {"Token", &TeBaySession::getToken},
                                                   {"BestMatchUrl", &TeBaySession::getBestMatchUrl}};
}  // namespace

constinit const TeBayXmlServiceRules TCustomeBayBestMatch::kRules{
    .writer = &IORVOXml::BestMatchXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getBestMatchUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayBM_BaseServiceRequest::kClassInfo,
    .responseBase = &TeBayBM_BaseServiceResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("BestMatch"),
};

// A null create means this class info offers no factory; TeBayBestMatch supplies one. The header
// row is dereferenced in a constinit initializer, so a null row stops the build.
constinit const ClassInfo TCustomeBayBestMatch::kClassInfo{.name = "TCustomeBayBestMatch",
                                                           .parent = &TeBayXmlClient::kClassInfo,
                                                           .create = nullptr,
                                                           .flags = kClassComponent,
                                                           .apiVersion = SoaHeaderRow("BestMatch")->version};

TCustomeBayBestMatch::TCustomeBayBestMatch(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayBM_BaseServiceResponse::kClassInfo, &BestMatchUnits_Initialize, &BestMatchUnits_Finalize);
}

void BestMatchUnits_Initialize() { eBayBestMatchAPI_Initialize(); }
void BestMatchUnits_Finalize() { eBayBestMatchAPI_Finalize(); }

}  // namespace orvo
