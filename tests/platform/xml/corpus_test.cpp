// Every real document of the corpus parses, except those with a DOCTYPE, which are refused, and
// the ones kept there as negative cases (named MALFORMED or noted as not well-formed), which
// must fail. Re-encoding keeps their events.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include <orvo/platform/xml/serializer.h>
#include "tests/platform/xml/event_log.h"
#include "tests/support/corpus.h"

namespace orvo::xml {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// File names that the corpus notes call not well-formed.
std::set<std::string> NotWellFormed(const fs::path& corpus) {
  std::set<std::string> names;
  std::istringstream notes(ReadFile(corpus / "SOURCES.md"));
  for (std::string line; std::getline(notes, line);) {
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("not well-formed") == std::string::npos || line.rfind("| ", 0) != 0) continue;
    const std::size_t end = line.find(" |", 2);
    if (end != std::string::npos) names.insert(line.substr(2, end - 2));
  }
  return names;
}

// Empty when equal, else both texts from a little before their first difference.
std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t from = i < 40 ? 0 : i - 40;
  return "at " + std::to_string(i) + ": [" + a.substr(from, 120) + "] vs [" + b.substr(from, 120) + "]";
}

// Events without comments, which re-encoding drops.
class NoComments : public test::EventLog {
 public:
  void Comment(std::string_view) override {}
};

TEST(Corpus, EveryDocumentParses) {
  const fs::path corpus = fs::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus";
  ORVO_SKIP_WITHOUT_CORPUS(corpus);
  const std::set<std::string> skipped = NotWellFormed(corpus);
  int parsed = 0, refused = 0, negative = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    const fs::path& path = entry.path();
    const std::string name = path.filename().string();
    if (!entry.is_regular_file() || path.extension() != ".xml") continue;
    const std::string bytes = ReadFile(path);
    NoComments events;
    if (name.find("MALFORMED") != std::string::npos || skipped.count(name)) {
      // Kept in the corpus as negative cases: they must not pass for well-formed.
      EXPECT_THROW(ParseBytes(events, bytes), ParseError) << path;
      ++negative;
      continue;
    }
    if (bytes.find("<!DOCTYPE") != std::string::npos) {
      EXPECT_THROW(ParseBytes(events, bytes), ParseError) << path;
      ++refused;
      continue;
    }
    try {
      ParseBytes(events, bytes);
      ++parsed;
      WriteOptions o;
      o.encoding = "UTF-16";
      NoComments again;
      ParseBytes(again, Reencode(bytes, o));
      EXPECT_EQ(FirstDifference(again.log, events.log), "") << path;
    } catch (const Error& e) {
      ADD_FAILURE() << path << ": " << e.what();
    }
  }
  EXPECT_GT(parsed, 0);
  std::cout << "[ corpus   ] " << parsed << " parsed, " << refused << " refused for their DOCTYPE, " << negative
            << " not well-formed refused\n";
}

}  // namespace
}  // namespace orvo::xml
