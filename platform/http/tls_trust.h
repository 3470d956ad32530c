// Internal: certificate trust for the engine's TLS connections (libcurl on OpenSSL).
// Verification of the chain and the host name is always on; this only adds the certificates
// of the extra CA file to the system store and names the reason of a failed verification.
#pragma once

#include <curl/curl.h>

#include <orvo/platform/http/error.h>

namespace orvo::http::detail {

// CURLOPT_SSL_CTX_FUNCTION: adds the extra CA certificates (settings.h) to the context's store.
// A configured file that cannot be read fails the connection rather than trusting less quietly.
CURLcode AddExtraCertificates(CURL* curl, void* ssl_ctx, void* user);

// The error kind for CURLE_PEER_FAILED_VERIFICATION given CURLINFO_SSL_VERIFYRESULT.
ErrorKind ClassifyVerifyResult(long verify_result);

}  // namespace orvo::http::detail
