/*
 * Turns a libcurl result code into the error kind that the HTTP layer reports. Most codes map
 * directly. A send error also depends on whether the answer had begun, and a failed peer
 * verification on the verification result and the message text.
 */
#include <orvo/platform/http/curl_error.h>

#include <orvo/platform/http/tls_trust.h>

#include <openssl/x509_vfy.h>

#include <string_view>

namespace orvo::http::detail {

ErrorKind KindFromCurl(CURLcode code, CURL* easy, bool answer_started, std::string_view message) {
  switch (code) {
    case CURLE_OK: return ErrorKind::None;
    case CURLE_URL_MALFORMAT: return ErrorKind::InvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ErrorKind::Resolve;
    case CURLE_COULDNT_CONNECT: return ErrorKind::Connect;
    case CURLE_OPERATION_TIMEDOUT: return ErrorKind::Timeout;
    case CURLE_ABORTED_BY_CALLBACK: return ErrorKind::Aborted;
    // Once an answer has started, a failed send means the peer broke off the exchange; before
    // that, the request did not get out.
    case CURLE_SEND_ERROR: return answer_started ? ErrorKind::ConnectionReset : ErrorKind::SendFailed;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return ErrorKind::ConnectionReset;
    case CURLE_PARTIAL_FILE: return ErrorKind::Truncated;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // an HTTP/0.9 answer; the scheme was checked before
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RANGE_ERROR: return ErrorKind::BadResponse;
    case CURLE_TOO_MANY_REDIRECTS: return ErrorKind::RedirectFailed;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = 0;
      // Without a handle, verify stays 0, which equals X509_V_OK, so the message text alone
      // decides whether it was the host name.
      if (easy) curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
      // libcurl checks the host name itself after a good chain and then reports no (or an
      // unspecified) verification result; its text names the subject name.
      if ((verify == X509_V_OK || verify == X509_V_ERR_UNSPECIFIED) &&
          (message.find("subject name") != std::string_view::npos || message.find("host name") != std::string_view::npos))
        return ErrorKind::TlsHostName;
      // Reached for chain errors, and also for an OK or unspecified result whose text names no
      // host.
      return ClassifyVerifyResult(verify);
    }
    case CURLE_SSL_INVALIDCERTSTATUS: return ErrorKind::TlsRevocationUnknown;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CLIENTCERT:
    // Handshake failures and local setup problems, such as an unreadable CA file, share this one
    // kind.
    case CURLE_USE_SSL_FAILED: return ErrorKind::TlsChannel;
    case CURLE_OUT_OF_MEMORY: return ErrorKind::OutOfMemory;
    // Codes not listed land here, CURLE_WRITE_ERROR for example, which libcurl gives when a write
    // callback refuses data.
    default: return ErrorKind::Internal;
  }
}

}  // namespace orvo::http::detail
