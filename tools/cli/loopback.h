// The loopback service of `--loopback`: one HTTP server on 127.0.0.1 in this process that
// answers every service at "/<service>", each call with a recorded answer of the corpus
// (the first "<Call>Response-*.xml", or ".json" for Client Alerts, of the service's folder that
// records no failure) or, without one, a built-in success answer of the call's response.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace orvo {
class TeBaySession;
}

namespace orvo::cli {

class Loopback {
 public:
  // `corpus` is the corpus root; an empty path or one that does not exist gives built-in
  // answers only.
  explicit Loopback(std::filesystem::path corpus);
  ~Loopback();
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;

  std::string BaseUrl() const;
  // Fills `session` with placeholder keys and the addresses of every service here.
  void Configure(TeBaySession& session) const;
  // Where the answers come from, for people.
  std::string Source() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The corpus root: $ORVO_CORPUS, else the corpus beside the source tree the program was built
// from; empty when neither exists.
std::filesystem::path CorpusRoot();

}  // namespace orvo::cli
