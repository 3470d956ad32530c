/*
 * Binds the Bulk Data Exchange service to the shared XML client: one constant rule table, one
 * class info without a factory, and a constructor that passes both the rules and the schema unit's
 * start and stop functions to the base.
 */
#include <orvo/apis/bulkdata/bulkdata_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"BulkDataUrl", &TeBaySession::getBulkDataUrl}};
}  // namespace

// constinit fills the table before any dynamic initializer runs, so a client built as a global
// object in another source file can already rely on it. The count comes from std::size, so a row
// added to kRequired is counted without an edit here.
constinit const TeBayXmlServiceRules TCustomeBayBulkData::kRules{
    .writer = &IORVOXml::BulkDataXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getBulkDataUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayBD_BaseServiceRequest::kClassInfo,
    .responseBase = &TeBayBD_BaseServiceResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("BulkData"),
};

constinit const ClassInfo TCustomeBayBulkData::kClassInfo{.name = "TCustomeBayBulkData",
                                                          .parent = &TeBayXmlClient::kClassInfo,
                                                          .create = nullptr,
                                                          .flags = kClassComponent,
                                                          .apiVersion = SoaHeaderRow("BulkData")->version};

TCustomeBayBulkData::TCustomeBayBulkData(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayBD_WeeklyRecurrence::kClassInfo, &BulkDataUnits_Initialize, &BulkDataUnits_Finalize);
}

void BulkDataUnits_Initialize() { eBayBulkDataAPI_Initialize(); }
void BulkDataUnits_Finalize() { eBayBulkDataAPI_Finalize(); }

}  // namespace orvo
