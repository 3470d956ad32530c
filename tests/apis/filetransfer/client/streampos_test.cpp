// The byte search of the File Transfer client.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <orvo/apis/filetransfer/filetransfer_client.h>

namespace orvo {
namespace {

int64_t Find(std::string_view pattern, std::string_view buffer, int64_t start) {
  return StreamPos(pattern, reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<int64_t>(buffer.size()), start);
}

TEST(StreamPos, TheStatedCases) {
  EXPECT_EQ(Find("ab", "xxab", 0), 2);
  EXPECT_EQ(Find("ab", "xxab", 3), -1);
  EXPECT_EQ(Find("", "xxab", 3), 0);  // not the start
  EXPECT_EQ(Find("xxabx", "xxab", 0), -1);
  EXPECT_EQ(Find("b", "xxab", 0), 3);  // a match ending on the last byte
  EXPECT_EQ(Find("ab", "", 0), -1);
  EXPECT_EQ(Find("\r\n\r\n", "a\r\n\r\n\r\n", 2), 3);
  EXPECT_EQ(Find("aba", "ababa", 1), 2);  // overlapping occurrences
}

// Against the naive search over random buffers and patterns of a small alphabet, so that
// partial matches and repeated bytes are frequent.
TEST(StreamPos, AgreesWithTheNaiveSearch) {
  std::mt19937 random(20240501);
  auto text = [&](size_t size, int letters) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>('a' + random() % letters);
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const int letters = 1 + static_cast<int>(random() % 4);
    const std::string buffer = text(random() % 40, letters);
    const std::string pattern = text(1 + random() % 5, letters);
    const auto start = static_cast<int64_t>(random() % (buffer.size() + 2));
    size_t naive = start > static_cast<int64_t>(buffer.size()) ? std::string::npos : buffer.find(pattern, start);
    ASSERT_EQ(Find(pattern, buffer, start), naive == std::string::npos ? -1 : static_cast<int64_t>(naive))
        << "'" << pattern << "' in '" << buffer << "' from " << start;
  }
}

}  // namespace
}  // namespace orvo
