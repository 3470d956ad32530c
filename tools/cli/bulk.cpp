// `orvo bulk`: a whole Large Merchant Services job (run), taking over a job (status, download,
// abort), and the outcomes of a responses file (summary). The commands are added by
// AddBulkCommands (command.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <orvo/apis/bulkdata/bulkdata_component.h>
#include <orvo/apis/filetransfer/filetransfer_component.h>
#include <orvo/apis/merchantdata/merchantdata_client.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include <orvo/base/xml/orvo_xml.h>
#include "tools/cli/call.h"
#include "tools/cli/capture.h"
#include "tools/cli/command.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/loopback.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"

namespace orvo::cli {

namespace fs = std::filesystem;

namespace {

// Runs bulk jobs from the command line. One BulkOptions is shared by the subcommands; parsing
// fills it, and a handler then builds a Bulk on it, which joins the job service and the file
// service over one session and HTTP object. RunJob creates, uploads, starts and polls a job, then
// downloads and summarises its responses; a failed call or Ctrl-C goes through Stopped, which says
// what state the job is in. The status, download and abort commands enter the same methods with a
// job id the user gives, while summary needs only a file on disk.
struct BulkOptions {
  std::string feed, type, job, responses;
  int pollSeconds = 5;
  SessionOptions session;
};

// The Merchant Data classes the bulk files are read with.
struct MerchantDataUnits {
  // Ties the set-up and release of the classes to an object's lifetime. Whatever calls
  // Bulk::Summary must hold one of these: a Bulk has it as a member, and the summary command makes
  // its own.
  MerchantDataUnits() { MerchantDataUnits_Initialize(); }
  ~MerchantDataUnits() { MerchantDataUnits_Finalize(); }
};

// The steps of a whole job, each named for what is true of the job when it does not end.
enum class Step { kCreate, kUpload, kStart, kFollow, kDownload };

// The order of the members matters: C++ destroys them in reverse, so the components go first, then
// the loopback service they may talk to, then the Merchant Data classes.
struct Bulk {
  // Only a reference, so the options must outlive this object. The command handlers see to that by
  // holding the shared pointer while the Bulk lives.
  const BulkOptions& o;
  MerchantDataUnits units;
  // Null unless the run uses the loopback service. Stopped tests this pointer as well, because a
  // loopback job cannot be taken over later.
  std::unique_ptr<Loopback> loopback;
  TeBayBulkData jobs;
  TeBayFileTransfer files;
  Progress progress{true};

  explicit Bulk(const BulkOptions& opts) : o(opts) {
    if (o.session.loopback) {
      loopback = std::make_unique<Loopback>(CorpusRoot());
      loopback->Configure(*jobs.Session());
    }
    ApplySession(o.session, jobs, {&TCustomeBayBulkData::kRules, &TCustomeBayFileTransfer::kRules});
    // The files component is pointed at the session and HTTP object of jobs, so the session
    // options are applied once and hold for both.
    files.SetSession(jobs.Session());
    files.SetHTTP(jobs.HTTP());
  }

  // One call; false with the error record on stderr unless Ctrl-C stopped it.
  bool Run(TeBay& c, const char* step) {
    if (RunInterruptible(c)) return true;
    progress.Done();
    // Ctrl-C is not a failure of the call, so no error record is printed. Callers see false in
    // both cases and ask Interrupted() again to choose the exit status.
    if (cli::Interrupted()) return false;
    TORVOError e = c.Error();
    // For a failed upload the line starts "orvo: uploadFile failed: ", followed by the error kind,
    // its code and its text.
    const std::string line =
        std::string("orvo: ") + step + " failed: " + ErrorKindName(e.EType) + ", code " + e.ECode + ": " + e.EStr;
    std::fprintf(stderr, "%s\n", Masked(line, *c.Session()).c_str());
    std::fputs(AttemptLines(e, *c.Session()).c_str(), stderr);
    return false;
  }

  // A command that takes the job over, with the session options of this run.
  std::string Command(const char* verb, const std::string& job, bool* masked) const {
    // For the verb status and job 5000000004 this gives "orvo bulk status 5000000004" plus the
    // session arguments. The masked flag is passed on so that Stopped can explain the asterisks in
    // the printed command.
    return std::string("orvo bulk ") + verb + " " + job + SessionArguments(o.session, masked);
  }

  // The end of a run stopped at `step`, by Ctrl-C or by a failure (whose record is on stderr
  // already): what is true of the job there, and what takes it over.
  int Stopped(Step step, const std::string& job) {
    progress.Done();
    // Read once, so that the message and the exit status agree even if Ctrl-C arrives while the
    // text is being built.
    const bool interrupted = cli::Interrupted();
    const std::string lead = interrupted ? "orvo: interrupted; " : "orvo: ";
    // Handled before the rest because there is no job id yet: the job argument is empty here and
    // no command could be printed.
    if (step == Step::kCreate) {
      std::fprintf(stderr, "%sno job id came back: there is no job to take over\n", lead.c_str());
      return interrupted ? kExitInterrupted : kExitFailed;
    }
    if (loopback) {
      std::fprintf(stderr, "%sjob %s lived in the loopback service of this run, which ends with it: no command can "
                   "take it over\n", lead.c_str(), job.c_str());
      return interrupted ? kExitInterrupted : kExitFailed;
    }
    bool masked = false;
    std::string says;
    switch (step) {
      case Step::kUpload:
        says = "job " + job + " was created, but its feed was not uploaded, so it cannot run. Remove it with: " +
               Command("abort", job, &masked);
        break;
      case Step::kStart:
        says = "job " + job + " holds its feed, but was not started. Remove it with: " + Command("abort", job, &masked);
        break;
      // The only step with three commands to offer: the job is running at the service and can be
      // followed, fetched or stopped.
      case Step::kFollow:
        says = "job " + job + " goes on at the service. Follow it with: " + Command("status", job, &masked) +
               "; fetch its responses with: " + Command("download", job, &masked) +
               " (or stop it: " + Command("abort", job, &masked) + ")";
        break;
      case Step::kDownload:
        says = "job " + job + " has completed. Fetch its responses with: " + Command("download", job, &masked);
        break;
      // Already returned above; the case is there so that the switch names each step.
      case Step::kCreate:
        break;
    }
    if (masked) says += " (**** stands for the value given to --set)";
    std::fprintf(stderr, "%s%s\n", lead.c_str(), says.c_str());
    return interrupted ? kExitInterrupted : kExitFailed;
  }

  // The job's profile, or null when the call failed.
  TeBayBD_JobProfile* Status(const std::string& job) {
    // The component's one request object is reused for each question, so the job id is set anew
    // before the call.
    jobs.getJobStatus().Request()->jobId()->SetValue(job);
    if (!Run(jobs, "getJobStatus")) return nullptr;
    auto* list = jobs.getJobStatus().Response()->jobProfile();
    // A call that succeeds with an empty list also gives null, after its own message, since Get(0)
    // needs at least one profile.
    if (list->Count() == 0) {
      std::fprintf(stderr, "orvo: getJobStatus: the service gave no profile of job %s\n", job.c_str());
      return nullptr;
    }
    // Callers neither delete the profile nor keep it past the next status question; the polling
    // loop fetches a new one each round.
    return list->Get(0);
  }

  // A null value becomes an empty string, so callers can test for a missing field with empty().
  static std::string Text(TXWSDLType* v) { return v->IsNull() ? std::string() : v->GetW3CValue(); }

  // Gives, for example, "job 5000000004: Completed, 100% complete"; the part after the comma is
  // left out when the service sent no percentage.
  std::string StatusLine(const std::string& job, TeBayBD_JobProfile* p) {
    std::string line = "job " + job + ": " + Text(p->jobStatus());
    if (!p->percentComplete()->IsNull()) line += ", " + Text(p->percentComplete()) + "% complete";
    return line;
  }

  // The download of a completed job's responses; `inRun` when a whole run reached it.
  int Download(const std::string& job, TeBayBD_JobProfile* profile, bool inRun) {
    // The file reference, not the job status, decides whether there is something to fetch. Without
    // one the method fails before making a call.
    const std::string reference = Text(profile->fileReferenceId());
    if (reference.empty()) {
      std::fprintf(stderr, "orvo: job %s has no responses file yet (%s)\n", job.c_str(), Text(profile->jobStatus()).c_str());
      return kExitFailed;
    }
    progress.Say("job " + job + ": downloading the responses file " + reference);
    auto* down = files.downloadFile().Request();
    down->taskReferenceId()->SetValue(job);
    down->fileReferenceId()->SetValue(reference);
    if (!Run(files, "downloadFile")) {
      // Within a run the user needs to be told how to fetch the file later. From the download
      // command that advice would only repeat what was just typed, so the exit status is enough.
      if (inRun) return Stopped(Step::kDownload, job);
      return cli::Interrupted() ? kExitInterrupted : kExitFailed;
    }
    // A reference into the response, not a copy. It is used up to the call of Summary, with no
    // further service call in between.
    TMemoryStream& data = files.downloadFile().Response()->fileAttachment()->Data()->Value();
    // Without --responses, job 5000000004 is written to 5000000004_responses.xml in the current
    // directory.
    const std::string target = o.responses.empty() ? job + "_responses.xml" : o.responses;
    // Binary mode keeps line ends as they came. A file already at that path is overwritten.
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.Memory()), static_cast<std::streamsize>(data.Size()));
    // Closed before the check, because buffered data may only reach the disk here. The one test
    // below then covers a failed open, a failed write and a failed flush.
    out.close();
    if (!out) {
      progress.Done();
      std::fprintf(stderr, "orvo: cannot write the responses file %s\n", target.c_str());
      return kExitFailed;
    }
    progress.Say("job " + job + ": downloaded " + std::to_string(data.Size()) + " bytes");
    progress.Done();
    std::printf("responses: %s\n", target.c_str());
    // Parses the bytes still in memory and makes the result the exit status, so a file that was
    // saved but does not parse still ends as a failure.
    return Summary(data);
  }

  // Per outcome, the count and the first errors with the SKU or item id of their entries.
  static int Summary(TMemoryStream& data) {
    auto responses = TeBayMD_BulkDataExchangeResponses::Make();
    // The stream may stand at its end after being filled, so reading has to start from the
    // beginning again.
    data.SetPosition(0);
    try {
      responses->LoadFromStream(data);
    } catch (const EXmlReadError& e) {
      std::fprintf(stderr, "orvo: the responses file does not read: %s\n", e.Reason().c_str());
      return kExitFailed;
    } catch (const Exception& e) {
      std::fprintf(stderr, "orvo: the responses file does not read: %s\n", e.what());
      return kExitFailed;
    }
    std::map<std::string, int> counts;
    std::vector<std::string> firstErrors;
    // Reads one value by path and gives an empty string when the path does not resolve, leads to
    // something other than a simple value, or the value is null. An entry without errors thus
    // needs no special case.
    auto text = [](const TXWSDLClass& obj, std::string_view path) {
      try {
        auto* v = DynCast<TXWSDLType>(PNVFindPath(obj, path));
        return v && !v->IsNull() ? v->GetW3CValue() : std::string();
      } catch (const EPnvReadError&) {
        return std::string();
      }
    };
    // Walks the properties through their type information, so lists of each call type are read
    // without being named here. Properties that are not arrays are skipped.
    RTTIEntry e(responses.get(), responses->getRTTIID());
    for (int i = 0; i < e->PropCnt; ++i) {
      auto* list = DynCast<TXWSDLArray>(TXWSDLClass::BuiltChild(responses.get(), *e->PropList[static_cast<size_t>(i)]));
      if (!list) continue;
      for (int32_t k = 0; k < list->Count(); ++k) {
        const TXWSDLClass& entry = *list->Get(k);
        std::string ack = text(entry, "Ack");
        ++counts[ack.empty() ? "(no Ack)" : ack];
        std::string message = text(entry, "Errors(0).ShortMessage");
        // The limit of five is for the whole file, not per list. It comes after the counting, so
        // entries beyond it still appear in the totals.
        if (message.empty() || firstErrors.size() >= 5) continue;
        std::string who = text(entry, "SKU"), item = text(entry, "ItemID");
        // Prefers the SKU, then the item id, then the position counted from one within its list: k
        // = 2 without either id reads "entry 3".
        who = !who.empty() ? "SKU " + who : !item.empty() ? "item " + item : "entry " + std::to_string(k + 1);
        firstErrors.push_back(std::string(TORVORTTICache::Name(e.get(), i)) + " " + who + ": " + ack + " " +
                              text(entry, "Errors(0).ErrorCode") + " " + message);
      }
    }
    // These three lines are printed even for a file without entries, because indexing the map
    // inserts a missing outcome with 0. The loop after it adds whatever other outcomes occurred.
    for (const char* outcome : {"Success", "Warning", "Failure"}) std::printf("%-8s %d\n", outcome, counts[outcome]);
    for (const auto& [ack, n] : counts)
      if (ack != "Success" && ack != "Warning" && ack != "Failure") std::printf("%-8s %d\n", ack.c_str(), n);
    for (const std::string& line : firstErrors) std::printf("  %s\n", line.c_str());
    // Success means the file could be read; entries with the outcome Failure do not change the
    // exit status.
    return kExitOk;
  }

  int RunJob() {
    std::error_code ec;
    // Checked before the first call, so a mistyped path leaves no job behind at the service. The
    // error_code form makes a missing file a plain false instead of an exception.
    if (!fs::is_regular_file(o.feed, ec)) throw Misuse{"bulk run: no feed file " + o.feed};
    jobs.createUploadJob().Request()->uploadJobType()->SetValue(o.type);
    jobs.createUploadJob().Request()->UUID()->SetValue(TeBay::getUUID(false));
    if (!Run(jobs, "createUploadJob")) return Stopped(Step::kCreate, {});
    const std::string job = Text(jobs.createUploadJob().Response()->jobId());
    // This reference names the place for the feed. The responses have a different one, which
    // Download takes from the job's profile.
    const std::string input = Text(jobs.createUploadJob().Response()->fileReferenceId());
    progress.Say("job " + job + ": created; uploading " + o.feed + " (" + std::to_string(fs::file_size(o.feed, ec)) +
                 " bytes)");
    auto* up = files.uploadFile().Request();
    up->taskReferenceId()->SetValue(job);
    up->fileReferenceId()->SetValue(input);
    up->fileAttachment()->Data()->SetFileName(o.feed);
    if (!Run(files, "uploadFile")) return Stopped(Step::kUpload, job);
    progress.Say("job " + job + ": uploaded " + std::to_string(fs::file_size(o.feed, ec)) + " bytes; starting");
    jobs.startUploadJob().Request()->jobId()->SetValue(job);
    if (!Run(jobs, "startUploadJob")) return Stopped(Step::kStart, job);
    progress.Say("job " + job + ": started");
    // There is no time limit: the loop ends with a final status, a failed status call or Ctrl-C. A
    // status that is not one of the three tested below means another round.
    while (true) {
      if (cli::Interrupted()) return Stopped(Step::kFollow, job);
      TeBayBD_JobProfile* p = Status(job);
      // A failed question says nothing against the job, which was started and goes on, so the user
      // is told how to follow it.
      if (!p) return Stopped(Step::kFollow, job);
      const std::string status = Text(p->jobStatus());
      progress.Say(StatusLine(job, p));
      if (status == "Completed") return Download(job, p, true);
      // Final states without a download. Taking the job over would be pointless, so this does not
      // go through Stopped.
      if (status == "Failed" || status == "Aborted") {
        progress.Done();
        std::fprintf(stderr, "orvo: job %s ended %s\n", job.c_str(), status.c_str());
        return kExitFailed;
      }
      if (!SleepInterruptible(o.pollSeconds)) return Stopped(Step::kFollow, job);
    }
  }
};

// A call of a command that takes a job over: 130 after Ctrl-C, else 1.
int Failed() { return cli::Interrupted() ? kExitInterrupted : kExitFailed; }

}  // namespace

void AddBulkCommands(CLI::App& app, Commands& commands) {
  // Each handler copies this pointer, which keeps the options alive after this function returns
  // and until the handler runs. The responses field is an output path for run and download but the
  // input file for summary.
  auto o = std::make_shared<BulkOptions>();
  auto* bulk = app.add_subcommand("bulk", "Large Merchant Services jobs");
  bulk->require_subcommand(1);
  bulk->footer(
      "Examples:\n"
      "  orvo bulk run feed.xml --type AddFixedPriceItem --loopback --poll 1\n"
      "  orvo bulk run feed.xml --type ReviseInventoryStatus --session sessions.ini --section Production\n"
      "  orvo bulk status 5000000004 --session sessions.ini\n"
      "  orvo bulk download 5000000004 --responses out.xml --session sessions.ini\n"
      "  orvo bulk summary out.xml\n"
      "\n"
      "Ctrl-C stops a run (exit status 130) and says which of these commands take the job over.");

  auto* run = bulk->add_subcommand("run", "create, upload, start, follow and download a whole job");
  run->add_option("feed", o->feed, "the request file (BulkDataExchangeRequests)")->required();
  run->add_option("--type", o->type, "the job type, the call of its entries (AddFixedPriceItem)")->required();
  run->add_option("--responses", o->responses, "where the responses file goes (default JOB_responses.xml)");
  run->add_option("--poll", o->pollSeconds, "seconds between status questions")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  AddSessionOptions(run, o->session);
  // The temporary Bulk lives until RunJob has returned, so the connection and any loopback service
  // last for the whole job.
  commands.push_back({run, [o] { return Bulk(*o).RunJob(); }});

  auto* status = bulk->add_subcommand("status", "a job's status");
  status->add_option("job", o->job, "the job id")->required();
  AddSessionOptions(status, o->session);
  commands.push_back({status, [o] {
                        Bulk b(*o);
                        TeBayBD_JobProfile* p = b.Status(o->job);
                        if (!p) return Failed();
                        std::printf("%s\n", b.StatusLine(o->job, p).c_str());
                        // The temporary strings behind the c_str() pointers live until the end of
                        // the full printf expression, so they must stay inside the call.
                        std::printf("type %s, responses file %s\n", Bulk::Text(p->jobType()).c_str(),
                                    Bulk::Text(p->fileReferenceId()).empty() ? "(none yet)"
                                                                             : Bulk::Text(p->fileReferenceId()).c_str());
                        return kExitOk;
                      }});

  auto* download = bulk->add_subcommand("download", "download a completed job's responses");
  download->add_option("job", o->job, "the job id")->required();
  download->add_option("--responses", o->responses, "where the responses file goes (default JOB_responses.xml)");
  AddSessionOptions(download, o->session);
  commands.push_back({download, [o] {
                        Bulk b(*o);
                        TeBayBD_JobProfile* p = b.Status(o->job);
                        // Passes false for inRun, so a failed download ends with an exit status
                        // alone.
                        return p ? b.Download(o->job, p, false) : Failed();
                      }});

  auto* abort = bulk->add_subcommand("abort", "abort a job");
  abort->add_option("job", o->job, "the job id")->required();
  AddSessionOptions(abort, o->session);
  // Sends the abort without asking for the status first; whether the job can still be stopped is
  // left to the service.
  commands.push_back({abort, [o] {
                        Bulk b(*o);
                        b.jobs.abortJob().Request()->jobId()->SetValue(o->job);
                        if (!b.Run(b.jobs, "abortJob")) return Failed();
                        std::printf("job %s aborted\n", o->job.c_str());
                        return kExitOk;
                      }});

  auto* summary = bulk->add_subcommand("summary", "the outcomes of a responses file already downloaded");
  summary->add_option("responses", o->responses, "the responses file (BulkDataExchangeResponses)")->required();
  // Works offline: it builds no Bulk and takes no session options.
  commands.push_back({summary, [o] {
                        MerchantDataUnits units;
                        TMemoryStream data;
                        try {
                          data.LoadFromFile(o->responses);
                        } catch (const Exception&) {
                          // An unreadable path counts as wrong use of the command, like a missing
                          // feed in RunJob, while a file that loads but does not parse is reported
                          // by Summary.
                          throw Misuse{"bulk summary: cannot read " + o->responses};
                        }
                        return Bulk::Summary(data);
                      }});
}

}  // namespace orvo::cli
