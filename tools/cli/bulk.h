// `orvo bulk`: a whole Large Merchant Services job (run), taking over a job (status, download,
// abort), and the outcomes of a responses file (summary).
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "tools/cli/session.h"

namespace orvo::cli {

struct BulkOptions {
  std::string feed, type, job, responses;
  int pollSeconds = 5;
  SessionOptions session;
  CLI::App *run = nullptr, *status = nullptr, *download = nullptr, *abort = nullptr, *summary = nullptr;
};

struct BulkMisuse {
  std::string message;
};

// Adds `bulk` and its commands; `addSession` adds the session options to each.
void AddBulkCommands(CLI::App& app, BulkOptions& o, const std::function<void(CLI::App*)>& addSession);
// Runs the bulk command that was parsed; the exit status.
int RunBulk(CLI::App& app, BulkOptions& o);

}  // namespace orvo::cli
