// Real documents of the shared corpus (responses, requests and the bodies of SOAP envelopes)
// read into the schema classes named after their root elements, written, read back and written
// again, for any schema unit.
//
// libxml2's own tree is the reference: every element and attribute of the original whose path
// of local names resolves through the classes' property tables must come out of the writer with
// the same text. Documents that cannot pass are listed by each set with their reasons; the check
// fails when one of them starts to pass or when a document not listed fails, so the lists stay
// true.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::corpus {

enum class Outcome { kPass, kAbsent, kUnlistedEnum, kNotWellFormed, kFail };

const char* OutcomeName(Outcome o);

// A document that does not pass. `detail` is what the check finds: the missing class; for an
// unlisted enumeration value "path = 'value'" of every such value in document order; for a
// failure, the start of its description; nothing for a document that is not well-formed.
struct Expected {
  const char* file;  // relative to the corpus root
  Outcome outcome;
  const char* reason;
  const char* detail = "";
};

// The documents of some corpus folders and the schema units that read them. A document goes to
// the first unit (by class prefix) that has a class named like its root element, letter case
// ignored; the units must be loaded before the set is checked.
struct DocumentSet {
  const char* name;                        // in reports and test names
  std::vector<std::string_view> prefixes;  // class prefixes of the units, tried in this order
  std::string_view nameSpace;              // of the documents the writer makes
  std::vector<std::string_view> folders;   // below the corpus root, not recursive
  std::span<const Expected> expected;
  // The documents are JSON answers converted to XML: they are read as such answers are (a
  // value object's Value child gives its text), and a child element that binds to an attribute
  // property is compared as that attribute.
  bool convertedFromJson = false;
};

struct Document {
  std::string file;  // relative to the corpus root
  std::string bytes;
};

struct Result {
  Outcome outcome = Outcome::kPass;
  std::string detail;
  std::string root = {};  // the local name of the element read (the body's first element in an envelope)
  bool envelope = false;  // the document is a SOAP envelope
  int knownEntries = 0;
  int unknownElements = 0;
  int nullElements = 0;
};

// ORVO_SOURCE_DIR/../shared/corpus: present on a developer's machine and in CI, absent elsewhere.
std::filesystem::path CorpusRoot();

// The XML documents of the set's folders, sorted by name.
std::vector<Document> Documents(const DocumentSet& set);

// Reads, writes, reads back and writes again one document, and sorts it by what happens.
Result Check(const DocumentSet& set, const Document& d);

// Checks every document of the set against its expectations (each deviation is a test failure)
// and prints what was compared, skipped and expected to fail.
void CheckEveryDocument(const DocumentSet& set);

// Children built on first use change nothing that can be seen: every document of the set that
// reads is written byte for byte alike when read into a fresh object, into one whose every child
// was reached through its accessor first (as if one creation built them all), and after a walk
// through every accessor of the tree read; null alike; and cleared alike to its bare root. Each
// deviation is a test failure; answers the number of documents compared.
int CheckReadsAlike(const DocumentSet& set);

}  // namespace orvo::corpus
