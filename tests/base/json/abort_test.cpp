// An abort while a JSON text is read ends the reading where it is: nothing of the text read so
// far is copied afterwards (no message is made of it). This program counts its own large
// allocations: its operator new sets the abort flag at the first allocation of a size that
// only the buffer of a long token reaches, and from then on counts every allocation of 1 MiB or
// more, which only a copy of that token would make.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <orvo/base/json/orvo_json.h>
#include <orvo/platform/json/json.h>

namespace {

constexpr size_t kLarge = size_t{1} << 20;
std::atomic<bool> gAbort{false};
std::atomic<size_t> gTriggerSize{0};  // 0: the hook is off
std::atomic<int> gLargeAfterAbort{0};

void* Allocate(size_t n) {
  if (size_t trigger = gTriggerSize.load(std::memory_order_relaxed)) {
    if (!gAbort.load(std::memory_order_relaxed)) {
      if (n >= trigger) gAbort = true;
    } else if (n >= kLarge) {
      ++gLargeAfterAbort;
    }
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace orvo {
namespace {

// Arms the hook for one read: the flag is set once the reader's token buffer reaches 8 MiB.
struct AbortWhenTheTokenIsLong {
  AbortWhenTheTokenIsLong() {
    gAbort = false;
    gLargeAfterAbort = 0;
    gTriggerSize = size_t{8} << 20;
  }
  ~AbortWhenTheTokenIsLong() { gTriggerSize = 0; }
};

struct Answer {
  const char* what;
  std::string text;
};

// Answers whose reading stops inside a long token.
std::vector<Answer> LongTokens() {
  return {{"a long string", R"({"Ack":"Success","Title":")" + std::string(64 << 20, 'x') + R"("})"},
          {"a long run of blanks", R"({"Ack":"Success","Count": )" + std::string(64 << 20, ' ') + "1}"}};
}

TEST(JsonAbort, AnAbortInALongTokenCopiesNothingOfIt) {
  for (const Answer& t : LongTokens()) {
    SCOPED_TRACE(t.what);
    std::unique_ptr<json::Document> doc;
    {
      AbortWhenTheTokenIsLong hook;
      doc = json::Document::Parse(t.text, &gAbort);
    }
    EXPECT_TRUE(gAbort) << "the flag was set while the token was read";
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(gLargeAfterAbort, 0) << "allocations of 1 MiB or more after the abort";
  }
}

TEST(JsonAbort, AnAbortedConversionGivesNoDocumentAndCopiesNothing) {
  for (const Answer& t : LongTokens()) {
    SCOPED_TRACE(t.what);
    TMemoryStream in;
    in.Assign(t.text);
    std::string xml;
    {
      AbortWhenTheTokenIsLong hook;
      xml = JsonStreamToUTF8XMLString(in, "R", &gAbort);
    }
    EXPECT_TRUE(gAbort);
    EXPECT_TRUE(xml == "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R></R>") << xml.size() << " bytes";
    EXPECT_EQ(gLargeAfterAbort, 0) << "allocations of 1 MiB or more after the abort";

    TMemoryStream target;
    bool whole = true;
    {
      AbortWhenTheTokenIsLong hook;
      whole = JsonStreamToUTF8XMLStream(in, "R", target, &gAbort);
    }
    EXPECT_TRUE(gAbort);
    EXPECT_FALSE(whole);
    EXPECT_EQ(target.Size(), 0);
    EXPECT_EQ(gLargeAfterAbort, 0) << "allocations of 1 MiB or more after the abort";
  }
}

}  // namespace
}  // namespace orvo
