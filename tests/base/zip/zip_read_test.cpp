// What the archive reads: the stated loading rules, entries whose sizes follow their data,
// stored entries, every check on damaged archives, and the first entry read in place (its
// room, its abort).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <orvo/base/zip/orvo_zip.h>
#include "tests/base/zip/zip_test_support.h"

namespace orvo {
namespace {

using namespace ziptest;

// The second entry is the one the tests damage: 3000 repeated letters plus "tail" give 3004 bytes
// of content, enough that a stated size of 2 or 3 bytes is plainly exceeded.
RawArchive TwoEntries() {
  RawArchive raw;
  raw.entries.push_back(RawEntry("first.txt", "first entry"));
  raw.entries.push_back(RawEntry("second.txt", std::string(3000, 's') + "tail"));
  return raw;
}

TEST(ZipLoad, FourJunkBytesBeforeTheArchiveAreSkipped) {
  RawArchive raw = TwoEntries();
  // Four bytes put the first local header at offset 4, which a search in steps of four hits. The
  // three-byte prefix in StreamsWithoutALocalHeaderLoadEmpty puts it at offset 3, which such a
  // search steps over.
  raw.prefix = "JUNK";
  TORVOZipArchive zip;
  Load(zip, raw.Build());
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_TRUE(SameBytes(Inflated(zip.File(1)), raw.entries[1].content));
}

TEST(ZipLoad, ReadsFromTheStreamPosition) {
  const std::string z = TwoEntries().Build();
  TMemoryStream in;
  in.Assign(z + z);
  // The offsets in the second copy's central directory count from that copy's own start, not from
  // byte 0 of the stream, so the load has to treat the current position as the archive's
  // beginning.
  in.SetPosition(static_cast<int64_t>(z.size()));
  TORVOZipArchive zip;
  zip.LoadFromStream(in);
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(zip.Files().Strings(0), "first.txt");
}

TEST(ZipLoad, StreamsWithoutALocalHeaderLoadEmpty) {
  const std::string archive = TwoEntries().Build();
  // The first three cases are shorter than the four-byte signature, down to an empty stream. The
  // long run of letters makes the search go through 100000 bytes without a hit.
  const std::string cases[] = {"", "PK", "PK\x03", "not an archive at all", std::string(100000, 'z'),
                               "abc" + archive /* signatures are looked for every four bytes */};
  for (const std::string& c : cases) {
    TORVOZipArchive zip;
    // An entry is present before the load, so a count of 0 afterwards shows that the old list is
    // dropped even when the stream holds nothing to load.
    Add(zip, "old", "replaced by the load");
    Load(zip, c);
    EXPECT_EQ(zip.Count(), 0) << c.size();
  }
}

TEST(ZipLoad, EntryWithCompressedSizeZeroLoadsEmptyAndTheNextOneLoads) {
  RawArchive raw = TwoEntries();
  // WithData("") leaves no data bytes at all, whereas deflating empty content would still yield a
  // short stream. The entry goes in between the other two, so "second.txt" moves to index 2 and
  // shows that reading resumes at the right place after zero bytes.
  raw.entries.insert(raw.entries.begin() + 1, RawEntry("empty", "").WithData(""));
  TORVOZipArchive zip;
  Load(zip, raw.Build());
  ASSERT_EQ(zip.Count(), 3);
  EXPECT_EQ(zip.File(1).Data().Size(), 0);
  TMemoryStream out;
  // Text already in the target must survive: an empty entry adds nothing and must not clear what
  // the caller wrote before.
  out.WriteText("kept");
  zip.File(1).GetUncompressedStream(out);
  EXPECT_EQ(out.ToString(), "kept");
  EXPECT_TRUE(SameBytes(Inflated(zip.File(2)), raw.entries[2].content));
}

TEST(ZipLoad, ArchiveWithoutCentralDirectoryLoads) {
  RawArchive raw = TwoEntries();
  // With no central directory, the local headers are the sole source for names, sizes and offsets.
  // That works here because these entries state their sizes up front; an entry with a descriptor
  // fails in this situation, as the damage table checks.
  raw.central = false;
  TORVOZipArchive zip;
  Load(zip, raw.Build());
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(Inflated(zip.File(0)), "first entry");
  // Its central records are derived from the local headers, so it saves as a whole archive.
  TORVOZipArchive back;
  Load(back, Saved(zip));
  // The offset is compared after a round trip: the one derived during the first load must equal
  // the one read back from the directory that saving wrote.
  EXPECT_EQ(back.File(1).CentralDir().localHeaderOffset, zip.File(1).CentralDir().localHeaderOffset);
  EXPECT_EQ(back.File(1).CentralDir().name, "second.txt");
}

TEST(ZipLoad, CentralRecordBeyondTheEntriesRaisesTheIndexError) {
  RawArchive raw = TwoEntries();
  std::string z = raw.Build();
  // Drop the second local entry, keep both central records.
  RawArchive one;
  one.entries = {raw.entries[0]};
  one.central = false;
  const std::string local = one.Build();
  // The end record is 22 bytes long when it has no comment, and its directory offset sits at byte
  // 16, hence 6 bytes before the end of the archive.
  const size_t dir = U32(z, z.size() - 6);
  // The result is one local entry followed directly by the two old central records and the end
  // record. Their offsets are now stale, but the record count is what this test is about.
  z = local + z.substr(dir);
  TORVOZipArchive zip;
  // The second central record belongs to index 1, and the list holds index 0 alone, so the list's
  // own range error comes through. The entry read before it stays.
  EXPECT_THROW(Load(zip, z), EListError);
  EXPECT_EQ(zip.Count(), 1);
}

// The answer comes from the start of the stream whatever the position is, and the position is put
// back afterwards, so a caller can probe a stream in the middle of reading it.
TEST(ZipLoad, IsStreamZipArchiveLooksAtTheFirstFourBytesAndKeepsThePosition) {
  struct Case {
    std::string bytes;
    int64_t position;
    bool zip;
  };
  // A prefixed archive gives false here although loading accepts a four-byte prefix, and so does
  // the signature of an end record, with which an archive without entries begins. "PK" plus one
  // byte is too short to match.
  const Case cases[] = {{"PK\x03", 2, false},        {"", 0, false},          {"PK\x03\x04", 4, true},
                        {"PK\x03\x04rest", 6, true}, {"JUNKPK\x03\x04", 5, false}, {"PK\x05\x06", 0, false}};
  for (const Case& c : cases) {
    TMemoryStream s;
    s.Assign(c.bytes);
    s.SetPosition(c.position);
    EXPECT_EQ(TORVOZipArchive::IsStreamZipArchive(s), c.zip) << c.bytes;
    EXPECT_EQ(s.Position(), c.position);
  }
}

// ---- entries whose sizes follow their data, stored entries -----------------------------------

TEST(ZipLoad, DataDescriptorEntriesAreReadThroughTheCentralDirectory) {
  // Descriptors occur with and without their own signature, so both forms are read. The prefix
  // runs add four bytes in front, which shifts the real places of the headers against the offsets
  // the central records state.
  for (bool signature : {true, false}) {
    for (const std::string& prefix : {std::string(), std::string("JUNK")}) {
      RawArchive raw;
      raw.prefix = prefix;
      raw.entries.push_back(RawEntry("d1", "described one").Described(signature));
      raw.entries.push_back(RawEntry("plain", "plain entry"));
      // A stored entry has no end marker in its data, unlike a deflate stream. With the size
      // missing from the local header, the length of these 4000 bytes has to come from the central
      // directory.
      raw.entries.push_back(RawEntry("d2", std::string(4000, 'x'), 0).Described(signature));
      TORVOZipArchive zip;
      Load(zip, raw.Build());
      ASSERT_EQ(zip.Count(), 3) << signature << prefix;
      for (int i = 0; i < 3; ++i) {
        const TORVOZipFile& f = zip.File(i);
        EXPECT_TRUE(SameBytes(Inflated(f), raw.entries[static_cast<size_t>(i)].content));
        // Flag bit 3, value 8, says that sizes follow the data. Loading clears it in the local
        // header as well as in the central record, because the sizes are known from then on;
        // leaving it set would make a saved archive announce a descriptor that is not there.
        EXPECT_EQ(f.Flags() & 8, 0);
        EXPECT_EQ(f.CentralDir().common.flags & 8, 0);
        EXPECT_EQ(f.CRC(), raw.entries[static_cast<size_t>(i)].CrcValue());
      }
      // Saved again, the sizes stand in the local headers and no descriptor follows.
      const std::string again = Saved(zip);
      // Byte 18 of a local header holds the compressed size.
      EXPECT_EQ(U32(again, 18), zip.File(0).CompressedSize());
      // The next entry must begin right behind the first one's data: 30 bytes of fixed header, 2
      // for the name "d1", then the compressed bytes. A leftover descriptor would stand at this
      // place instead of the local header signature.
      EXPECT_EQ(U32(again, 30 + 2 + zip.File(0).CompressedSize()), 0x04034B50u);
      TORVOZipArchive back;
      Load(back, again);
      EXPECT_TRUE(SameBytes(Inflated(back.File(2)), raw.entries[2].content));
    }
  }
}

TEST(ZipLoad, StoredEntriesLoad) {
  RawArchive raw;
  raw.entries.push_back(RawEntry("s.txt", "stored as it is", 0));
  // A directory entry is an ordinary stored entry of zero bytes whose name ends in a slash. It
  // counts as an entry and reads as empty content.
  raw.entries.push_back(RawEntry("dir/", "", 0));
  TORVOZipArchive zip;
  Load(zip, raw.Build());
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(Inflated(zip.File(0)), "stored as it is");
  EXPECT_EQ(Inflated(zip.File(1)), "");
  EXPECT_EQ(zip.File(0).Method(), 0);
}

// ---- damaged archives ------------------------------------------------------------------------

enum class Stage { kLoad, kInflate };
// One value for each exception class the tests tell apart; ExpectKind maps them to the types.
enum class Kind { kZip, kRead, kZLib, kList };

// One row of the damage table. The damage is applied to a fresh TwoEntries archive before it is
// built, so rows do not influence each other.
struct Damage {
  const char* name;
  std::function<void(RawArchive&)> damage;
  // With kLoad the load itself must raise. With kInflate the load must succeed, the first entry
  // must still read, and the error comes when the second entry is unpacked.
  Stage stage;
  Kind kind;
  const char* text;  // part of the message
  // The default is 1 because the damage sits in the second entry, so the first has been read by
  // then. A row whose error comes after both local entries were read states 2.
  int kept = 1;      // entries left by a failed load
};

// The cast accepts derived classes too. A mismatch is recorded without ending the test, so the
// message text is still checked afterwards.
void ExpectKind(const Exception& e, Kind kind) {
  switch (kind) {
    case Kind::kZip: EXPECT_NE(dynamic_cast<const EZipError*>(&e), nullptr) << e.what(); break;
    case Kind::kRead: EXPECT_NE(dynamic_cast<const EReadError*>(&e), nullptr) << e.what(); break;
    case Kind::kZLib: EXPECT_NE(dynamic_cast<const EZLibError*>(&e), nullptr) << e.what(); break;
    case Kind::kList: EXPECT_NE(dynamic_cast<const EListError*>(&e), nullptr) << e.what(); break;
  }
}

// Damaging the last entry leaves the first one sound, which lets the tests show that one bad entry
// does not spoil its neighbour.
RawEntry& Last(RawArchive& a) { return a.entries.back(); }

TEST(ZipDamaged, EveryViolationRaisesAClearError) {
  // Eight MiB of zeros against the 1 MiB ceiling set below. The string is declared ahead of the
  // table because two of its rows capture it by reference.
  const std::string bomb(8 << 20, '\0');
  // Rows either state a number that the data contradicts or replace the data itself. Flipping the
  // lowest CRC bit with ^ 1 guarantees a different value. The sizes in the messages are the stated
  // ones: 1 << 30 appears as 1073741824. 0xFFFFFFFF is the ZIP64 placeholder and must be refused
  // as such, not taken for a size of 4 GiB.
  const Damage cases[] = {
      {"bad CRC", [](RawArchive& a) { Last(a).crc = Last(a).CrcValue() ^ 1; }, Stage::kInflate, Kind::kZip,
       "CRC-32 mismatch"},
      {"uncompressed size too small", [](RawArchive& a) { Last(a).uncompressedSize = 3; }, Stage::kInflate,
       Kind::kZip, "inflates to more than its stated 3 bytes"},
      {"uncompressed size too large", [](RawArchive& a) { Last(a).uncompressedSize = Last(a).UncompressedValue() + 1; },
       Stage::kInflate, Kind::kZip, "bytes but states"},
      {"stored size differs", [](RawArchive& a) { Last(a).method = 0; Last(a).uncompressedSize = 2; },
       Stage::kInflate, Kind::kZip, "stored bytes but states 2"},
      {"stored CRC differs", [](RawArchive& a) { Last(a).method = 0; Last(a).crc = 7; }, Stage::kInflate,
       Kind::kZip, "CRC-32 mismatch"},
      {"unsupported method", [](RawArchive& a) { Last(a).method = 12; Last(a).data = "BZh91AY"; }, Stage::kInflate,
       Kind::kZip, "compression method 12"},
      {"encrypted", [](RawArchive& a) { Last(a).flags = 1; }, Stage::kInflate, Kind::kZip, "encrypted"},
      {"not deflate data", [](RawArchive& a) { Last(a).data = std::string("\xFF\xFF\xFF\xFF\xFF", 5); },
       Stage::kInflate, Kind::kZLib, "second.txt"},
      {"deflate data cut short",
       [](RawArchive& a) { Last(a).data = RawDeflate(Last(a).content).substr(0, 8); }, Stage::kInflate,
       Kind::kZLib, "ends inside the deflate stream"},
      {"bytes after the deflate data", [](RawArchive& a) { Last(a).data = RawDeflate(Last(a).content) + "XY"; },
       Stage::kInflate, Kind::kZip, "2 bytes of its stated compressed size follow"},
      {"compressed size past the stream", [](RawArchive& a) { Last(a).compressedSize = 1 << 30; }, Stage::kLoad,
       Kind::kRead, "states 1073741824 bytes of data"},
      {"ZIP64 sizes", [](RawArchive& a) { Last(a).compressedSize = 0xFFFFFFFF; Last(a).uncompressedSize = 0xFFFFFFFF; },
       Stage::kLoad, Kind::kZip, "ZIP64"},
      {"local header offset outside the stream", [](RawArchive& a) { a.offsetShift = 1 << 20; }, Stage::kLoad,
       Kind::kZip, "lies outside the stream", 2},
      {"descriptor without central directory", [](RawArchive& a) { Last(a).descriptor = true; a.central = false; },
       Stage::kLoad, Kind::kZip, "no end of central directory record"},
      {"descriptor whose central record points elsewhere",
       [](RawArchive& a) { Last(a).descriptor = true; a.offsetShift = 3; }, Stage::kLoad, Kind::kZip,
       "has no central directory record"},
      {"descriptor with a central directory larger than the stream",
       [](RawArchive& a) { Last(a).descriptor = true; a.centralSizeOverride = 1 << 24; }, Stage::kLoad, Kind::kZip,
       "outside the stream"},
      {"descriptor with central sizes past the stream",
       [](RawArchive& a) { Last(a).descriptor = true; Last(a).compressedSize = 1 << 28; }, Stage::kLoad,
       Kind::kRead, "bytes of data"},
      {"zip bomb above the ceiling",
       [&](RawArchive& a) { Last(a).content = bomb; }, Stage::kInflate, Kind::kZip,
       "more than the limit of 1048576 bytes"},
      {"zip bomb stating a small size",
       [&](RawArchive& a) { Last(a).content = bomb; Last(a).uncompressedSize = 1000; }, Stage::kInflate, Kind::kZip,
       "inflates to more than its stated 1000 bytes"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    RawArchive raw = TwoEntries();
    c.damage(raw);
    const std::string z = raw.Build();
    TORVOZipArchive zip;
    // The ceiling of 1048576 bytes is far above the 3004 bytes of the normal second entry, so just
    // the rows with the 8 MiB content can run into it.
    zip.SetMaxUncompressedSize(1 << 20);
    try {
      Load(zip, z);
      // Getting here means that the load succeeded, which is wrong for a kLoad row. The ASSERT
      // then leaves the whole test, so the rows after it do not run.
      ASSERT_EQ(c.stage, Stage::kInflate) << "loaded";
      ASSERT_EQ(zip.Count(), 2);
      EXPECT_EQ(Inflated(zip.File(0)), "first entry");  // the sound entry still reads
      TMemoryStream out;
      // This call has to raise; the failure on the next line is reached when the damage went
      // unnoticed.
      zip.File(1).GetUncompressedStream(out);
      ADD_FAILURE() << "inflated " << out.Size() << " bytes";
    } catch (const Exception& e) {
      ExpectKind(e, c.kind);
      // The text is matched as well as the type, since most rows expect EZipError and the type
      // alone would let one check stand in for another.
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
      if (c.stage == Stage::kLoad) {
        EXPECT_EQ(zip.Count(), c.kept);  // entries read before stay
      }
    }
  }
}

TEST(ZipDamaged, BombOutputStopsAtTheStatedSize) {
  RawArchive raw;
  raw.entries.push_back(RawEntry("bomb", std::string(16 << 20, '\0')));
  // The content is 16 MiB but the header claims 100000 bytes, which is well within the default
  // ceiling. The stated size is therefore the limit that has to stop the output.
  raw.entries[0].uncompressedSize = 100000;
  TORVOZipArchive zip;
  Load(zip, raw.Build());
  TMemoryStream out;
  EXPECT_THROW(zip.File(0).GetUncompressedStream(out), EZipError);
  // Part of the content may already be in the target when the error is raised, but no byte beyond
  // the stated size.
  EXPECT_LE(out.Size(), 100000);
}

TEST(ZipDamaged, DefaultCeilingRefusesMoreThanOneGiB) {
  RawArchive raw;
  raw.entries.push_back(RawEntry("huge", "x"));
  // The stated size is 1073741825, one byte above the default limit, while the real content is a
  // single byte. The refusal can therefore come from the stated number alone.
  raw.entries[0].uncompressedSize = (1u << 30) + 1;
  TORVOZipArchive zip;
  Load(zip, raw.Build());
  TMemoryStream out;
  try {
    zip.File(0).GetUncompressedStream(out);
    ADD_FAILURE() << "inflated";
  } catch (const EZipError& e) {
    EXPECT_NE(std::string(e.what()).find("limit of 1073741824 bytes"), std::string::npos) << e.what();
  }
  // The check precedes the unpacking, so the target stays untouched.
  EXPECT_EQ(out.Size(), 0);
}

TEST(ZipDamaged, ControlBytesOfNamesAreEscapedInMessages) {
  RawArchive raw;
  // The explicit length of 12 matches the bytes of the name, including the line feed and the
  // escape character. A CRC of 1 does not fit the content and provokes a message that quotes the
  // name.
  raw.entries.push_back(RawEntry(std::string("bad\n\x1b[2Jname", 12), "x").WithCrc(1));
  TORVOZipArchive zip;
  Load(zip, raw.Build());
  try {
    Inflated(zip.File(0));
    ADD_FAILURE();
  } catch (const EZipError& e) {
    // Control bytes appear as \x and two uppercase hex digits, while the printable "[2J" stays.
    // Written raw, the sequence would clear a terminal showing the message, and the line feed
    // would split a log line.
    EXPECT_NE(std::string(e.what()).find("\"bad\\x0A\\x1B[2Jname\""), std::string::npos) << e.what();
  }
}

// Every cut of a whole archive: inside a local header, its data or the central directory the
// load raises EReadError and keeps the entries read before; inside the end record it loads.
TEST(ZipDamaged, TruncatedStreams) {
  RawArchive raw = TwoEntries();
  // The extra field makes the cuts pass through one more variable part, in the local header and in
  // the central record.
  raw.entries[0].extra = "EXTRA";
  const std::string z = raw.Build();
  // Start of the second local header: 30 fixed bytes, 9 for "first.txt", 5 for "EXTRA", then the
  // compressed data.
  const size_t second = 30 + 9 + 5 + raw.entries[0].Data().size();
  const size_t dir = U32(z, z.size() - 6);
  const size_t end = z.size() - 22;
  // Starts of the records that follow the first one. The second central record comes after 46
  // fixed bytes plus the same 9 and 5 bytes for name and extra field.
  const size_t records[] = {second, dir, dir + 46 + 9 + 5, end};
  // Starts at 4 because a shorter cut does not even hold the first signature and loads as empty,
  // which StreamsWithoutALocalHeaderLoadEmpty covers.
  for (size_t cut = 4; cut < z.size(); ++cut) {
    SCOPED_TRACE(cut);
    TORVOZipArchive zip;
    TMemoryStream in;
    in.Assign(std::string_view(z).substr(0, cut));
    // Entries complete at this cut. From dir on both are there, whatever is missing from the
    // central directory.
    const int entries = cut < second ? 0 : cut < dir ? 1 : 2;
    // A stream that ends before or inside the signature of a record ends the archive there.
    bool atRecord = cut >= end;
    // A cut at second + 2 leaves just "PK" of the next header and ends the archive quietly with
    // one entry. A cut at second + 4 has the full signature, so a header is promised and its
    // absence raises.
    for (size_t r : records) atRecord = atRecord || (cut >= r && cut < r + 4);
    if (atRecord) {
      EXPECT_NO_THROW(zip.LoadFromStream(in));
      EXPECT_EQ(zip.Count(), cut < dir ? 1 : 2);
    } else {
      EXPECT_THROW(zip.LoadFromStream(in), EReadError);
      EXPECT_EQ(zip.Count(), entries);
    }
  }
}

// ---- the first entry of an archive held in memory ---------------------------------------------

// The first entry of `bytes` from `at` on, through a view of the bytes.
std::string FirstEntry(std::string_view bytes, int64_t at, std::string* name = nullptr, uint64_t ceiling = 1 << 20) {
  TMemoryViewStream view(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Reading starts here and not at byte 0, so a caller can hand over a buffer that has other bytes
  // in front of the archive.
  view.SetPosition(at);
  TORVOZipArchive zip;
  zip.SetMaxUncompressedSize(ceiling);
  TMemoryStream out;
  // Earlier output in the target shows that extraction appends at the current position; the prefix
  // is checked and cut off again below.
  out.WriteText("kept:");
  std::string n = zip.ExtractFirstEntry(view, out);
  if (name) *name = n;
  // Extraction bypasses the entry list: the archive object stays empty. The checks from here on
  // run after a success, as an exception passes straight to the caller.
  EXPECT_EQ(zip.Count(), 0);
  EXPECT_EQ(out.View().substr(0, 5), "kept:");  // written at the target's position
  return out.ToString().substr(5);
}

TEST(ZipFirstEntry, ReadsTheFirstEntryInPlaceWhateverFollowsTheArchive) {
  struct Case {
    const char* name;
    RawArchive raw;
    std::string before, after;
  };
  RawArchive described;
  described.entries.push_back(RawEntry("d.xml", std::string(5000, 'd') + "end").Described(true));
  described.entries.push_back(RawEntry("next", "n"));
  RawArchive stored;
  stored.entries.push_back(RawEntry("s.xml", "stored bytes", 0));
  // What follows the archive keeps the end record from being the last thing in the stream. That
  // matters most for the entry with a descriptor, whose central record has to be found in spite of
  // the trailing bytes.
  Case cases[] = {
      {"two entries and a closing delimiter", TwoEntries(), "", "\r\n--MIMEBoundary--"},
      {"behind a part's headers, with a final line end", TwoEntries(), "Content-ID: <x>\r\n\r\n", "\r\n--b--\r\n"},
      {"sizes after the data", described, "", "\r\n--b--"},
      {"stored", stored, "", "\r\n--b--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.before + c.raw.Build() + c.after;
    std::string name;
    // The position is the length of the leading bytes, 19 for the Content-ID case. The expected
    // content is that of entry 0, even though another entry may follow.
    EXPECT_TRUE(SameBytes(FirstEntry(bytes, static_cast<int64_t>(c.before.size()), &name), c.raw.entries[0].content));
    EXPECT_EQ(name, c.raw.entries[0].name);
  }
}

TEST(ZipFirstEntry, DamageOfTheFirstEntryFailsAsLoadingAndInflatingIt) {
  // An archive without entries, one cut inside its first entry, and one whose first entry is
  // damaged in each way the reader checks (the damage tables of loading and inflating).
  for (const std::string& bytes : {RawArchive().Build(), std::string("no archive here"), std::string()})
    EXPECT_THROW(FirstEntry(bytes, 0), EZipError);
  const std::string whole = TwoEntries().Build();
  // The cuts fall in the three parts of the first entry: 12 in the fixed 30-byte header, 35 in the
  // name, which covers bytes 30 to 38, and 50 in the data, which begins at 39. Unlike a missing
  // archive, these raise EReadError.
  for (size_t cut : {size_t{12}, size_t{35}, size_t{50}}) EXPECT_THROW(FirstEntry(whole.substr(0, cut), 0), EReadError);

  struct Case {
    const char* name;
    std::function<void(RawEntry&)> damage;
    Kind kind;
    const char* text;
  };
  const std::string bomb(8 << 20, '\0');
  // These repeat rows of the load and inflate table that concern a single entry, with the same
  // types and texts, so both ways of reading must report a given damage alike.
  const Case cases[] = {
      {"bad CRC", [](RawEntry& e) { e.crc = e.CrcValue() ^ 1; }, Kind::kZip, "CRC-32 mismatch"},
      {"stored CRC differs", [](RawEntry& e) { e.method = 0; e.crc = 7; }, Kind::kZip, "CRC-32 mismatch"},
      {"uncompressed size too small", [](RawEntry& e) { e.uncompressedSize = 3; }, Kind::kZip,
       "inflates to more than its stated 3 bytes"},
      {"unsupported method", [](RawEntry& e) { e.method = 12; e.data = "BZh91AY"; }, Kind::kZip, "compression method 12"},
      {"encrypted", [](RawEntry& e) { e.flags = 1; }, Kind::kZip, "encrypted"},
      {"not deflate data", [](RawEntry& e) { e.data = std::string("\xFF\xFF\xFF\xFF\xFF", 5); }, Kind::kZLib,
       "second.txt"},
      {"compressed size past the stream", [](RawEntry& e) { e.compressedSize = 1 << 30; }, Kind::kRead,
       "states 1073741824 bytes of data"},
      {"ZIP64 sizes", [](RawEntry& e) { e.compressedSize = 0xFFFFFFFF; e.uncompressedSize = 0xFFFFFFFF; }, Kind::kZip,
       "ZIP64"},
      {"zip bomb above the ceiling", [&](RawEntry& e) { e.content = bomb; }, Kind::kZip,
       "more than the limit of 1048576 bytes"},
      {"zip bomb stating a small size", [&](RawEntry& e) { e.content = bomb; e.uncompressedSize = 1000; }, Kind::kZip,
       "inflates to more than its stated 1000 bytes"},
  };
  // The second pass moves the sizes behind the data. The expected errors do not change, although
  // the reader then gets the numbers from another place.
  for (bool descriptor : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (descriptor ? ", sizes after the data" : ""));
      RawArchive raw = TwoEntries();
      // The swap puts "second.txt" with its 3004 bytes in front, because extraction looks at the
      // first entry and one of the expected texts is that name.
      std::swap(raw.entries[0], raw.entries[1]);
      c.damage(raw.entries[0]);
      raw.entries[0].descriptor = descriptor;
      try {
        std::string content = FirstEntry(raw.Build() + "\r\n--b--", 0);
        ADD_FAILURE() << "read " << content.size() << " bytes";
      } catch (const Exception& e) {
        ExpectKind(e, c.kind);
        EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
      }
    }
  }
}

// ---- entries whose sizes follow their data: data, descriptor and central record agree ---------

// A text of 790 bytes that deflates to about a hundred.
std::string Lines() {
  std::string text;
  // Seven different lines of 30 bytes repeat, which is why the text deflates so well. The loop
  // stops after 27 lines, or 810 bytes, and the cut below takes off the last 20.
  for (int i = 0; text.size() < 790; ++i) text += "line " + std::to_string(i % 7) + " of the described entry\n";
  return text.substr(0, 790);
}

// Reads the first entry of `bytes` both ways: extracted in place, and loaded then inflated.
// Each gives the content or the failure's text ("" when they agree on success).
struct BothReadings {
  std::string extracted, loaded;
  std::string extractError, loadError;
};
// Two separate try blocks, so that a failed extraction does not keep the load from being tried and
// the two outcomes can be compared.
BothReadings ReadBoth(const std::string& bytes) {
  BothReadings r;
  try {
    r.extracted = FirstEntry(bytes, 0);
  } catch (const Exception& e) {
    r.extractError = e.what();
  }
  try {
    TORVOZipArchive zip;
    // The same ceiling as FirstEntry uses by default; otherwise the two readings could differ for
    // a reason unrelated to the entry.
    zip.SetMaxUncompressedSize(1 << 20);
    Load(zip, bytes);
    r.loaded = Inflated(zip.File(0));
  } catch (const Exception& e) {
    r.loadError = e.what();
  }
  return r;
}

TEST(ZipDescribed, TheDataItsDescriptorAndItsCentralRecordMustAgree) {
  const std::string text = Lines();
  struct Case {
    const char* name;
    // Takes the sound entry and returns an altered copy, so the rows share one starting point.
    std::function<RawEntry(const RawEntry&)> make;
    bool accepted;
    // Matched against the extraction alone. Loading may word its refusal differently and is just
    // required to fail.
    const char* text;  // part of the extraction's message
  };
  // Takes the entry by value, applies the change to that copy and returns it, which lets a row set
  // plain fields inside one expression.
  auto with = [](RawEntry e, auto&& change) {
    change(e);
    return e;
  };
  // The numbers follow from the 790 bytes of text: a central record stating one less is exceeded
  // at 789, one stating more is missed with 790 against 791. A central record of 0 bytes must not
  // pass for an empty entry, because data does follow the header.
  const Case cases[] = {
      {"all agree", [](const RawEntry& e) { return e; }, true, ""},
      {"the central record states 0 bytes and CRC 0", [](const RawEntry& e) { return e.CentralStating(0, 0, 0); },
       false, "inflates to more than its stated 0 bytes"},
      {"central record and descriptor state 0 bytes and CRC 0",
       [&](const RawEntry& e) { return with(e.CentralStating(0, 0, 0), [](RawEntry& r) { r.descriptorValues.reset(); }); },
       false, "inflates to more than its stated 0 bytes"},
      {"the central record states fewer compressed bytes",
       [](const RawEntry& e) { return e.CentralStating(e.CrcValue(), e.CompressedValue() - 1, e.UncompressedValue()); },
       false, "its central record states"},
      {"the central record states more compressed bytes",
       [](const RawEntry& e) { return e.CentralStating(e.CrcValue(), e.CompressedValue() + 5, e.UncompressedValue()); },
       false, "its central record states"},
      {"the central record states fewer content bytes",
       [](const RawEntry& e) { return e.CentralStating(e.CrcValue(), e.CompressedValue(), e.UncompressedValue() - 1); },
       false, "inflates to more than its stated 789 bytes"},
      {"the central record states more content bytes",
       [](const RawEntry& e) { return e.CentralStating(e.CrcValue(), e.CompressedValue(), e.UncompressedValue() + 1); },
       false, "inflates to 790 bytes but states 791"},
      {"the central record states another CRC",
       [](const RawEntry& e) { return e.CentralStating(e.CrcValue() ^ 1, e.CompressedValue(), e.UncompressedValue()); },
       false, "CRC-32 mismatch"},
      {"the descriptor states another CRC",
       [](const RawEntry& e) { return e.DescriptorStating(e.CrcValue() ^ 1, e.CompressedValue(), e.UncompressedValue()); },
       false, "its data descriptor states"},
      {"the descriptor states fewer compressed bytes",
       [](const RawEntry& e) { return e.DescriptorStating(e.CrcValue(), e.CompressedValue() - 1, e.UncompressedValue()); },
       false, "its data descriptor states"},
      {"the descriptor states more content bytes",
       [](const RawEntry& e) { return e.DescriptorStating(e.CrcValue(), e.CompressedValue(), e.UncompressedValue() + 1); },
       false, "its data descriptor states"},
      {"no descriptor after the data", [&](const RawEntry& e) { return with(e, [](RawEntry& r) { r.descriptorWritten = false; }); },
       false, "its data descriptor states"},
      {"stored, all agree", [&](const RawEntry& e) { return with(e, [](RawEntry& r) { r.method = 0; }); }, true, ""},
      {"stored, the descriptor states another CRC",
       [&](const RawEntry& e) {
         // The method changes first, so that the sizes read on the next line are those of the
         // stored entry, whose data is the text itself and not its deflated form.
         RawEntry r = with(e, [](RawEntry& x) { x.method = 0; });
         return r.DescriptorStating(r.CrcValue() ^ 1, r.CompressedValue(), r.UncompressedValue());
       },
       false, "its data descriptor states"},
  };
  for (bool signature : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (signature ? "" : ", descriptor without signature"));
      RawArchive raw;
      raw.entries.push_back(c.make(RawEntry("d.xml", text).Described(signature)));
      // A second entry follows, so the bytes behind the first one's data and descriptor are
      // another local header and not the central directory.
      raw.entries.push_back(RawEntry("next.xml", "n"));
      const BothReadings r = ReadBoth(raw.Build());
      if (c.accepted) {
        EXPECT_EQ(r.extractError, "");
        EXPECT_EQ(r.loadError, "");
        EXPECT_TRUE(SameBytes(r.extracted, text));
        EXPECT_TRUE(SameBytes(r.loaded, text));
      } else {
        EXPECT_NE(r.extractError.find(c.text), std::string::npos) << r.extractError;
        EXPECT_NE(r.loadError, "") << "loaded " << r.loaded.size() << " bytes";
      }
    }
  }
}

// ---- the ZIP64 locator ------------------------------------------------------------------------

TEST(ZipCentralIndex, OnlyALocatorOfARealZip64EndRecordMakesAZip64Archive) {
  // The last central record's name puts a locator's signature 20 bytes before the end record.
  const std::string lookAlike = "x/" + std::string("PK\x06\x07", 4) + "0123456789abcdef";
  struct Case {
    const char* name;
    std::function<void(RawArchive&)> change;
    bool accepted;
  };
  // The look-alike name is in all four archives. What decides is whether a genuine ZIP64 end
  // record stands behind the locator and whether the ordinary end record defers to it: with real
  // numbers in the ordinary record the archive reads normally, with a placeholder it is refused.
  const Case cases[] = {
      {"a name that looks like a locator", [](RawArchive&) {}, true},
      {"a ZIP64 end record and locator, the end record without placeholders",
       [](RawArchive& a) { a.zip64Records = true; }, true},
      {"a ZIP64 end record and locator, the directory offset a placeholder",
       [](RawArchive& a) {
         a.zip64Records = true;
         // All bits set in the 32-bit directory offset mean that the true value is in the ZIP64
         // record.
         a.endOffsetOverride = 0xFFFFFFFF;
       },
       false},
      {"a ZIP64 end record and locator, the entry counts placeholders",
       [](RawArchive& a) {
         a.zip64Records = true;
         // The entry counts are 16-bit fields, so their placeholder is 0xFFFF.
         a.endCountOverride = 0xFFFF;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawArchive raw;
    // A described first entry makes its extraction depend on the central directory, and with that
    // on how the end record and a locator are understood.
    raw.entries.push_back(RawEntry("d.xml", "described").Described(true));
    raw.entries.push_back(RawEntry(lookAlike, "last"));
    c.change(raw);
    const std::string bytes = raw.Build();
    // Guards the setup: the end record takes 22 bytes and a locator 20, so a signature must stand
    // 42 bytes before the end. In the first row these are the last 20 bytes of the name, signature
    // plus 16 characters, and in the others a real locator.
    ASSERT_EQ(bytes.substr(bytes.size() - 22 - 20, 4), std::string("PK\x06\x07", 4));
    if (c.accepted) {
      EXPECT_EQ(FirstEntry(bytes, 0), "described");
      TORVOZipArchive zip;
      Load(zip, bytes);
      ASSERT_EQ(zip.Count(), 2);
      EXPECT_EQ(Inflated(zip.File(0)), "described");
      EXPECT_EQ(zip.File(1).Name(), lookAlike);
      continue;
    }
    // Way 0 extracts the first entry and way 1 loads the archive; both must refuse and mention
    // ZIP64.
    for (int way = 0; way < 2; ++way) {
      try {
        if (way == 0) {
          FirstEntry(bytes, 0);
        } else {
          TORVOZipArchive zip;
          Load(zip, bytes);
        }
        ADD_FAILURE() << "read, way " << way;
      } catch (const EZipError& e) {
        EXPECT_NE(std::string(e.what()).find("ZIP64"), std::string::npos) << e.what();
      }
    }
  }
}

// ---- room and abort of the first entry read in place --------------------------------------------

// The process's address space in bytes.
int64_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  // Stays 0 if the file cannot be opened, so the differences taken by the caller are then 0 as
  // well.
  int64_t pages = 0;
  // The first number in statm is the total virtual size in pages, counted here as 4096 bytes each.
  statm >> pages;
  return pages * 4096;
}

TEST(ZipFirstEntry, RoomIsTakenForWhatTheCompressedBytesCanInflateTo) {
  // A hundred bytes stating 900 MiB of content, within the ceiling: refused once inflated, and
  // the target never took room for the stated size.
  RawArchive raw;
  raw.entries.push_back(RawEntry("big.xml", "x"));
  // 900 MiB is 943718400 bytes, the number expected in the message below.
  raw.entries[0].uncompressedSize = 900u << 20;
  const std::string bytes = raw.Build();
  TMemoryViewStream view(bytes.data(), static_cast<int64_t>(bytes.size()));
  TORVOZipArchive zip;
  // One GiB, so the stated 900 MiB passes the ceiling and the refusal has to come from comparing
  // it with the single byte that was really unpacked.
  zip.SetMaxUncompressedSize(uint64_t{1} << 30);
  TMemoryStream out;
  // Address space is measured, not resident memory, because room that is reserved but not yet
  // touched would not show up in the latter.
  const int64_t before = AddressSpace();
  try {
    zip.ExtractFirstEntry(view, out);
    ADD_FAILURE() << "extracted";
  } catch (const EZipError& e) {
    EXPECT_NE(std::string(e.what()).find("inflates to 1 bytes but states 943718400"), std::string::npos) << e.what();
  }
  // The target is declared outside the try block and still alive here, so a buffer it had taken
  // for the stated size would be counted.
  EXPECT_LT(AddressSpace() - before, int64_t{64} << 20);  // the stated size would be 900 MiB

  // Content that really is that compressible arrives whole.
  RawArchive zeros;
  // The opposite case: zeros deflate at close to the format's best ratio, roughly a thousand to
  // one. An estimate of the room from the compressed size must not turn into a limit that cuts
  // such content off.
  zeros.entries.push_back(RawEntry("zeros", std::string(16 << 20, '\0')));
  EXPECT_TRUE(SameBytes(FirstEntry(zeros.Build(), 0, nullptr, 1 << 30), std::string(16 << 20, '\0')));
}

// A target whose first write sets an abort flag, as an Abort from another thread would while
// the content arrives.
class AbortingTarget : public TMemoryStream {
 public:
  // Keeps a reference, so the flag has to outlive the target.
  explicit AbortingTarget(std::atomic<bool>& flag) : flag_(flag) {}
  int64_t Write(const void* buffer, int64_t count) override {
    // The write is completed before the flag is set, so the piece in hand arrives whole and its
    // count is returned as usual; the abort can take effect from the next piece on.
    int64_t n = TMemoryStream::Write(buffer, count);
    flag_ = true;
    return n;
  }

 private:
  std::atomic<bool>& flag_;
};

TEST(ZipFirstEntry, AnAbortFlagEndsTheUnpackingBetweenPieces) {
  // Sixteen MiB is many times the 1 MiB allowed after an abort, so stopping early is clearly told
  // apart from finishing.
  const std::string content(16 << 20, 'z');
  // Method 8 is deflate and 0 is stored. The abort has to work for both, with the sizes in front
  // of the data and behind it.
  for (uint16_t method : {uint16_t{8}, uint16_t{0}}) {
    for (bool described : {false, true}) {
      SCOPED_TRACE(std::to_string(method) + (described ? ", sizes after the data" : ""));
      RawArchive raw;
      raw.entries.push_back(RawEntry("z.xml", content, method));
      raw.entries[0].descriptor = described;
      const std::string bytes = raw.Build();
      TORVOZipArchive zip;
      zip.SetMaxUncompressedSize(1 << 30);

      // Set before: nothing is written.
      std::atomic<bool> flag{true};
      TMemoryViewStream view(bytes.data(), static_cast<int64_t>(bytes.size()));
      TMemoryStream out;
      // An abort is no error: the entry's name is still returned and no exception comes, although
      // the content is missing.
      EXPECT_EQ(zip.ExtractFirstEntry(view, out, &flag), "z.xml");
      EXPECT_EQ(out.Size(), 0);

      // Set while the content arrives: the next piece is not unpacked, and nothing is raised.
      flag = false;
      // The view is used again, so it goes back to the first local header before the next
      // extraction.
      view.SetPosition(0);
      AbortingTarget target(flag);
      EXPECT_EQ(zip.ExtractFirstEntry(view, target, &flag), "z.xml");
      EXPECT_GT(target.Size(), 0);
      // The flag is set during the first write, so the bound of 1 MiB also limits how much is
      // unpacked between two looks at the flag. The incomplete content must not raise a size or
      // CRC error either.
      EXPECT_LE(target.Size(), int64_t{1} << 20);

      // Without the flag the whole content arrives.
      flag = false;
      view.SetPosition(0);
      TMemoryStream whole;
      // The flag is still passed but stays false, so this shows that being watched does not alter
      // a normal extraction.
      zip.ExtractFirstEntry(view, whole, &flag);
      EXPECT_TRUE(SameBytes(whole.View(), content));
    }
  }
}

}  // namespace
}  // namespace orvo
