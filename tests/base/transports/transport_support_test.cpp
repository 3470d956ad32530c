// The pieces every transport shares: gzip recognition and decoding with its ceiling, the
// header-line check and the code texts (the retry loop: attempts_test.cpp).
#include <orvo/base/transports/transport_support.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <thread>

#include "tests/support/test_server.h"

namespace orvo::test {
namespace {

// Packs `data` in one go with the wrapper that `windowBits` selects: 15 writes a zlib header and
// checksum, -15 writes bare deflate data with neither.
std::string Deflate(std::string_view data, int windowBits) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is an upper limit for packing in a single call, so the one deflate with Z_FINISH
  // below has room to end the stream; total_out then gives the real length.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Case and surrounding blanks do not matter, but the value has to be exactly one of the two names:
// a list such as "gzip, deflate" and a longer word such as "gzipx" are both refused.
TEST(TransportSupport, GzipIsRecognisedInAnyCase) {
  for (const char* yes : {"gzip", "GZIP", "Gzip", "x-gzip", "X-GZIP", " gzip ", "\tx-gzip"})
    EXPECT_TRUE(IsGzipEncoding(yes)) << yes;
  for (const char* no : {"", "deflate", "br", "gzip, deflate", "gzipx", "x-gzip2", "identity"})
    EXPECT_FALSE(IsGzipEncoding(no)) << no;
}

TEST(TransportSupport, InflateDetectsTheHeader) {
  const std::string plain = testing::PatternBody(300000);
  struct Row {
    const char* what;
    std::string encoded;
  };
  // Every row has to decode to the same text. Gzip members that follow each other are joined, here
  // 1000 bytes and the remaining 299000, while zero bytes after the last member are ignored.
  for (const Row& row :
       {Row{"gzip", testing::Gzip(plain)}, Row{"zlib", Deflate(plain, 15)},
        Row{"two gzip members", testing::Gzip(plain.substr(0, 1000)) + testing::Gzip(plain.substr(1000))},
        Row{"gzip and trailing bytes", testing::Gzip(plain) + std::string("\0\0\0", 3)}}) {
    SCOPED_TRACE(row.what);
    TMemoryStream out;
    // Content from before shows that the answer replaces the stream instead of being appended to
    // it.
    out.Assign("old content");
    InflateAnswer(row.encoded, out);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
    EXPECT_TRUE(out.View() == plain);
    EXPECT_EQ(out.Position(), 0);
  }
  TMemoryStream empty;
  // An empty answer does not count as damage: it decodes to an empty stream without an exception.
  InflateAnswer("", empty);
  EXPECT_EQ(empty.Size(), 0);
}

TEST(TransportSupport, InflateRefusesDamageAndLeavesNothing) {
  const std::string packed = testing::Gzip(testing::PatternBody(10000));
  std::string flipped = packed;
  flipped[flipped.size() / 2] ^= 0x55;
  std::string badCrc = packed;
  // A gzip member ends with four bytes of CRC and four of size, so the sixth byte from the end
  // lies in the CRC. The data itself decodes completely and only the checksum reveals the damage.
  badCrc[badCrc.size() - 6] ^= 0x01;
  // Bare deflate data is refused too, since it has no header by which the format could be
  // detected.
  for (const std::string& bad :
       {std::string("plain text"), packed.substr(0, packed.size() / 2), flipped, badCrc, Deflate("raw deflate", -15)}) {
    TMemoryStream out;
    out.Assign("old content");
    EXPECT_THROW(InflateAnswer(bad, out), EZLibError);
    // After a refusal the stream holds neither the old content nor the part decoded before the
    // damage was met.
    EXPECT_EQ(out.Size(), 0);
  }
}

TEST(TransportSupport, TheDecodedSizeCeiling) {
  struct Restore {
    // The ceiling is process-wide; the destructor puts the default back even when an ASSERT or an
    // exception leaves the test early, so later tests do not inherit the small limit.
    ~Restore() { SetMaxDecodedAnswerSize(0); }
  } restore;
  EXPECT_EQ(MaxDecodedAnswerSize(), kDefaultMaxDecodedAnswerSize);
  SetMaxDecodedAnswerSize(100000);
  const std::string plain = testing::PatternBody(100000);
  TMemoryStream out;
  InflateAnswer(testing::Gzip(plain), out);
  EXPECT_EQ(out.Size(), 100000);
  try {
    // The ceiling is inclusive: 100000 bytes pass above, and one more byte throws.
    InflateAnswer(testing::Gzip(plain + "x"), out);
    FAIL() << "no ceiling";
  } catch (const EZLibError& e) {
    EXPECT_STREQ(e.what(), "The decoded answer is larger than the limit of 100000 bytes");
  }
  EXPECT_EQ(out.Size(), 0);
  // A bomb: a few kilobytes that would decode to 8 MiB.
  std::string bomb = testing::Gzip(std::string(8u << 20, '\0'));
  // The packed form lies below the ceiling, so only the decoded size can be what gets it refused.
  EXPECT_LT(bomb.size(), 100000u);
  EXPECT_THROW(InflateAnswer(bomb, out), EZLibError);
  SetMaxDecodedAnswerSize(0);
  EXPECT_EQ(MaxDecodedAnswerSize(), kDefaultMaxDecodedAnswerSize);
}

TEST(TransportSupport, TheCeilingHoldsWhateverTheSizeFieldSays) {
  struct Restore {
    ~Restore() { SetMaxDecodedAnswerSize(0); }
  } restore;
  constexpr uint64_t kLimit = 1u << 20;
  SetMaxDecodedAnswerSize(kLimit);
  const std::string half(kLimit / 2, '\0');
  struct Row {
    const char* what;
    std::string encoded;
    bool refused;
  };
  // A gzip size field holds the length of the last member modulo 2^32, so it cannot decide the
  // limit. With 4 GiB + 4096 bytes it reads 4096, and with two halves of 1 MiB it reads 524288;
  // the bytes really decoded have to be counted.
  const Row rows[] = {
      {"the ceiling exactly, announced truly", testing::GzipBomb(kLimit, kLimit), false},
      {"the ceiling exactly, in two members (the size field names the last)",
       testing::Gzip(half) + testing::Gzip(half), false},
      {"one byte past the ceiling", testing::GzipBomb(kLimit + 1, kLimit + 1), true},
      {"past 4 GiB, the size field wrapped", testing::GzipBomb((uint64_t{1} << 32) + 4096, 4096), true},
      {"a size field under-announcing", testing::GzipBomb(8 * kLimit, 100), true},
      {"a size field over-announcing", testing::GzipBomb(8 * kLimit, 0xFFFFFFFF), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TMemoryStream out;
    out.Assign("old content");
    if (row.refused) {
      EXPECT_THROW(InflateAnswer(row.encoded, out), EZLibError);
      EXPECT_EQ(out.Size(), 0);
    } else {
      EXPECT_TRUE(InflateAnswer(row.encoded, out));
      EXPECT_EQ(out.Size(), static_cast<int64_t>(kLimit));
      // No byte other than zero is found, so the two members were joined without anything between
      // them.
      EXPECT_EQ(out.View().find_first_not_of('\0'), std::string_view::npos);
    }
  }
}

TEST(TransportSupport, InflateStopsAtTheAbortFlag) {
  // A bomb that takes seconds to decode up to the default ceiling.
  const std::string bomb = testing::GzipBomb(uint64_t{3} << 30, 0);
  std::atomic<bool> abort{true};
  TMemoryStream out;
  out.Assign("old content");
  // A flag set beforehand stops the decoding with a false result, not an exception, and the old
  // content is gone as well.
  EXPECT_FALSE(InflateAnswer(bomb, out, &abort));
  EXPECT_EQ(out.Size(), 0);

  abort = false;
  // Starts as true, so a false can only come from the decoder; it is read after the join, when the
  // thread no longer writes it.
  bool result = true;
  std::thread decoder([&] { result = InflateAnswer(bomb, out, &abort); });
  abort = true;  // long before the decoder could reach the ceiling
  decoder.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(out.Size(), 0);
}

TEST(TransportSupport, HeaderLinesAreCheckedBeforeSending) {
  // A value may contain a further ": ", be empty, hold a tab or hold bytes above 0x7F.
  TStringList fine;
  fine.Add("Content-Type: text/xml");
  fine.Add("X-Value: a: b");
  fine.Add("X-Empty: ");
  fine.Add("X-Tab: a\tb");
  fine.Add("X-Utf8: caf\xc3\xa9");
  EXPECT_EQ(RefusedHeaderLines(fine), "");
  struct Row {
    std::string line;
    const char* reason;
  };
  // The explicit length 6 keeps the NUL in its string, which would otherwise end before it.
  // "X-A:1" fails because the separator is a colon and a blank, not a colon alone.
  for (const Row& row : {Row{"X-A: 1\r\nX-B: 2", "holds CR, LF or NUL"}, Row{"X-A: 1\n", "holds CR, LF or NUL"},
                         Row{std::string("X-A: \0", 6), "holds CR, LF or NUL"}, Row{"X-A:1", "has no \": \""},
                         Row{"X A: 1", "is not a valid header name"},
                         Row{"X-A: \x01", "\"X-A\" holds the control character 0x01"},
                         Row{"X-A: a\x1b[0m", "\"X-A\" holds the control character 0x1B"},
                         Row{"X-A: \x7f", "\"X-A\" holds the control character 0x7F"}}) {
    TStringList lines;
    // A valid line goes first, so the check has to look beyond the first entry.
    lines.Add("X-Ok: 1");
    lines.Add(row.line);
    std::string detail = RefusedHeaderLines(lines);
    EXPECT_EQ(detail.rfind("Request header refused: ", 0), 0u) << detail;
    EXPECT_NE(detail.find(row.reason), std::string::npos) << detail;
  }
  TStringList longValue;
  longValue.Add("X-Long: " + std::string(10, 'v'));
  // The limit is inclusive and counts the value alone: 10 characters pass although the whole line
  // is longer, and 11 are refused by header name.
  EXPECT_EQ(RefusedHeaderLines(longValue, 10), "");
  longValue.Add("X-Longer: " + std::string(11, 'v'));
  EXPECT_EQ(RefusedHeaderLines(longValue, 10),
            "Request header refused: the value of header \"X-Longer\" is longer than 10 characters");
}

TEST(TransportSupport, AcceptGzipGoesFirstOnce) {
  TStringList lines;
  lines.Add("X-A: 1");
  PutAcceptGzipFirst(lines);
  // The second call must not add the line again; the other headers keep their place behind it.
  PutAcceptGzipFirst(lines);
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Strings(0), "Accept-Encoding: gzip");
  EXPECT_EQ(lines.Strings(1), "X-A: 1");
}

TEST(TransportSupport, Codes) {
  // Upper-case digits without leading zeros: 12002 is 2*4096 + 14*256 + 14*16 + 2.
  EXPECT_EQ(HexCode(12002), "0x2EE2");
  EXPECT_EQ(HexCode(122), "0x7A");
  EXPECT_EQ(HexCode(0), "0x0");
}

}  // namespace
}  // namespace orvo::test
