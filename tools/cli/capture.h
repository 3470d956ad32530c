// --capture: the request's header lines, the request and the answer as exchanged, saved into a
// folder with every credential of the session masked in every form it takes there.
#pragma once

#include <string>

#include <orvo/base/engine/ebay_xml_client.h>
#include "tools/cli/services.h"

namespace orvo::cli {

// `text` with each credential of the session (token, OAuth token and refresh token,
// certificate, password, developer and application keys) replaced by **** wherever it stands: as it is, escaped for
// XML text or attributes, or percent-encoded (either letter case of the hex digits).
std::string Masked(std::string text, const TeBaySession& session);

// Writes "<call>-request-headers.txt", "<call>-request.xml" (for Client Alerts, whose request is
// an address, "<call>-request-address.txt") and "<call>-response.xml" (".json" for Client
// Alerts' answer converted) into `dir`, made when missing. Raises Misuse when it cannot.
void Capture(const std::string& dir, const Service& svc, TeBayXmlClient& c, const std::string& callName);

}  // namespace orvo::cli
