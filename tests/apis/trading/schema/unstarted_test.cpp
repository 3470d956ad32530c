// A program that starts nothing, neither a component nor a unit's Initialize: the first schema
// object it reads (or, built with ORVO_WRITE_FIRST, writes) starts the base run-time as the first
// component does, once for several threads at once, and the Trading objects read and write as
// in a started program.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/xml/orvo_xml.h>

namespace orvo {
namespace {

constexpr char kAnswer[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetSellerListResponse><Ack>Success</Ack><ItemArray><Item>"
    "<ItemID>110012345678</ItemID><StartPrice currencyID=\"USD\">1.5</StartPrice><Title>First</Title></Item><Item>"
    "<ItemID>110012345679</ItemID><Title>Second</Title></Item></ItemArray><ItemsPerPage>2</ItemsPerPage>"
    "</GetSellerListResponse>";

// A document from its root element on.
std::string Body(const std::string& document) { return document.substr(document.find("<GetSellerListResponse")); }

// Reads the answer into a new response and writes it again; an exception's text in `failure`.
std::string ReadAndWrite(std::string& failure) {
  try {
    auto response = TeBayT_GetSellerListResponse::Make();
    TMemoryStream in;
    in.Assign(kAnswer);
    response->LoadFromStream(in);
    TeBayT_ItemType_Array* items = response->ItemArray()->Item();
    if (items->Count() != 2 || items->Get(1)->Title()->Value() != "Second" ||
        items->Get(0)->StartPrice()->currencyID()->GetW3CValue() != "USD")
      failure = "the items were not read";
    TMemoryStream out;
    response->SaveToStream(out, "GetSellerListResponse");
    return Body(out.ToString());
  } catch (const EXmlReadError& e) {
    failure = std::string(e.what()) + ": " + e.Reason();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  return "";
}

#ifndef ORVO_WRITE_FIRST
TEST(Unstarted, TheFirstReadsStartTheRunTimeOnce) {
  ASSERT_EQ(ORVORTTICache.load(), nullptr) << "something started the run-time before";
  constexpr int kThreads = 8;
  std::vector<std::string> written(kThreads), failures(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // The threads read once all of them are there, so that their first uses meet.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      written[t] = ReadAndWrite(failures[t]);
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(failures[t], "");
    EXPECT_EQ(written[t], Body(kAnswer));
  }
  EXPECT_NE(ORVORTTICache.load(), nullptr);
}
#else
TEST(Unstarted, TheFirstWriteStartsTheRunTime) {
  ASSERT_EQ(ORVORTTICache.load(), nullptr) << "something started the run-time before";
  auto response = TeBayT_GetSellerListResponse::Make();
  response->Ack()->set_Success();
  response->ItemArray()->Item()->New()->ItemID()->SetValue("110012345678");
  TMemoryStream out;
  ASSERT_NO_THROW(response->SaveToStream(out, "GetSellerListResponse"));
  EXPECT_EQ(Body(out.ToString()),
            "<GetSellerListResponse><Ack>Success</Ack><ItemArray><Item><ItemID>110012345678</ItemID></Item></ItemArray>"
            "</GetSellerListResponse>");
  std::string failure;
  EXPECT_EQ(ReadAndWrite(failure), Body(kAnswer));
  EXPECT_EQ(failure, "");
}
#endif

}  // namespace
}  // namespace orvo
