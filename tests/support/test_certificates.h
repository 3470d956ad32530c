// Certificates for the loopback HTTPS servers, made once per process with OpenSSL into a fresh
// temporary folder: a test CA (trust it through its PEM file) and server certificates signed by
// it, for the right host, a wrong host, an expired one, and one signed by a CA nobody trusts.
#pragma once

#include <string>

namespace orvo::testing {

struct CertificatePair {
  std::string cert_file;  // PEM certificate
  std::string key_file;   // PEM private key
};

struct TestCertificates {
  std::string folder;
  std::string ca_file;         // the trusted test CA's certificate (PEM)
  CertificatePair server;      // 127.0.0.1 and localhost, signed by the test CA
  CertificatePair wrong_host;  // only "wrong-host.invalid", signed by the test CA
  CertificatePair expired;     // 127.0.0.1, signed by the test CA, valid until yesterday
  CertificatePair untrusted;   // 127.0.0.1, signed by a CA that is never trusted

  // Made on first use; the folder is removed when the process ends. Throws std::runtime_error
  // when OpenSSL fails.
  static const TestCertificates& Get();
};

}  // namespace orvo::testing
