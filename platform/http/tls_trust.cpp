/*
 * Extends the trust store of each TLS context with the certificates of the configured extra CA
 * file, and sorts OpenSSL verification results into the engine's error kinds. The callback asks
 * the settings for the path, has the parsed file brought up to date in one cache shared by the
 * process, and adds its certificates to the store. The cache's lock is held throughout.
 */
#include <orvo/platform/http/tls_trust.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <orvo/platform/http/settings.h>

namespace orvo::http::detail {
namespace {

struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// The certificates of the extra CA file, read again when the path or the file changes.
struct ExtraCaCache {
  // Load does not lock by itself: its caller holds this, and keeps it while using certs, which
  // another thread's Load could clear.
  std::mutex lock;
  // Starts empty, and an empty path never gets as far as Load, so the first call cannot match the
  // cache.
  std::string path;
  long long mtime = -1;
  long long size = -1;
  bool readable = false;
  std::vector<X509Ptr> certs;
};

ExtraCaCache& Cache() {
  static ExtraCaCache cache;
  return cache;
}

bool Load(ExtraCaCache& cache, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    cache.path = path;
    cache.readable = false;
    cache.certs.clear();
    return false;
  }
  if (cache.path == path && cache.mtime == st.st_mtime && cache.size == st.st_size) return cache.readable;
  cache.path = path;
  cache.mtime = st.st_mtime;
  cache.size = st.st_size;
  cache.certs.clear();
  cache.readable = false;
  BIO* bio = BIO_new_file(path.c_str(), "r");
  if (!bio) return false;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) cache.certs.emplace_back(cert);
  // Running out of certificates leaves a "no start line" error in the thread's OpenSSL queue,
  // where a later TLS call could take it for its own.
  ERR_clear_error();
  BIO_free(bio);
  cache.readable = !cache.certs.empty();
  return cache.readable;
}

}  // namespace

CURLcode AddExtraCertificates(CURL*, void* ssl_ctx, void*) {
  std::string path = ExtraCaFile();
  if (path.empty()) return CURLE_OK;
  auto& cache = Cache();
  std::lock_guard guard(cache.lock);
  if (!Load(cache, path)) return CURLE_SSL_CACERT_BADFILE;
  // The store still belongs to the context and must not be freed here. Adding a certificate takes
  // a reference of its own, so clearing the cache later does not disturb contexts already set up.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (const auto& cert : cache.certs) X509_STORE_add_cert(store, cert.get());  // duplicates are harmless
  ERR_clear_error();
  return CURLE_OK;
}

ErrorKind ClassifyVerifyResult(long verify_result) {
  switch (verify_result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_ERR_EMAIL_MISMATCH: return ErrorKind::TlsHostName;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return ErrorKind::TlsDate;
    // No chain to a trusted root could be built or verified; a server's own self-signed
    // certificate, for example, lands here.
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_CERT_REJECTED: return ErrorKind::TlsUntrustedRoot;
    case X509_V_ERR_CERT_REVOKED: return ErrorKind::TlsRevoked;
    // Without a current revocation list the certificate's status is unknown, which is kept apart
    // from a certificate known to be revoked.
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_CRL_NOT_YET_VALID: return ErrorKind::TlsRevocationUnknown;
    case X509_V_ERR_INVALID_PURPOSE: return ErrorKind::TlsWrongUsage;
    default: return ErrorKind::TlsInvalidCertificate;
  }
}

}  // namespace orvo::http::detail
