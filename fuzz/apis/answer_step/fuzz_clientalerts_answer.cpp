// The answer step of the Client Alerts client taken whole: the JSON answer converted into an XML
// document, kept as the capture and read into the response. The first byte picks the response
// (GetUserAlerts, GetPublicAlerts, Login, Logout), the rest is the answer. The checks of
// answer_check.h run on the converted document; and when nlohmann-json reads the answer as an
// object with one member "Ack" (letter case aside) holding Success, Warning, Failure or
// PartialFailure, a step that read the answer succeeds exactly for Success and Warning. A crash,
// a leak, a sanitizer report or an escaping exception is a finding too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <orvo/apis/clientalerts/clientalerts_client.h>

#include "answer_check.h"

namespace {

using namespace orvo;

orvo::fuzz::AnswerReader<TCustomeBayClientAlert>* reader = nullptr;

const ClassInfo* const kResponses[] = {&TeBayCA_GetUserAlertsResponse::kClassInfo,
                                       &TeBayCA_GetPublicAlertsResponse::kClassInfo,
                                       &TeBayCA_LoginResponse::kClassInfo, &TeBayCA_LogoutResponse::kClassInfo};

// The acknowledgement nlohmann-json reads from the answer; empty when there is not exactly one.
std::string ReferenceAck(std::string_view answer) {
  int acks = 0;
  auto count = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (depth == 1 && event == nlohmann::json::parse_event_t::key && parsed.is_string() &&
        orvo::fuzz::SameNameIgnoringCase(parsed.get<std::string>(), "Ack"))
      ++acks;
    return true;
  };
  const nlohmann::json value = nlohmann::json::parse(answer.begin(), answer.end(), count, false);
  if (acks != 1 || !value.is_object()) return {};
  for (const auto& [key, member] : value.items())
    if (orvo::fuzz::SameNameIgnoringCase(key, "Ack") && member.is_string()) return member.get<std::string>();
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ClientAlertUnits_Initialize();
  reader = new orvo::fuzz::AnswerReader<TCustomeBayClientAlert>(TeBayCA_GetUserAlertsResponse::kClassInfo);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool ok = reader->Read(answer, *kResponses[data[0] % std::size(kResponses)]);
  const std::string ack = ReferenceAck(answer);
  if (ack != "Success" && ack != "Warning" && ack != "Failure" && ack != "PartialFailure") return 0;
  if (orvo::fuzz::IsEntry(reader->Error(), etXMLError, "XML Parsing Error")) return 0;
  if (ok != (ack == "Success" || ack == "Warning")) __builtin_trap();
  return 0;
}
