// Which calls change data, and the retry policy a call of the engine gets from its session.
//
// A call whose name starts with Get, Find, Fetch, Verify or Download (in any letter case:
// "GetItem", "findItemsAdvanced", "VerifyAddItem", "downloadFile") only reads; every other call
// counts as a write, for it adds, revises, relists, ends, completes, places, sends, sets,
// uploads, creates or otherwise changes something ("AddItem", "CompleteSale", "uploadFile",
// "EPS", a call whose verb is unknown). The rule is read from the call's name, so it holds for
// every service alike.
#pragma once

#include <string_view>

#include <orvo/base/model/xwsdl_class.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/base/transports/ebay_http_layer.h>

namespace orvo {

bool IsWriteCall(std::string_view callName) noexcept;

// The session's delays; a read, a write the session allows to repeat (RetryWriteCalls) and a
// request that carries an InvocationID (by which the service recognises a repetition) may be
// repeated after their request may have reached the service.
TRetryPolicy RetryPolicyFor(const TeBaySession& session, const TXWSDLClass& request);

}  // namespace orvo
