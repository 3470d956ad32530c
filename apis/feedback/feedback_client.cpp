/*
 * Configures the shared XML client for the Feedback service through constant tables, with no
 * request or answer code of its own. The constructor passes the rules to the base and registers
 * the functions that start and stop the schema unit.
 */
#include <orvo/apis/feedback/feedback_client.h>

#include <iterator>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo {

namespace {
constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"FeedbackUrl", &TeBaySession::getFeedbackUrl}};
}  // namespace

// Designated initializers must follow the member order of TeBayXmlServiceRules. Members not named
// keep their defaults, among them valueElementIsValue, which Client Alerts sets to true.
constinit const TeBayXmlServiceRules TCustomeBayFeedback::kRules{
    .writer = &IORVOXml::FeedbackXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getFeedbackUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayFE_BaseServiceRequest::kClassInfo,
    .responseBase = &TeBayFE_BaseServiceResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("Feedback"),
};

// The arrow on the header row is evaluated at compile time, so a lookup yielding null for this
// service name is a build error, not a crash at start-up.
constinit const ClassInfo TCustomeBayFeedback::kClassInfo{.name = "TCustomeBayFeedback",
                                                      .parent = &TeBayXmlClient::kClassInfo,
                                                      .create = nullptr,
                                                      .flags = kClassComponent,
                                                      .apiVersion = SoaHeaderRow("Feedback")->version};

TCustomeBayFeedback::TCustomeBayFeedback(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayFE_GetDSRSummaryResponse::kClassInfo, &FeedbackUnits_Initialize, &FeedbackUnits_Finalize);
}

void FeedbackUnits_Initialize() { eBayFeedbackAPI_Initialize(); }
void FeedbackUnits_Finalize() { eBayFeedbackAPI_Finalize(); }

}  // namespace orvo
