// A loopback stand-in of the File Transfer and Bulk Data Exchange services, as a handler of a
// test server (in-process, or as the program orvo_lms_stand_in in a child process):
//
//   HttpTestServer server;
//   LmsStandIn lms;
//   lms.Install(server);     // both services answer at every path of the server
//
// It dispatches on X-EBAY-SOA-OPERATION-NAME and checks the SOA header lines (the operation's
// service version, a global id and a security token line); what it refuses is answered with
// ack Failure and an error whose message says why, and kept in Refusals(). It keeps jobs:
//  - createUploadJob gives a new job with its jobId and the fileReferenceId of its input;
//  - uploadFile reads the multipart/related body by its Content-Type (the boundary, `start`
//    naming the document part), finds the file part by the cid of the document's XOP include,
//    and unzips the file (its first entry), which must be declared "gzip";
//  - startUploadJob runs the job: the response file holds one AddFixedPriceItemResponse per
//    AddFixedPriceItemRequest of the uploaded BulkDataExchangeRequests, with Ack Success and the
//    request's SKU;
//  - getJobStatus reports the job profile: InProcess at the first question after the start,
//    then Completed with the fileReferenceId of the response file;
//  - downloadFile answers multipart/related in the shape of the service's answers: the document
//    part, then the ZIP part holding the file as one entry "<jobId>_responses.xml". The input
//    file's reference gives the uploaded archive back as it came;
//  - abortJob makes a job that has not completed Aborted.
// Every other operation is refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_server.h"

namespace orvo::testing {

inline constexpr std::string_view kLmsNamespace = "http://www.ebay.com/marketplace/services";

class LmsStandIn {
 public:
  struct Job {
    std::string id;
    std::string inputFileReferenceId;
    std::string uploadJobType;
    std::string status;            // Created, InProcess, Completed, Aborted
    std::string uploadedArchive;   // the file part as it came
    std::string uploadedFile;      // its first entry, unzipped
    std::string uploadedFormat;    // the declared fileFormat
    std::string responseFileReferenceId;
    std::string responseFile;
    int statusQuestions = 0;
  };

  // With `unzipUploads` false an upload is kept as it came and unzipped only when its job runs
  // (the benchmarks time the client, not the stand-in).
  explicit LmsStandIn(bool unzipUploads = true) : unzipUploads_(unzipUploads) {}

  // Sets the server's handler to this stand-in, which must outlive the server's use of it.
  void Install(TestServer& server);
  Reply Handle(const RecordedRequest& request);

  std::vector<Job> Jobs() const;
  std::vector<std::string> Refusals() const;

 private:
  Reply Refuse(std::string_view operation, std::string_view why);
  Reply CreateUploadJob(const RecordedRequest& r);
  Reply UploadFile(const RecordedRequest& r);
  Reply StartUploadJob(const RecordedRequest& r);
  Reply GetJobStatus(const RecordedRequest& r);
  Reply DownloadFile(const RecordedRequest& r);
  Reply AbortJob(const RecordedRequest& r);
  Job* FindJob(std::string_view id);

  // A download answer, built once per file reference.
  struct Answer {
    std::shared_ptr<const std::string> body;
    std::string type;
  };

  const bool unzipUploads_;
  mutable std::mutex lock_;
  std::map<std::string, Job> jobs_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> refusals_;
  uint64_t next_ = 5000000001;
};

// Helpers the stand-in is built on, usable by tests on their own (independent of the library).

// The parameter `name` of a header value such as a Content-Type ("" when absent), quotes removed.
std::string HeaderParameter(std::string_view value, std::string_view name);

struct MimePart {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string Header(std::string_view name) const;  // "" when absent (names ignore case)
};
// The parts of a multipart body with `boundary`; throws std::runtime_error when the body does
// not follow the frame (a missing delimiter, part headers without their end).
std::vector<MimePart> SplitMultipart(std::string_view body, std::string_view boundary);

// The first entry of a ZIP archive (stored or deflated), read by its local header and checked
// against its CRC-32; throws std::runtime_error otherwise. `name` receives the entry's name.
std::string UnzipFirstEntry(std::string_view archive, std::string* name = nullptr);
// An archive of one entry, deflated at `level`, or stored with level 0.
std::string ZipOneEntry(std::string_view name, std::string_view content, int level = 6);

// The text of the first element named `localName` (namespaces ignored) in the document, or of
// its attribute `attribute` when given; nullopt-like "" with `found` false when there is none.
// Throws std::runtime_error for a document that is not well-formed.
std::string XmlValue(std::string_view document, std::string_view localName, bool* found = nullptr,
                     std::string_view attribute = {});

}  // namespace orvo::testing
