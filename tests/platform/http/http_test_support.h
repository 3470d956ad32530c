// Shared by the HTTP platform tests: trust in the test CA for the whole test program, and a
// one-call exchange on the engine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <orvo/platform/http/request.h>
#include <orvo/platform/http/settings.h>
#include "tests/support/http_test_server.h"
#include "tests/support/raw_test_server.h"
#include "tests/support/test_certificates.h"

namespace orvo::http::testing {

using namespace orvo::testing;

// Every test program trusts the test CA through the library setting, as an application would.
class TrustTestCa : public ::testing::Environment {
 public:
  void SetUp() override { SetExtraCaFile(TestCertificates::Get().ca_file); }
};

inline ::testing::Environment* const kTrustTestCa = ::testing::AddGlobalTestEnvironment(new TrustTestCa);

struct Outcome {
  bool ok = false;
  int status = 0;
  std::string body;
  Error error;
};

// Sends and reads everything; the request is configured by `setup`.
template <typename Setup>
Outcome Exchange(std::shared_ptr<Session> session, const std::string& url, Setup setup) {
  Request r(std::move(session));
  r.SetUrl(url);
  setup(r);
  Outcome out;
  if (r.Send() && r.ReceiveResponse()) {
    out.status = r.status();
    char buffer[65536];
    long n;
    while ((n = r.Read(buffer, sizeof buffer)) > 0) out.body.append(buffer, static_cast<size_t>(n));
    out.ok = n == 0;
  }
  out.error = r.error();
  return out;
}

inline std::shared_ptr<Session> MakeSession(std::string user_agent, bool reuse = true, bool cookies = false) {
  SessionOptions options;
  options.user_agent = std::move(user_agent);
  options.reuse_connections = reuse;
  options.process_cookies = cookies;
  return Session::Create(std::move(options));
}

inline Outcome Get(const std::string& url) {
  return Exchange(Session::Create(), url, [](Request&) {});
}

inline long long MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace orvo::http::testing
