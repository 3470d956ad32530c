// `orvo bulk`: a whole job on the loopback service, and a job interrupted by Ctrl-C and taken
// over with `bulk status` and `bulk download` against the stand-in of the services.
#include <signal.h>

#include "tests/support/http_test_server.h"
#include "tests/support/lms_stand_in.h"
#include "tests/tools/cli/cli_test.h"

namespace orvo::cli_test {
namespace {

namespace fs = std::filesystem;
using orvo::testing::ReadFile;
using orvo::testing::WriteFile;

const char kFeed[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BulkDataExchangeRequests xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Header><Version>1255</Version></Header>"
    "<AddFixedPriceItemRequest><Item><SKU>SKU-A</SKU><Title>First</Title></Item></AddFixedPriceItemRequest>"
    "<AddFixedPriceItemRequest><Item><SKU>SKU-B</SKU><Title>Second</Title></Item></AddFixedPriceItemRequest>"
    "</BulkDataExchangeRequests>\n";

TEST(BulkRun, AWholeJobWithItsProgressLines) {
  Home home;
  WriteFile(home / "feed.xml", kFeed);
  Outcome o = home.Run({"bulk", "run", "feed.xml", "--type", "AddFixedPriceItem", "--loopback", "--poll", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Not on a terminal: one plain line per step on stderr, in order.
  const std::string size = std::to_string(sizeof kFeed - 1);
  const std::string expected = "job 5000000001: created; uploading feed.xml (" + size + " bytes)\n"
                               "job 5000000001: uploaded " + size + " bytes; starting\n"
                               "job 5000000001: started\n"
                               "job 5000000001: InProcess, 50.0% complete\n"
                               "job 5000000001: Completed, 100.0% complete\n"
                               "job 5000000001: downloading the responses file 5000000003\n";
  EXPECT_TRUE(o.err.starts_with(expected)) << o.err;
  EXPECT_NE(o.err.find("job 5000000001: downloaded "), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find('\r'), std::string::npos);
  EXPECT_EQ(o.out, "responses: 5000000001_responses.xml\nSuccess  2\nWarning  0\nFailure  0\n");
  std::string responses = ReadFile(home / "5000000001_responses.xml");
  EXPECT_NE(responses.find("<SKU>SKU-A</SKU>"), std::string::npos) << responses;
  EXPECT_NE(responses.find("<SKU>SKU-B</SKU>"), std::string::npos) << responses;
}

// The stand-in of the services, in this process, behind a session file.
struct StandIn {
  orvo::testing::HttpTestServer server;
  orvo::testing::LmsStandIn lms;
  StandIn(const Home& home) {
    lms.Install(server);
    WriteFile(home / "lms.ini", "[EBAYSESSION]\nAppID=app\nToken=token\nGlobalID=EBAY-US\nBulkDataUrl=" +
                                    server.Url("/bd") + "\nFileTransferUrl=" + server.Url("/ft") + "\n");
  }
};

TEST(BulkRun, AnInterruptedJobIsTakenOverWithStatusAndDownload) {
  Home home;
  StandIn standIn(home);
  WriteFile(home / "feed.xml", kFeed);
  OrvoProcess run({"bulk", "run", "feed.xml", "--type", "AddFixedPriceItem", "--session", "lms.ini", "--poll", "3600"},
                  home.env, {}, home.dir.path().string());
  // Waiting for the next status question, it is interrupted.
  ASSERT_TRUE(run.WaitForErr("InProcess, 50.0% complete\n"));
  run.Signal(SIGINT);
  Outcome o = run.Wait();
  ASSERT_EQ(standIn.lms.Jobs().size(), 1u);
  const std::string job = standIn.lms.Jobs()[0].id;
  EXPECT_EQ(o.status, 130);
  // The commands that take the job over carry the session options of the run.
  EXPECT_NE(o.err.find("orvo: interrupted; job " + job + " goes on at the service. Follow it with: orvo bulk status " +
                       job + " --session lms.ini; fetch its responses with: orvo bulk download " + job +
                       " --session lms.ini (or stop it: orvo bulk abort " + job + " --session lms.ini)\n"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(fs::exists(home / (job + "_responses.xml")));

  Outcome status = home.Run({"bulk", "status", job, "--session", "lms.ini"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.out, "job " + job + ": Completed, 100.0% complete\ntype AddFixedPriceItem, responses file " +
                            standIn.lms.Jobs()[0].responseFileReferenceId + "\n");

  Outcome down = home.Run({"bulk", "download", job, "--session", "lms.ini", "--responses", "out.xml"});
  EXPECT_EQ(down.status, 0) << down.err;
  EXPECT_EQ(down.out, "responses: out.xml\nSuccess  2\nWarning  0\nFailure  0\n");
  EXPECT_EQ(ReadFile(home / "out.xml"), standIn.lms.Jobs()[0].responseFile);
  EXPECT_TRUE(standIn.lms.Refusals().empty());
}

TEST(BulkRun, AJobIsAbortedAndAFailedStepIsTheErrorRecord) {
  Home home;
  StandIn standIn(home);
  WriteFile(home / "feed.xml", kFeed);
  OrvoProcess run({"bulk", "run", "feed.xml", "--type", "AddFixedPriceItem", "--session", "lms.ini", "--poll", "3600"},
                  home.env, {}, home.dir.path().string());
  ASSERT_TRUE(run.WaitForErr("InProcess"));
  run.Signal(SIGINT);
  run.Wait();
  const std::string job = standIn.lms.Jobs().at(0).id;
  Outcome abort = home.Run({"bulk", "abort", job, "--session", "lms.ini"});
  EXPECT_EQ(abort.status, 0) << abort.err;
  EXPECT_EQ(abort.out, "job " + job + " aborted\n");
  EXPECT_EQ(standIn.lms.Jobs().at(0).status, "Aborted");

  // A job the service does not know: the service's refusal, exit status 1.
  Outcome unknown = home.Run({"bulk", "status", "999", "--session", "lms.ini"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "orvo: getJobStatus failed: service error, code 2: EBAY Error : no job 999\n");
  Outcome notYet = home.Run({"bulk", "download", job, "--session", "lms.ini"});
  EXPECT_EQ(notYet.status, 1);
  EXPECT_EQ(notYet.err, "orvo: job " + job + " has no responses file yet (Aborted)\n");
}

// A run stopped at a step, by a failure or by Ctrl-C, says what is true of the job there and
// prints only the commands that can take it over, with the run's session options (a secret's
// value masked); a failure is no interruption.
TEST(BulkRun, AStoppedRunSaysWhatIsTrueOfTheStepReached) {
  Home home;
  StandIn standIn(home);
  WriteFile(home / "feed.xml", kFeed);
  WriteFile(home / "broken.xml", "this is no feed");
  const std::string unused = "http://127.0.0.1:" + std::to_string(orvo::testing::UnusedPort()) + "/ft";
  struct {
    const char* feed;
    std::vector<std::string> more;
    const char* failed;  // the step's error record
    std::string says;    // what follows "orvo: job " and the job id
  } rows[] = {
      // The upload goes nowhere: the job was only created.
      {"feed.xml", {"--set", "FileTransferUrl=" + unused, "--retries", "1"}, "orvo: uploadFile failed: transport failure",
       " was created, but its feed was not uploaded, so it cannot run. Remove it with: orvo bulk abort JOB --session "
       "lms.ini --set FileTransferUrl=" + unused + " --retries 1\n"},
      // The stand-in cannot read the feed: the job holds it but never started.
      {"broken.xml", {"--set", "Token=token-secret-5"}, "orvo: startUploadJob failed: service error",
       " holds its feed, but was not started. Remove it with: orvo bulk abort JOB --session lms.ini --set 'Token=****' "
       "(**** stands for the value given to --set)\n"},
  };
  for (const auto& r : rows) {
    std::vector<std::string> args = {"bulk", "run", r.feed, "--type", "AddFixedPriceItem", "--session", "lms.ini"};
    args.insert(args.end(), r.more.begin(), r.more.end());
    Outcome o = home.Run(args);
    const std::string job = standIn.lms.Jobs().back().id;
    std::string says = r.says;
    for (size_t at = says.find("JOB"); at != std::string::npos; at = says.find("JOB")) says.replace(at, 3, job);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find(r.failed), std::string::npos) << o.err;
    EXPECT_TRUE(o.err.ends_with("\norvo: job " + job + says)) << o.err;
    EXPECT_EQ(o.err.find("interrupted"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("goes on"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("secret"), std::string::npos) << o.err;
  }
}

// A job of the loopback service lives as long as the program: nothing takes it over.
TEST(BulkRun, ALoopbackJobCannotBeTakenOver) {
  Home home;
  WriteFile(home / "feed.xml", kFeed);
  OrvoProcess run({"bulk", "run", "feed.xml", "--type", "AddFixedPriceItem", "--loopback", "--poll", "3600"}, home.env,
                  {}, home.dir.path().string());
  ASSERT_TRUE(run.WaitForErr("InProcess, 50.0% complete\n"));
  run.Signal(SIGINT);
  Outcome o = run.Wait();
  EXPECT_EQ(o.status, 130);
  EXPECT_TRUE(o.err.ends_with("orvo: interrupted; job 5000000001 lived in the loopback service of this run, which ends "
                              "with it: no command can take it over\n"))
      << o.err;
  EXPECT_EQ(o.err.find("orvo bulk "), std::string::npos) << o.err;
}

// On a terminal the progress line is rewritten in place, cut to the terminal's width, so that a
// long line never wraps and leaves rows behind.
TEST(BulkRun, TheProgressLineFitsTheTerminal) {
  Home home;
  // A name of characters of two bytes: the width counts characters.
  const std::string feed = "a-f\u00e9\u00e9d-file-with-a-name-long-enough-to-wrap-a-narrow-terminal.xml";
  WriteFile(home / feed, kFeed);
  const int columns = 44;
  OrvoProcess run({"bulk", "run", feed, "--type", "AddFixedPriceItem", "--loopback", "--poll", "1"}, home.env, {},
                  home.dir.path().string(), {}, columns);
  Outcome o = run.Wait();
  ASSERT_EQ(o.status, 0) << o.err;
  // Each rewrite: CR, erase the row, the line; the last ends with the terminal's CR LF.
  std::vector<std::string> lines;
  for (size_t at = o.err.find("\r\033[K"); at != std::string::npos;) {
    size_t next = o.err.find("\r\033[K", at + 1);
    std::string line = o.err.substr(at + 4, next == std::string::npos ? std::string::npos : next - at - 4);
    if (line.ends_with("\r\n")) line.resize(line.size() - 2);
    lines.push_back(line);
    at = next;
  }
  ASSERT_GE(lines.size(), 5u) << o.err;
  EXPECT_EQ(lines.front(), "job 5000000001: created; uploading a-f\u00e9\u00e9...");
  for (const std::string& line : lines) {
    size_t characters = 0;
    for (char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LT(characters, static_cast<size_t>(columns)) << line;
  }
  EXPECT_TRUE(lines.back().starts_with("job 5000000001: downloaded ")) << lines.back();
}

// The summary of a responses file: the count per outcome, then the first errors with what
// names their entries.
TEST(BulkSummary, CountsPerOutcomeAndTheFirstErrors) {
  Home home;
  const std::string ns = "xmlns=\"urn:ebay:apis:eBLBaseComponents\"";
  WriteFile(home / "responses.xml",
            "<BulkDataExchangeResponses " + ns + ">"
            "<AddFixedPriceItemResponse><Ack>Success</Ack><SKU>S1</SKU></AddFixedPriceItemResponse>"
            "<AddFixedPriceItemResponse><Ack>Warning</Ack><SKU>S2</SKU><Errors><ShortMessage>Check the title."
            "</ShortMessage><ErrorCode>21917</ErrorCode></Errors></AddFixedPriceItemResponse>"
            "<ReviseInventoryStatusResponse><Ack>Failure</Ack><Errors><ShortMessage>No such item.</ShortMessage>"
            "<ErrorCode>17</ErrorCode></Errors><InventoryStatus><ItemID>1100</ItemID></InventoryStatus>"
            "</ReviseInventoryStatusResponse>"
            "<RelistFixedPriceItemResponse><Ack>Failure</Ack><ItemID>1200</ItemID><Errors><ShortMessage>Ended "
            "already.</ShortMessage><ErrorCode>1047</ErrorCode></Errors></RelistFixedPriceItemResponse>"
            "</BulkDataExchangeResponses>");
  Outcome o = home.Run({"bulk", "summary", "responses.xml"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "Success  1\nWarning  1\nFailure  2\n"
            "  AddFixedPriceItemResponse SKU S2: Warning 21917 Check the title.\n"
            "  RelistFixedPriceItemResponse item 1200: Failure 1047 Ended already.\n"
            "  ReviseInventoryStatusResponse entry 1: Failure 17 No such item.\n");

  // A recorded responses file of the corpus.
  const fs::path recorded = fs::path(ORVO_SOURCE_DIR) /
                            "../shared/corpus/merchantdata/BulkDataExchangeResponses-AddFixedPriceItem-failure-14004-it.xml";
  if (!fs::exists(recorded)) GTEST_SKIP() << "no corpus beside the source tree";
  const std::string doc = ReadFile(recorded);
  Outcome c = home.Run({"bulk", "summary", recorded.string()});
  EXPECT_EQ(c.status, 0) << c.err;
  const std::string line = "  AddFixedPriceItemResponse entry 1: Failure " + orvo::testing::XmlValue(doc, "ErrorCode") +
                           " " + orvo::testing::XmlValue(doc, "ShortMessage") + "\n";
  EXPECT_TRUE(c.out.starts_with("Success  0\nWarning  0\nFailure  2\n" + line)) << c.out;
  EXPECT_EQ(home.Run({"bulk", "summary", "missing.xml"}).status, 2);
}

}  // namespace
}  // namespace orvo::cli_test
