/*
 * Describes the Product service to the shared XML client as constant data, and passes that data to
 * the base when a client is constructed. The constructor then hands over the routines that load
 * the schema unit, so a client can be made without a separate start-up call.
 */
#include <orvo/apis/product/product_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
// The ProductUrl getter is also the rules' address, so the value required is the one the request
// goes to.
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"ProductUrl", &TeBaySession::getProductUrl}};
}  // namespace

constinit const TeBayXmlServiceRules TCustomeBayProduct::kRules{
    .writer = &IORVOXml::ProductXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getProductUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayP_BaseServiceRequest::kClassInfo,
    .responseBase = &TeBayP_BaseServiceResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("Product"),
};

// No factory here: the component derived from this class supplies its own.
constinit const ClassInfo TCustomeBayProduct::kClassInfo{.name = "TCustomeBayProduct",
                                                      .parent = &TeBayXmlClient::kClassInfo,
                                                      .create = nullptr,
                                                      .flags = kClassComponent,
                                                      .apiVersion = SoaHeaderRow("Product")->version};

TCustomeBayProduct::TCustomeBayProduct(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayP_FindProductsResponse::kClassInfo, &ProductUnits_Initialize, &ProductUnits_Finalize);
}

void ProductUnits_Initialize() { eBayProductAPI_Initialize(); }
void ProductUnits_Finalize() { eBayProductAPI_Finalize(); }

}  // namespace orvo
