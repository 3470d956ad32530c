#include "tools/cli/bulk.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <orvo/apis/bulkdata/bulkdata_component.h>
#include <orvo/apis/filetransfer/filetransfer_component.h>
#include <orvo/apis/merchantdata/merchantdata_client.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/xml/orvo_xml.h>
#include <orvo/base/model/xwsdl_array.h>
#include "tools/cli/interrupt.h"
#include "tools/cli/loopback.h"

namespace orvo::cli {

namespace fs = std::filesystem;

void AddBulkCommands(CLI::App& app, BulkOptions& o, const std::function<void(CLI::App*)>& addSession) {
  auto* bulk = app.add_subcommand("bulk", "Large Merchant Services jobs");
  bulk->require_subcommand(1);
  o.run = bulk->add_subcommand("run", "create, upload, start, follow and download a whole job");
  o.run->add_option("feed", o.feed, "the request file (BulkDataExchangeRequests)")->required();
  o.run->add_option("--type", o.type, "the job type, the call of its entries (AddFixedPriceItem)")->required();
  o.run->add_option("--responses", o.responses, "where the responses file goes (default JOB_responses.xml)");
  o.run->add_option("--poll", o.pollSeconds, "seconds between status questions")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  o.status = bulk->add_subcommand("status", "a job's status");
  o.status->add_option("job", o.job, "the job id")->required();
  o.download = bulk->add_subcommand("download", "download a completed job's responses");
  o.download->add_option("job", o.job, "the job id")->required();
  o.download->add_option("--responses", o.responses, "where the responses file goes (default JOB_responses.xml)");
  o.abort = bulk->add_subcommand("abort", "abort a job");
  o.abort->add_option("job", o.job, "the job id")->required();
  for (CLI::App* cmd : {o.run, o.status, o.download, o.abort}) addSession(cmd);
  o.summary = bulk->add_subcommand("summary", "the outcomes of a responses file already downloaded");
  o.summary->add_option("responses", o.responses, "the responses file (BulkDataExchangeResponses)")->required();
}

namespace {

// Progress on stderr: one line rewritten on a terminal, plain lines otherwise.
class Progress {
 public:
  Progress() : tty_(::isatty(STDERR_FILENO)) {}
  ~Progress() { Done(); }
  void Say(const std::string& line) {
    if (tty_) {
      std::fprintf(stderr, "\r\033[K%s", line.c_str());
      open_ = true;
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
  }
  void Done() {
    if (open_) std::fprintf(stderr, "\n");
    open_ = false;
  }

 private:
  bool tty_;
  bool open_ = false;
};

const char* ErrorClass(uint16_t type) {
  switch (type) {
    case etWarning: return "warning";
    case etServiceError: return "service error";
    case etHTTPError: return "transport failure";
    case etXMLError: return "XML failure";
    case etAborted: return "aborted";
    default: return "library failure";
  }
}

// The Merchant Data classes the bulk files are read with.
struct MerchantDataUnits {
  MerchantDataUnits() { MerchantDataUnits_Initialize(); }
  ~MerchantDataUnits() { MerchantDataUnits_Finalize(); }
};

struct Bulk {
  const BulkOptions& o;
  MerchantDataUnits units;
  std::unique_ptr<Loopback> loopback;
  TeBayBulkData jobs;
  TeBayFileTransfer files;
  Progress progress;

  explicit Bulk(const BulkOptions& opts) : o(opts) {
    if (o.session.loopback) {
      loopback = std::make_unique<Loopback>(CorpusRoot());
      loopback->Configure(*jobs.Session());
    }
    try {
      ApplySession(o.session, jobs);
    } catch (const SessionMisuse& m) {
      throw BulkMisuse{m.message};
    }
    files.SetSession(jobs.Session());
    files.SetHTTP(jobs.HTTP());
  }

  // One call; false with the error record on stderr (and, when interrupted, how to go on).
  bool Run(TeBay& c, const char* step) {
    if (RunInterruptible(c)) return true;
    progress.Done();
    TORVOError e = c.Error();
    std::fprintf(stderr, "orvo: %s failed: %s, code %s: %s\n", step, ErrorClass(e.EType), e.ECode.c_str(),
                 e.EStr.c_str());
    return false;
  }

  int Interrupted(const std::string& job) {
    progress.Done();
    std::fprintf(stderr,
                 "orvo: interrupted; job %s goes on at the service. Follow it with: orvo bulk status %s; fetch its "
                 "responses with: orvo bulk download %s (or stop it: orvo bulk abort %s)\n",
                 job.c_str(), job.c_str(), job.c_str(), job.c_str());
    return 1;
  }

  // The job's profile, or null when the call failed.
  TeBayBD_JobProfile* Status(const std::string& job) {
    jobs.getJobStatus().Request()->jobId()->SetValue(job);
    if (!Run(jobs, "getJobStatus")) return nullptr;
    auto* list = jobs.getJobStatus().Response()->jobProfile();
    if (list->Count() == 0) {
      std::fprintf(stderr, "orvo: getJobStatus: the service gave no profile of job %s\n", job.c_str());
      return nullptr;
    }
    return list->Get(0);
  }

  static std::string Text(TXWSDLType* v) { return v->IsNull() ? std::string() : v->GetW3CValue(); }

  std::string StatusLine(const std::string& job, TeBayBD_JobProfile* p) {
    std::string line = "job " + job + ": " + Text(p->jobStatus());
    if (!p->percentComplete()->IsNull()) line += ", " + Text(p->percentComplete()) + "% complete";
    return line;
  }

  int Download(const std::string& job, TeBayBD_JobProfile* profile) {
    const std::string reference = Text(profile->fileReferenceId());
    if (reference.empty()) {
      std::fprintf(stderr, "orvo: job %s has no responses file yet (%s)\n", job.c_str(), Text(profile->jobStatus()).c_str());
      return 1;
    }
    progress.Say("job " + job + ": downloading the responses file " + reference);
    auto* down = files.downloadFile().Request();
    down->taskReferenceId()->SetValue(job);
    down->fileReferenceId()->SetValue(reference);
    if (!Run(files, "downloadFile")) return Interrupted(job);
    TMemoryStream& data = files.downloadFile().Response()->fileAttachment()->Data()->Value();
    const std::string target = o.responses.empty() ? job + "_responses.xml" : o.responses;
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.Memory()), static_cast<std::streamsize>(data.Size()));
    out.close();
    if (!out) {
      progress.Done();
      std::fprintf(stderr, "orvo: cannot write the responses file %s\n", target.c_str());
      return 1;
    }
    progress.Say("job " + job + ": downloaded " + std::to_string(data.Size()) + " bytes");
    progress.Done();
    std::printf("responses: %s\n", target.c_str());
    return Summary(data);
  }

  // Per outcome, the count and the first errors with the SKU or item id of their entries.
  static int Summary(TMemoryStream& data) {
    auto responses = TeBayMD_BulkDataExchangeResponses::Make();
    data.SetPosition(0);
    try {
      responses->LoadFromStream(data);
    } catch (const EXmlReadError& e) {
      std::fprintf(stderr, "orvo: the responses file does not read: %s\n", e.Reason().c_str());
      return 1;
    } catch (const Exception& e) {
      std::fprintf(stderr, "orvo: the responses file does not read: %s\n", e.what());
      return 1;
    }
    std::map<std::string, int> counts;
    std::vector<std::string> firstErrors;
    auto text = [](const TXWSDLClass& obj, std::string_view path) {
      try {
        auto* v = DynCast<TXWSDLType>(PNVFindPath(obj, path));
        return v && !v->IsNull() ? v->GetW3CValue() : std::string();
      } catch (const EPnvReadError&) {
        return std::string();
      }
    };
    RTTIEntry e(responses.get(), responses->getRTTIID());
    for (int i = 0; i < e->PropCnt; ++i) {
      auto* list = DynCast<TXWSDLArray>(TXWSDLClass::BuiltChild(responses.get(), *e->PropList[static_cast<size_t>(i)]));
      if (!list) continue;
      for (int32_t k = 0; k < list->Count(); ++k) {
        const TXWSDLClass& entry = *list->Get(k);
        std::string ack = text(entry, "Ack");
        ++counts[ack.empty() ? "(no Ack)" : ack];
        std::string message = text(entry, "Errors(0).ShortMessage");
        if (message.empty() || firstErrors.size() >= 5) continue;
        std::string who = text(entry, "SKU"), item = text(entry, "ItemID");
        who = !who.empty() ? "SKU " + who : !item.empty() ? "item " + item : "entry " + std::to_string(k + 1);
        firstErrors.push_back(std::string(TORVORTTICache::Name(e.get(), i)) + " " + who + ": " + ack + " " +
                              text(entry, "Errors(0).ErrorCode") + " " + message);
      }
    }
    for (const char* outcome : {"Success", "Warning", "Failure"}) std::printf("%-8s %d\n", outcome, counts[outcome]);
    for (const auto& [ack, n] : counts)
      if (ack != "Success" && ack != "Warning" && ack != "Failure") std::printf("%-8s %d\n", ack.c_str(), n);
    for (const std::string& line : firstErrors) std::printf("  %s\n", line.c_str());
    return 0;
  }

  int RunJob() {
    std::error_code ec;
    if (!fs::is_regular_file(o.feed, ec)) throw BulkMisuse{"bulk run: no feed file " + o.feed};
    jobs.createUploadJob().Request()->uploadJobType()->SetValue(o.type);
    jobs.createUploadJob().Request()->UUID()->SetValue(TeBay::getUUID(false));
    if (!Run(jobs, "createUploadJob")) return 1;
    const std::string job = Text(jobs.createUploadJob().Response()->jobId());
    const std::string input = Text(jobs.createUploadJob().Response()->fileReferenceId());
    progress.Say("job " + job + ": created; uploading " + o.feed + " (" + std::to_string(fs::file_size(o.feed, ec)) +
                 " bytes)");
    auto* up = files.uploadFile().Request();
    up->taskReferenceId()->SetValue(job);
    up->fileReferenceId()->SetValue(input);
    up->fileAttachment()->Data()->SetFileName(o.feed);
    if (!Run(files, "uploadFile")) return Interrupted(job);
    progress.Say("job " + job + ": uploaded " + std::to_string(fs::file_size(o.feed, ec)) + " bytes; starting");
    jobs.startUploadJob().Request()->jobId()->SetValue(job);
    if (!Run(jobs, "startUploadJob")) return Interrupted(job);
    progress.Say("job " + job + ": started");
    while (true) {
      if (cli::Interrupted()) return Interrupted(job);
      TeBayBD_JobProfile* p = Status(job);
      if (!p) return cli::Interrupted() ? Interrupted(job) : 1;
      const std::string status = Text(p->jobStatus());
      progress.Say(StatusLine(job, p));
      if (status == "Completed") return Download(job, p);
      if (status == "Failed" || status == "Aborted") {
        progress.Done();
        std::fprintf(stderr, "orvo: job %s ended %s\n", job.c_str(), status.c_str());
        return 1;
      }
      if (!SleepInterruptible(o.pollSeconds)) return Interrupted(job);
    }
  }
};

}  // namespace

int RunBulk(CLI::App&, BulkOptions& o) {
  if (o.summary->parsed()) {
    MerchantDataUnits units;
    TMemoryStream data;
    try {
      data.LoadFromFile(o.responses);
    } catch (const Exception&) {
      throw BulkMisuse{"bulk summary: cannot read " + o.responses};
    }
    return Bulk::Summary(data);
  }
  Bulk b(o);
  if (o.run->parsed()) return b.RunJob();
  if (o.status->parsed()) {
    TeBayBD_JobProfile* p = b.Status(o.job);
    if (!p) return 1;
    std::printf("%s\n", b.StatusLine(o.job, p).c_str());
    std::printf("type %s, responses file %s\n", Bulk::Text(p->jobType()).c_str(),
                Bulk::Text(p->fileReferenceId()).empty() ? "(none yet)" : Bulk::Text(p->fileReferenceId()).c_str());
    return 0;
  }
  if (o.download->parsed()) {
    TeBayBD_JobProfile* p = b.Status(o.job);
    return p ? b.Download(o.job, p) : 1;
  }
  b.jobs.abortJob().Request()->jobId()->SetValue(o.job);
  if (!b.Run(b.jobs, "abortJob")) return 1;
  std::printf("job %s aborted\n", o.job.c_str());
  return 0;
}

}  // namespace orvo::cli
