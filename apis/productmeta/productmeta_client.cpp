/*
 * Binds the Product Metadata service to the shared XML client: constant rules name the request
 * writer, the session address and the base classes of request and response, and the constructor
 * passes them on before arranging the schema unit's start.
 */
#include <orvo/apis/productmeta/productmeta_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"ProductMetaUrl", &TeBaySession::getProductMetaUrl}};
}  // namespace

// Being constinit, the rules are complete before any dynamic initialisation runs, so even a client
// constructed as a global gets finished rules.
constinit const TeBayXmlServiceRules TCustomeBayProductMeta::kRules{
    .writer = &IORVOXml::ProductMetaXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getProductMetaUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayPM_BaseServiceRequest::kClassInfo,
    .responseBase = &TeBayPM_BaseServiceResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("ProductMeta"),
};

// The version is read from the same SOA header row that the rules use, so changing that row
// changes both together.
constinit const ClassInfo TCustomeBayProductMeta::kClassInfo{.name = "TCustomeBayProductMeta",
                                                      .parent = &TeBayXmlClient::kClassInfo,
                                                      .create = nullptr,
                                                      .flags = kClassComponent,
                                                      .apiVersion = SoaHeaderRow("ProductMeta")->version};

TCustomeBayProductMeta::TCustomeBayProductMeta(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayPM_GetCompatibilitySearchNamesRequest::kClassInfo, &ProductMetaUnits_Initialize,
                       &ProductMetaUnits_Finalize);
}

void ProductMetaUnits_Initialize() { eBayProductMetaAPI_Initialize(); }
void ProductMetaUnits_Finalize() { eBayProductMetaAPI_Finalize(); }

}  // namespace orvo
