/*
 * Supplies what sets the Merchandising service apart from others on the shared client: its rules,
 * its class record and its unit functions. A call's writer, address and answer fields come from
 * kRules, which the constructor passes to the base class. The constructor then registers the
 * schema unit's start and stop functions through StartUnitsOnFirstUse.
 */
#include <orvo/apis/merchandising/merchandising_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
// The global ID is listed beside the application ID and the address, so it counts as a required
// session value here.
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"GlobalID", &TeBaySession::getGlobalID},
                                                   {"MerchandisingUrl", &TeBaySession::getMerchandisingUrl}};
}  // namespace

constinit const TeBayXmlServiceRules TCustomeBayMerchandising::kRules{
    .writer = &IORVOXml::MerchandisingXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getMerchandisingUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayM_BaseServiceRequest::kClassInfo,
    .responseBase = &TeBayM_BaseServiceResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("Merchandising"),
};

// The null creation function means this record cannot make an object; the derived component's
// record brings its own.
constinit const ClassInfo TCustomeBayMerchandising::kClassInfo{.name = "TCustomeBayMerchandising",
                                                               .parent = &TeBayXmlClient::kClassInfo,
                                                               .create = nullptr,
                                                               .flags = kClassComponent,
                                                               .apiVersion = SoaHeaderRow("Merchandising")->version};

TCustomeBayMerchandising::TCustomeBayMerchandising(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayM_BaseServiceResponse::kClassInfo, &MerchandisingUnits_Initialize,
                       &MerchandisingUnits_Finalize);
}

void MerchandisingUnits_Initialize() { eBayMerchandisingAPI_Initialize(); }
void MerchandisingUnits_Finalize() { eBayMerchandisingAPI_Finalize(); }

}  // namespace orvo
