#include "tools/cli/bulk.h"

namespace orvo::cli {

void AddBulkCommands(CLI::App& app, BulkOptions& o, const std::function<void(CLI::App*)>& addSession) {
  auto* bulk = app.add_subcommand("bulk", "Large Merchant Services jobs");
  bulk->require_subcommand(1);
  o.run = bulk->add_subcommand("run", "create, upload, start, follow and download a whole job");
  o.run->add_option("feed", o.feed, "the request file (BulkDataExchangeRequests)")->required();
  o.run->add_option("--type", o.type, "the job type, the call of its entries (AddFixedPriceItem)")->required();
  o.run->add_option("--responses", o.responses, "where the responses file goes (default JOB_responses.xml)");
  o.run->add_option("--poll", o.pollSeconds, "seconds between status questions")->capture_default_str();
  o.status = bulk->add_subcommand("status", "a job's status");
  o.status->add_option("job", o.job, "the job id")->required();
  o.download = bulk->add_subcommand("download", "download a completed job's responses");
  o.download->add_option("job", o.job, "the job id")->required();
  o.download->add_option("--responses", o.responses, "where the responses file goes (default JOB_responses.xml)");
  o.abort = bulk->add_subcommand("abort", "abort a job");
  o.abort->add_option("job", o.job, "the job id")->required();
  for (CLI::App* cmd : {o.run, o.status, o.download, o.abort}) addSession(cmd);
}

int RunBulk(CLI::App&, BulkOptions&) { throw BulkMisuse{"bulk: not built yet"}; }

}  // namespace orvo::cli
