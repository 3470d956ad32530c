/*
 * Makes the keys and certificates of the HTTPS tests with OpenSSL and writes them as PEM files
 * into a temporary folder. The first call of TestCertificates::Get constructs a static Holder,
 * which creates the folder, then a CA, then the server certificates signed with that CA's key. A
 * second CA signs the untrusted one. A failed Check throws out of that constructor and so out of
 * Get. The CA keys exist only in memory while the constructor runs.
 */
#include "tests/support/test_certificates.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace orvo::testing {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation failed");
  return key;
}

// The value is text in OpenSSL's configuration syntax, evaluated against the context: "hash" reads
// the public key of `cert`, "keyid:always" the key identifier of `issuer`. Both must be set before
// the call. X509_add_ext stores a copy, so the extension is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key`; self-signed when issuer is null.
CertPtr MakeCert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool ca,
                 const char* alt_names, long not_before_days, long not_after_days) {
  // Distinct serials keep certificates of one issuer apart; the first one made gets 1001.
  static long serial = 1000;
  CertPtr cert(X509_new());
  Check(cert != nullptr, "certificate");
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
  // Both limits are offsets in days from now, negative for the past: -30 and -1 give a certificate
  // that ended yesterday.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), not_before_days * 86400L);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), not_after_days * 86400L);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ORVO tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate is its own signer, so its subject name has to be complete before it
  // is copied as the issuer name.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // The subject identifier goes first: when self-signed, the authority identifier on the next line
  // is taken from this same certificate.
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (ca) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Leaf certificates need a non-null `alt_names`; the CA branch never reads it, so CAs pass
    // null.
    AddExtension(cert.get(), signer, NID_subject_alt_name, alt_names);
  }
  // Signing comes last because the signature covers everything set above. X509_sign returns the
  // signature's length, or 0 on failure.
  Check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing");
  return cert;
}

void WriteCert(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "cannot write a certificate file");
  // The result is kept until the file is closed, since Check may throw.
  bool ok = PEM_write_X509(f, cert) == 1;
  std::fclose(f);
  Check(ok, "PEM_write_X509");
}

// The null cipher writes the key unencrypted, so a server can load it without a passphrase.
void WriteKey(const std::string& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "cannot write a key file");
  bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  Check(ok, "PEM_write_PrivateKey");
}

// `stem` serves as both common name and file name: "server" gives server.pem and server.key in the
// folder. Each leaf gets a new key.
CertificatePair Leaf(const std::string& folder, const char* stem, X509* ca, EVP_PKEY* ca_key, const char* alt_names,
                     long not_before_days, long not_after_days) {
  KeyPtr key = NewKey();
  CertPtr cert = MakeCert(key.get(), stem, ca, ca_key, false, alt_names, not_before_days, not_after_days);
  CertificatePair pair{folder + "/" + stem + ".pem", folder + "/" + stem + ".key"};
  WriteCert(pair.cert_file, cert.get());
  WriteKey(pair.key_file, key.get());
  return pair;
}

struct Holder {
  TestCertificates certs;
  Holder() {
    // mkdtemp replaces the six X's in place, so afterwards `pattern` holds the name of the folder
    // it made.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvo-certs-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    TestCertificates& c = certs;
    c.folder = pattern;
    KeyPtr ca_key = NewKey();
    CertPtr ca = MakeCert(ca_key.get(), "ORVO Test CA", nullptr, nullptr, true, nullptr, -1, 3650);
    c.ca_file = c.folder + "/ca.pem";
    WriteCert(c.ca_file, ca.get());
    const char* local = "IP:127.0.0.1,DNS:localhost";
    c.server = Leaf(c.folder, "server", ca.get(), ca_key.get(), local, -1, 825);
    // Differs from the good server certificate in its names, so that a client's refusal can be put
    // down to the host check.
    c.wrong_host = Leaf(c.folder, "wrong-host", ca.get(), ca_key.get(), "DNS:wrong-host.invalid", -1, 825);
    c.expired = Leaf(c.folder, "expired", ca.get(), ca_key.get(), local, -30, -1);
    // This CA's certificate is never written to a file, so there is nothing a client could load to
    // trust it.
    KeyPtr other_key = NewKey();
    CertPtr other = MakeCert(other_key.get(), "Untrusted Test CA", nullptr, nullptr, true, nullptr, -1, 3650);
    c.untrusted = Leaf(c.folder, "untrusted", other.get(), other_key.get(), local, -1, 825);
  }
  ~Holder() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing from a
    // destructor.
    if (!certs.folder.empty()) std::filesystem::remove_all(certs.folder, ignored);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
};

}  // namespace

// The language makes initialization of a local static happen once even with concurrent callers,
// and destroys it at normal process exit, which removes the folder.
const TestCertificates& TestCertificates::Get() {
  static Holder holder;
  return holder.certs;
}

}  // namespace orvo::testing
