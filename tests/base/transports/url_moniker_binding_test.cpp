// The URL-moniker client binding against the loopback servers: the order of its callbacks, its
// four time-outs, restarts, aborts, a start while busy, redirects, and destruction during a
// binding.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <orvo/base/transports/orvo_url_moniker.h>
#include <orvo/platform/http/mmtimer.h>
#include <orvo/platform/rtl/tick.h>
#include "tests/base/transports/transport_harness.h"
#include "tests/support/http_test_server.h"
#include "tests/support/raw_test_server.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;
using testing::HttpTestServer;
using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;
using Method = TORVOUrlMonikerMethod;

// Writes down every callback before the client answers it.
class RecordingMoniker : public TORVOUrlMoniker {
 public:
  RecordingMoniker() : TORVOUrlMoniker(nullptr) {}
  // BeforeDestruction has to run here, while the lock, the list and the overrides still exist;
  // left to the base destructor, a callback of a running binding could meet members that are
  // already gone.
  ~RecordingMoniker() override { BeforeDestruction(); }

  // Returns a copy made under the lock, so a test can read it while callbacks are still adding
  // events.
  std::vector<std::string> Events() {
    std::lock_guard g(lock_);
    return events_;
  }
  // Not covered by the lock, so a test reads it only after StartSync has returned.
  uint32_t bindFlags = 0;

  HRESULT OnStartBinding(uint32_t reserved, std::shared_ptr<urlmon::IBinding> binding) override {
    Note("start");
    return TORVOUrlMoniker::OnStartBinding(reserved, std::move(binding));
  }
  HRESULT GetBindInfo(uint32_t* flags, urlmon::BindInfo* info) override {
    Note("bindinfo");
    HRESULT hr = TORVOUrlMoniker::GetBindInfo(flags, info);
    // Copied after the base class has filled in the flags; before that call they would not yet be
    // the client's choice.
    bindFlags = *flags;
    return hr;
  }
  HRESULT BeginningTransaction(std::string_view url, std::string_view headers, uint32_t reserved,
                               std::string* extra) override {
    Note("transaction");
    return TORVOUrlMoniker::BeginningTransaction(url, headers, reserved, extra);
  }
  HRESULT OnProgress(uint32_t progress, uint32_t max, uint32_t code, std::string_view text) override {
    Note("progress " + std::to_string(code));
    return TORVOUrlMoniker::OnProgress(progress, max, code, text);
  }
  HRESULT OnResponse(uint32_t status, std::string_view headers, std::string_view request, std::string* extra) override {
    Note("response " + std::to_string(status));
    return TORVOUrlMoniker::OnResponse(status, headers, request, extra);
  }
  HRESULT OnDataAvailable(uint32_t flags, uint32_t size, const urlmon::FormatEtc* format,
                          urlmon::StgMedium* medium) override {
    // The first flag wins, so a notification that is both first and last is noted as "data first".
    Note((flags & urlmon::BSCF_FIRSTDATANOTIFICATION)  ? "data first"
         : (flags & urlmon::BSCF_LASTDATANOTIFICATION) ? "data last"
                                                       : "data");
    return TORVOUrlMoniker::OnDataAvailable(flags, size, format, medium);
  }
  HRESULT OnStopBinding(HRESULT result, std::string_view text) override {
    Note("stop " + std::to_string(result));
    return TORVOUrlMoniker::OnStopBinding(result, text);
  }

 private:
  void Note(std::string e) {
    std::lock_guard g(lock_);
    events_.push_back(std::move(e));
  }
  std::mutex lock_;
  std::vector<std::string> events_;
};

// Counts the ends of bindings and of starts, and waits for them.
struct Completion {
  std::mutex lock;
  std::condition_variable changed;
  int completions = 0;
  int bindings = 0;
  // 1 is none of the results the tests expect, so a completion that never came cannot pass for
  // one.
  HRESULT result = 1;

  // Both handlers keep `this`, so this object has to live until the client's last callback has
  // come.
  void Attach(TORVOUrlMoniker& client) {
    client.SetOnComplete([this](TORVOUrlMoniker*, HRESULT hr) {
      std::lock_guard g(lock);
      ++completions;
      result = hr;
      changed.notify_all();
    });
    client.SetOnRequestProgress([this](TORVOUrlMoniker*, uint32_t code, uint32_t, uint32_t) {
      std::lock_guard g(lock);
      // This status comes at the beginning of a binding, so counting it counts the restarts too,
      // which the completion handler does not report.
      if (code == urlmon::BINDSTATUS_FINDINGRESOURCE) ++bindings;
    });
  }
  bool WaitForCompletion() {
    std::unique_lock g(lock);
    // The predicate also catches a completion that came before the wait began. The limit of 20 s
    // is shorter than the 30 s replies of the servers, so a late answer cannot pass for an abort.
    return changed.wait_for(g, 20s, [&] { return completions > 0; });
  }
};

size_t IndexOf(const std::vector<std::string>& events, const std::string& e) {
  auto it = std::find(events.begin(), events.end(), e);
  // A missing event gives SIZE_MAX, which compares as later than every real position.
  return it == events.end() ? SIZE_MAX : static_cast<size_t>(it - events.begin());
}

TEST(UrlMonikerBinding, CallbacksComeInOrder) {
  RawTestServer server;
  Reply reply = Reply::Text(200, testing::PatternBody(300000));
  // 300000 bytes make four chunks of 65536 and one of 37856; the delay between them lets data
  // arrive in several notifications, so that a middle one exists besides the first and the last.
  reply.chunk = 65536;
  reply.chunk_delay = 5ms;
  server.SetReply(reply);
  RecordingMoniker client;
  client.SetURL(server.Url("/doc"));
  ASSERT_EQ(client.StartSync(), 0);
  EXPECT_TRUE(client.ResponseStream().View() == reply.body);
  std::vector<std::string> e = client.Events();
  ASSERT_GE(e.size(), 10u);
  // "start" and "bindinfo" may come in either order, but together they have to fill positions 0
  // and 1.
  EXPECT_EQ(std::min(IndexOf(e, "start"), IndexOf(e, "bindinfo")), 0u);
  EXPECT_EQ(std::max(IndexOf(e, "start"), IndexOf(e, "bindinfo")), 1u);
  // The position of the first occurrence counts. The progress codes are 1 for finding the
  // resource, 11 for sending the request, 4 for the begin and 6 for the end of the download.
  std::vector<size_t> order = {IndexOf(e, "transaction"),  IndexOf(e, "progress 1"), IndexOf(e, "progress 11"),
                               IndexOf(e, "response 200"), IndexOf(e, "progress 4"), IndexOf(e, "data first"),
                               IndexOf(e, "data"),         IndexOf(e, "progress 6"), IndexOf(e, "data last")};
  // Presence is checked separately, because a missing last event would be SIZE_MAX and leave the
  // list sorted.
  for (size_t i = 0; i < order.size(); ++i) EXPECT_NE(order[i], SIZE_MAX) << i;
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(e.back(), "stop 0");
  // The bind flags of a synchronous start without the cache.
  EXPECT_EQ(client.bindFlags,
            urlmon::BINDF_FROMURLMON | urlmon::BINDF_GETNEWESTVERSION | urlmon::BINDF_PRAGMA_NO_CACHE);
}

TEST(UrlMonikerBinding, ResponseHeadersAreSplitAtCrLf) {
  RawTestServer server;
  Reply reply = Reply::Text(200, "ok");
  reply.headers.emplace_back("X-One", "1");
  reply.headers.emplace_back("X-Two", "a: b");
  server.SetReply(reply);
  TORVOUrlMoniker client(nullptr);
  client.SetURL(server.Url("/"));
  ASSERT_EQ(client.StartSync(), 0);
  EXPECT_EQ(client.HTTPStatus(), 200u);
  TStringList& h = client.ResponseHeaders();
  ASSERT_GE(h.Count(), 3);
  // The status line is entry 0 of the list, before the headers.
  EXPECT_EQ(h.Strings(0).rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_GE(h.IndexOf("X-One: 1"), 0);
  // A line is kept whole, so a ": " inside the value does not split it again.
  EXPECT_GE(h.IndexOf("X-Two: a: b"), 0);
  for (const auto& [line, object] : h) {
    // The blank line that ends the header block must not turn into an entry.
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  }
  EXPECT_EQ(client.Body(), "ok");
}

TEST(UrlMonikerBinding, PostSendsBodyHeadersAndCookie) {
  RawTestServer server;
  server.SetReply(Reply::Text(200, "thanks"));
  TORVOUrlMoniker client(nullptr);
  client.SetURL(server.Url("/form"));
  client.SetMethod(Method::Post);
  client.SetBody("a=1&b=2");
  client.RequestHeaders().Add("X-A: 1");
  client.SetCookie("session=abc");
  ASSERT_EQ(client.StartSync(), 0);
  RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.body, "a=1&b=2");
  EXPECT_EQ(r.Header("X-A"), "1");
  EXPECT_NE(r.Header("Cookie").find("session=abc"), std::string::npos) << r.Header("Cookie");
  EXPECT_EQ(client.Body(), "thanks");

  // The client is reused with the body of the POST still set, so it is the method that has to keep
  // it from being sent.
  client.SetMethod(Method::Get);  // a GET carries no body
  ASSERT_EQ(client.StartSync(), 0);
  EXPECT_EQ(server.LastRequest().method, "GET");
  EXPECT_EQ(server.LastRequest().body, "");
}

TEST(UrlMonikerBinding, AnErrorStatusEndsTheBindingWithoutFailure) {
  RawTestServer server;
  server.SetReply(Reply::Text(500, "oops"));
  TORVOUrlMoniker client(nullptr);
  client.SetURL(server.Url("/"));
  // A 500 is a complete HTTP answer, so the start succeeds and the body is kept; a caller has to
  // look at HTTPStatus to notice the error.
  EXPECT_EQ(client.StartSync(), 0);
  EXPECT_EQ(client.LastError(), 0);
  EXPECT_EQ(client.HTTPStatus(), 500u);
  EXPECT_EQ(client.Body(), "oops");
}

TEST(UrlMonikerBinding, HeadWithoutBodyEndsWithoutError) {
  RawTestServer server;
  TORVOUrlMoniker client(nullptr);
  client.SetURL(server.Url("/"));
  client.SetMethod(Method::Head);
  // An answer without data must not be taken for a broken download.
  EXPECT_EQ(client.StartSync(), 0);
  EXPECT_EQ(client.LastError(), 0);
  EXPECT_EQ(client.HTTPStatus(), 200u);
  EXPECT_EQ(server.LastRequest().method, "HEAD");
}

TEST(UrlMonikerBinding, ARedirectReplacesTheAddress) {
  RawTestServer server;
  // The answer depends on the path, so the same server plays both the old and the new address.
  server.SetHandler([&](const RecordedRequest& r) {
    return r.path == "/old" ? Reply::Redirect(301, server.Url("/new")) : Reply::Text(200, "here");
  });
  TORVOUrlMoniker client(nullptr);
  client.SetURL(server.Url("/old"));
  ASSERT_EQ(client.StartSync(), 0);
  EXPECT_TRUE(client.Redirected());
  EXPECT_EQ(client.URL(), server.Url("/new"));
  // Emptied so that the single request counted below belongs to the second start; a visit to /old
  // would make it two. Redirected tells about the latest start only.
  server.ClearRequests();
  ASSERT_EQ(client.StartSync(), 0);  // the next start goes to the new address at once
  EXPECT_FALSE(client.Redirected());
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.LastRequest().path, "/new");
}

TEST(UrlMonikerBinding, TimeOuts) {
  struct Row {
    const char* what;
    // In milliseconds, each with its own span: the whole binding, up to the sending, from the
    // sending to the first data, and from the first to the last data. 0 switches one off.
    uint32_t overall, connect, send, receive;
    Reply reply;
    HRESULT result;
  };
  Reply silent;
  silent.silent = true;
  // The rows that time out get their answer only after 30 s; those that do not, after twice a
  // time-out that a sanitized connect on a busy machine stays far within.
  Reply never = Reply::Text(200, "never");
  never.delay = 30s;
  Reply late = Reply::Text(200, "late");
  late.delay = 4000ms;
  // The receive time-out counts from the first data, so this reply has to deliver something before
  // it stalls.
  Reply stalled = Reply::Stalled(std::string(100, 'x'), 10, 30s);
  // Each row sets at most one time-out, so the result can be put down to it. In the connect row a
  // timer still running at 2000 ms would end the binding before the answer at 4000 ms; S_OK shows
  // that it stopped.
  const Row rows[] = {
      {"whole binding against silence", 1000, 0, 0, 0, silent, urlmon::INET_E_CONNECTION_TIMEOUT},
      {"send to first data", 0, 0, 500, 0, never, urlmon::INET_E_CONNECTION_TIMEOUT},
      {"first to last data", 0, 0, 0, 500, stalled, urlmon::INET_E_CONNECTION_TIMEOUT},
      {"connect ends at the sending", 0, 2000, 0, 0, late, urlmon::S_OK},
      {"none", 0, 0, 0, 0, late, urlmon::S_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RawTestServer server;
    server.SetReply(row.reply);
    TORVOUrlMoniker client(nullptr);
    client.SetURL(server.Url("/"));
    client.SetTimeOut(row.overall);
    client.SetConnectTimeOut(row.connect);
    client.SetSendTimeOut(row.send);
    client.SetReceiveTimeOut(row.receive);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(client.StartSync(), row.result);
    auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(client.LastError(), row.result);
    // Well below the 30 s of the delayed replies, so the end did not come from the server, and
    // above the 4 s of the late ones.
    EXPECT_LT(elapsed, 15s);
    if (row.result != urlmon::S_OK) {
      // Slightly under the shortest time-out of 500 ms, to leave room for a coarse clock.
      EXPECT_GE(elapsed, 400ms);  // the timer, not something else
    }
  }
}

TEST(UrlMonikerBinding, StartWhileBusyReturns4096) {
  RawTestServer server;
  Reply slow = Reply::Text(200, "slow");
  // Keeps the first binding running for as long as the test needs it.
  slow.delay = 30s;
  server.SetReply(slow);
  TORVOUrlMoniker client(nullptr);
  Completion done;
  done.Attach(client);
  client.SetURL(server.Url("/"));
  ASSERT_EQ(client.StartASync(), 0);
  EXPECT_TRUE(client.Busy());
  // A start while busy is refused at once and leaves the running binding alone, which can still be
  // aborted below.
  EXPECT_EQ(client.StartSync(), TORVOUrlMoniker::kBusy);
  EXPECT_EQ(client.StartASync(), TORVOUrlMoniker::kBusy);
  // The abort should meet a binding that is waiting for its answer, not one that has yet to
  // connect.
  ASSERT_TRUE(server.WaitForRequests(1));
  client.Abort();
  // The client is free as soon as Abort returns, even before the completion has been waited for.
  EXPECT_FALSE(client.Busy());
  ASSERT_TRUE(done.WaitForCompletion());
  EXPECT_EQ(done.result, urlmon::E_ABORT);
}

TEST(UrlMonikerBinding, AutoRetryRestartsFailedBindings) {
  // Nothing listens on this port, so each attempt fails quickly with the same result.
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/";
  struct Row {
    uint8_t autoRetry;
    int bindings;
  };
  // The setting counts attempts in total, not extra ones: 0 and 1 both give one binding, 3 gives
  // three. The completion is told once, after the last attempt.
  for (Row row : {Row{0, 1}, Row{1, 1}, Row{3, 3}}) {
    SCOPED_TRACE(static_cast<int>(row.autoRetry));
    TORVOUrlMoniker client(nullptr);
    Completion done;
    done.Attach(client);
    client.SetURL(url);
    client.SetAutoRetry(row.autoRetry);
    EXPECT_EQ(client.StartSync(), urlmon::INET_E_CANNOT_CONNECT);
    EXPECT_EQ(done.bindings, row.bindings);
    EXPECT_EQ(done.completions, 1);
    EXPECT_EQ(done.result, urlmon::INET_E_CANNOT_CONNECT);
  }
}

TEST(UrlMonikerBinding, ATimeOutIsRestartedAnAbortIsNot) {
  RawTestServer server;
  Reply silent;
  silent.silent = true;
  server.SetReply(silent);
  {
    TORVOUrlMoniker client(nullptr);
    Completion done;
    done.Attach(client);
    client.SetURL(server.Url("/"));
    client.SetAutoRetry(2);
    // Applies to each binding anew: two attempts of 300 ms each reach the server, and the caller
    // sees only the second one's end.
    client.SetTimeOut(300);
    EXPECT_EQ(client.StartSync(), urlmon::INET_E_CONNECTION_TIMEOUT);
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(done.completions, 1);
  }
  server.ClearRequests();
  TORVOUrlMoniker client(nullptr);
  Completion done;
  done.Attach(client);
  client.SetURL(server.Url("/"));
  // Two more attempts would be allowed, so the single request counted below shows that the abort,
  // not the limit, ended the series.
  client.SetAutoRetry(3);
  ASSERT_EQ(client.StartASync(), 0);
  ASSERT_TRUE(server.WaitForRequests(1));
  client.Abort();
  ASSERT_TRUE(done.WaitForCompletion());
  std::this_thread::sleep_for(200ms);  // room for a wrong restart to show
  EXPECT_EQ(done.result, urlmon::E_ABORT);
  EXPECT_EQ(client.LastError(), urlmon::E_ABORT);
  EXPECT_EQ(done.completions, 1);
  EXPECT_EQ(server.RequestCount(), 1u);
}

// The tick and the timers in the test's hand: a time-out is due exactly when the test says.
std::atomic<uint32_t> g_tick{5000};
// Called from the client's threads as well as the test's, hence the atomic behind it.
uint32_t TestTick() { return g_tick.load(); }

// Notes, for every binding that stops, whether the client still held it at that moment.
class StopWatchingMoniker : public TORVOUrlMoniker {
 public:
  StopWatchingMoniker() : TORVOUrlMoniker(nullptr) {}
  // As in the recording client: the callback uses members of this class, so bindings have to be
  // ended before these go.
  ~StopWatchingMoniker() override { BeforeDestruction(); }
  std::vector<bool> HeldAtStop() {
    std::lock_guard g(lock_);
    return held_;
  }
  HRESULT OnStopBinding(HRESULT result, std::string_view text) override {
    {
      std::lock_guard g(lock_);
      // Asked before the base class handles the stop, which could change the answer.
      held_.push_back(Busy());
    }
    return TORVOUrlMoniker::OnStopBinding(result, text);
  }

 private:
  std::mutex lock_;
  std::vector<bool> held_;
};

template <typename Pred>
bool WaitUntil(Pred pred) {
  // Polls for about 10 s at most and then asks once more, so the predicate has to bear repeated
  // calls.
  for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(5ms);
  return pred();
}

TEST(UrlMonikerBinding, ATimeOutEndsItsOwnBindingAndNoLaterOne) {
  // Declared before the client and therefore destroyed after it, so the client can still cancel
  // its timers while it is torn down.
  mmtimer::ManualTimers timers;
  SetTickSource(&TestTick);
  struct Restore {
    // Also outlives the client, which may read the tick until its end.
    ~Restore() { SetTickSource(nullptr); }
  } restore;
  RawTestServer server;
  Reply silent;
  silent.silent = true;
  server.SetReply(silent);
  StopWatchingMoniker client;
  client.SetURL(server.Url("/"));
  client.SetAutoRetry(3);
  constexpr uint32_t kTimeOut = 60000;  // on the test's tick; far beyond the test in real time
  client.SetTimeOut(kTimeOut);
  HRESULT result = 1;
  // StartSync blocks through all three bindings, so it needs a thread of its own while the test
  // drives the timers; `result` is read only after the join.
  std::thread caller([&] { result = client.StartSync(); });
  for (size_t binding = 1; binding <= 3; ++binding) {
    SCOPED_TRACE(binding);
    ASSERT_TRUE(server.WaitForRequests(binding));  // the binding waits for an answer ...
    // Exactly one: a timer left over from the binding before would make it two.
    ASSERT_TRUE(WaitUntil([&] { return timers.Armed() == 1; }));  // ... with its time-out armed
    // The tick has not moved since this binding began, so the client has to see that the timer
    // came early.
    EXPECT_EQ(timers.FireArmed(), 1u);  // not due yet: the binding goes on, the timer is armed again
    EXPECT_TRUE(client.Busy());
    EXPECT_EQ(timers.Armed(), 1u);
    // The third binding is left running, so that the abort below has something to end.
    if (binding == 3) break;
    // The tick goes from 5000 to 65000, where the first binding is due, and then to 125000 for the
    // second, which began at 65000. A time-out still counted from the first binding would end the
    // second one at once.
    g_tick += kTimeOut;
    EXPECT_EQ(timers.FireArmed(), 1u);  // due: this binding ends, the next one starts
  }
  client.Abort();  // reaches the binding running now, the third
  caller.join();
  EXPECT_EQ(result, urlmon::E_ABORT);
  EXPECT_EQ(server.RequestCount(), 3u);
  // Each binding was let go of before its end reached the calling thread.
  EXPECT_EQ(client.HeldAtStop(), std::vector<bool>(3, false));
}

TEST(UrlMonikerBinding, ABindingEndsAtItsTimeOutEvenWhenTheTimerNeverComes) {
  mmtimer::ManualTimers timers;  // no timer fires
  RawTestServer server;
  Reply silent;
  silent.silent = true;
  server.SetReply(silent);
  TORVOUrlMoniker client(nullptr);
  client.SetURL(server.Url("/"));
  client.SetTimeOut(300);
  // The tick is the real one here but no timer calls back, so the end has to come from a check in
  // the waiting call that does not depend on timers.
  EXPECT_EQ(client.StartSync(), urlmon::INET_E_CONNECTION_TIMEOUT);
  // The text names the time-out that was set, not the time measured, and the address it was
  // waiting for.
  EXPECT_EQ(client.LastErrorText(), "timed out after 300 ms (127.0.0.1:" + std::to_string(server.port()) + ")");
  EXPECT_FALSE(client.Busy());
}

TEST(UrlMonikerBinding, CertificateProblemsEndTheBindingWhateverTheWindow) {
  HttpTestServer server(testing::Tls::WrongHost);
  RecordingMoniker client;
  client.SetURL(server.Url("/"));
  // Giving a window must not add the flag that ignores certificate problems, which the recorded
  // bind flags show.
  client.SetShowSecurityError(1234);
  EXPECT_EQ(client.StartSync(), urlmon::INET_E_INVALID_CERTIFICATE);
  EXPECT_EQ(client.bindFlags & urlmon::BINDF_IGNORESECURITYPROBLEM, 0u);
  // The binding ends during the TLS handshake, so no HTTP request, and no data of the caller,
  // reaches the server.
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(UrlMonikerBinding, DestructionDuringABindingWaitsForIt) {
  RawTestServer server;
  Reply slow = Reply::Text(200, "slow");
  slow.delay = 30s;
  server.SetReply(slow);
  // Declared outside the block, so the handler's reference stays valid through the destruction of
  // the client.
  std::atomic<int> completions{0};
  auto begin = std::chrono::steady_clock::now();
  {
    auto client = std::make_unique<TORVOUrlMoniker>(nullptr);
    client->SetOnComplete([&](TORVOUrlMoniker*, HRESULT) { ++completions; });
    client->SetURL(server.Url("/"));
    ASSERT_EQ(client->StartASync(), 0);
    // The block ends right after this, so the client is destroyed while its request is waiting for
    // an answer.
    ASSERT_TRUE(server.WaitForRequests(1));
  }
  // Far less than the 30 s of the reply: the destructor ends the binding instead of sitting it
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 15s);
  EXPECT_EQ(completions.load(), 0);  // not told while being destroyed
}

TEST(UrlMonikerBinding, DestructionWhileTimersFire) {
  RawTestServer server;
  Reply silent;
  silent.silent = true;
  server.SetReply(silent);
  // Destroy clients around the moment their timers fire; none may reach a destroyed client.
  for (int i = 0; i < 20; ++i) {
    auto client = std::make_unique<TORVOUrlMoniker>(nullptr);
    client->SetURL(server.Url("/"));
    client->SetTimeOut(20);
    // One time-out is 20 ms and the other 20 to 22, so two timers can fire close together.
    client->SetSendTimeOut(20 + i % 3);
    // A first binding that has timed out starts again, so the destruction can also fall into a
    // restart.
    client->SetAutoRetry(2);
    ASSERT_EQ(client->StartASync(), 0);
    // Sleeps 15 to 24 ms: round 0 destroys its client about 5 ms before the time-out is due, round
    // 9 about 4 ms after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(15 + i % 10));
  }
  // There is no value to compare: the test passes when no round crashes or hangs, and a sanitizer
  // would report a late access.
  SUCCEED();
}

}  // namespace
}  // namespace orvo::test
