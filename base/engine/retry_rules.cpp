/*
 * Derives a request's retry policy from its class name, the session's settings and, for writes,
 * its InvocationID.
 */
#include <orvo/base/engine/retry_rules.h>

#include <orvo/base/engine/ebay_xml_client.h>
#include <orvo/platform/http/header_line.h>

namespace orvo {

bool IsWriteCall(std::string_view callName) noexcept {
  // Only the prefix counts, so the empty name CallNameOf gives a class without "Request" is a
  // write.
  for (std::string_view verb : {"Get", "Find", "Fetch", "Verify", "Download"})
    if (callName.size() >= verb.size() && http::EqualsIgnoreCase(callName.substr(0, verb.size()), verb)) return false;
  return true;
}

TRetryPolicy RetryPolicyFor(const TeBaySession& session, const TXWSDLClass& request) {
  TRetryPolicy policy;
  policy.baseDelayMs = session.getRetryBaseDelayMs();
  policy.maxDelayMs = session.getRetryMaxDelayMs();
  policy.repeatDelivered = !IsWriteCall(TeBayXmlClient::CallNameOf(request.ClassName(), false));
  if (!policy.repeatDelivered) policy.repeatDelivered = session.getRetryWriteCalls();
  if (!policy.repeatDelivered) {
    // Looking up through the const request builds nothing, so an InvocationID that was not set
    // stays absent.
    auto* invocation = DynCast<TXWSDLType>(SchemaPropByName(&request, "InvocationID"));
    policy.repeatDelivered = invocation && !invocation->IsNull();
  }
  return policy;
}

}  // namespace orvo
