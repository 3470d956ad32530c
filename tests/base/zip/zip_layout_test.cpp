// What the archive writes: the byte layout, the deflate settings, the DOS time, the limits of
// the format, and the round trip of a loaded archive.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <orvo/base/zip/orvo_zip.h>
#include <orvo/platform/rtl/datetime.h>
#include "tests/base/zip/zip_test_support.h"

namespace orvo {
namespace {

using namespace ziptest;

TEST(ZipCrc, StandardCrc32OfTheWholeStreamLeavesPositionAtEnd) {
  struct Case {
    std::string bytes;
    uint32_t crc;
  };
  // The short inputs are checked against fixed values, the empty one giving 0, and the long one
  // against the result of the test helper.
  const Case cases[] = {{"abc", 0x352441C2}, {"", 0}, {"123456789", 0xCBF43926}, {std::string(200000, 'x'), Crc(std::string(200000, 'x'))}};
  for (const Case& c : cases) {
    TMemoryStream s;
    s.Assign(c.bytes);
    // Starts in the middle to show that CRC32b goes back to the beginning itself: for "abc" the
    // position is 1, yet the checksum covers all three bytes.
    s.SetPosition(static_cast<int64_t>(c.bytes.size() / 2));
    EXPECT_EQ(CRC32b(s), c.crc) << c.bytes.size();
    EXPECT_EQ(s.Position(), s.Size());
  }
}

TEST(ZipCrc, FileStreamGivesTheSameCrc) {
  auto path = std::filesystem::temp_directory_path() / ("orvo_zip_crc_" + std::to_string(getpid()));
  {
    TFileStream f(path.string(), TFileMode::fmCreate);
    std::string big(150000, '\0');
    // The i / 13 term keeps the pattern from repeating every 256 bytes: index 0 gives 0 and index
    // 256 gives 19. A block read twice or out of order would therefore change the checksum.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 13);
    f.WriteText(big);
    f.SetPosition(10);
    EXPECT_EQ(CRC32b(f), Crc(big));
    EXPECT_EQ(f.Position(), f.Size());
  }
  // The stream went out of scope with the block above, so the file is closed before it is removed.
  std::filesystem::remove(path);
}

// One entry "abc", every field of the three records.
TEST(ZipLayout, OneEntryAbcByteForByte) {
  TORVOZipArchive zip;
  Add(zip, "abc.txt", "abc", 0x20);
  const TORVOZipFile& f = zip.File(0);
  // Taken from the entry because it depends on the clock; the test only checks that both headers
  // repeat it.
  const uint32_t dt = f.DosDateTime();
  const std::string data = RawDeflate("abc");
  ASSERT_EQ(f.Data().ToString(), data);  // level 1, raw, memory level 9, default strategy

  const std::string z = Saved(zip);
  const size_t n = 7, c = data.size();
  // The fixed parts are 30 bytes for a local header, 46 for a central record and 22 for the end
  // record. With the 7-byte name the directory starts at 37 + c and the end record 53 bytes later.
  const size_t dir = 30 + n + c, end = dir + 46 + n;
  ASSERT_EQ(z.size(), end + 22);
  // Local header.
  EXPECT_EQ(U32(z, 0), 0x04034B50u);
  EXPECT_EQ(U16(z, 4), 20);
  EXPECT_EQ(U16(z, 6), 0);
  EXPECT_EQ(U16(z, 8), 8);
  // The low half of the value is the time and the high half the date, in the order in which the
  // header stores them.
  EXPECT_EQ(U16(z, 10), dt & 0xFFFF);
  EXPECT_EQ(U16(z, 12), dt >> 16);
  EXPECT_EQ(U32(z, 14), 0x352441C2u);
  EXPECT_EQ(U32(z, 18), c);
  EXPECT_EQ(U32(z, 22), 3u);
  EXPECT_EQ(U16(z, 26), n);
  EXPECT_EQ(U16(z, 28), 0);
  EXPECT_EQ(z.substr(30, n), "abc.txt");
  EXPECT_EQ(z.substr(30 + n, c), data);
  // Central directory.
  EXPECT_EQ(U32(z, dir), 0x02014B50u);
  EXPECT_EQ(U16(z, dir + 4), 20);
  // The 26 bytes from the version needed to the extra length are the same in both records; they
  // start at offset 4 in the local header and at 6 in the central one, which has an additional
  // version field in front.
  EXPECT_EQ(z.substr(dir + 6, 26), z.substr(4, 26));
  EXPECT_EQ(U16(z, dir + 32), 0);
  EXPECT_EQ(U16(z, dir + 34), 0);
  EXPECT_EQ(U16(z, dir + 36), 0);
  EXPECT_EQ(U32(z, dir + 38), 0x20u);
  EXPECT_EQ(U32(z, dir + 42), 0u);
  EXPECT_EQ(z.substr(dir + 46, n), "abc.txt");
  // End record.
  EXPECT_EQ(U32(z, end), 0x06054B50u);
  EXPECT_EQ(U16(z, end + 4), 0);
  EXPECT_EQ(U16(z, end + 6), 0);
  EXPECT_EQ(U16(z, end + 8), 1);
  EXPECT_EQ(U16(z, end + 10), 1);
  // The size of the directory without the end record: 46 + 7 = 53.
  EXPECT_EQ(U32(z, end + 12), 46 + n);
  EXPECT_EQ(U32(z, end + 16), dir);
  EXPECT_EQ(U16(z, end + 20), 0);
}

TEST(ZipLayout, EmptyArchiveIsTheEndRecordAlone) {
  TORVOZipArchive zip;
  TMemoryStream out;
  // Five bytes ahead of the archive; they are cut off again below, and the directory offset must
  // count them.
  out.WriteText("12345");
  zip.SaveToStream(out);
  const std::string z = out.ToString().substr(5);
  ASSERT_EQ(z.size(), 22u);
  EXPECT_EQ(U32(z, 0), 0x06054B50u);
  EXPECT_EQ(U16(z, 8), 0);
  EXPECT_EQ(U16(z, 10), 0);
  EXPECT_EQ(U32(z, 12), 0u);
  EXPECT_EQ(U32(z, 16), 5u);  // the stream's position
}

TEST(ZipLayout, OffsetsArePositionsInTheTargetStream) {
  TORVOZipArchive zip;
  Add(zip, "one", "first content");
  Add(zip, "two", "second content, a little longer");
  TMemoryStream out;
  out.WriteText("prefix");
  zip.SaveToStream(out);
  const std::string z = out.ToString();
  // The prefix of 6, the local header of 30, the name of 3 and the first entry's data come before
  // the second entry.
  const uint32_t second = 6 + 30 + 3 + zip.File(0).CompressedSize();
  EXPECT_EQ(U32(z, second), 0x04034B50u);
  const size_t end = z.size() - 22;
  const uint32_t dir = U32(z, end + 16);
  EXPECT_EQ(U32(z, dir), 0x02014B50u);
  EXPECT_EQ(U32(z, dir + 42), 6u);
  // The second central record begins 46 + 3 bytes after the first, and its offset field lies 42
  // bytes into it.
  EXPECT_EQ(U32(z, dir + 46 + 3 + 42), second);
  EXPECT_EQ(U32(z, end + 12), end - dir);
  EXPECT_EQ(U16(z, end + 10), 2);
  // Saving also stores the new offset in the entry in memory, so an archive is changed by being
  // saved.
  EXPECT_EQ(zip.File(1).CentralDir().localHeaderOffset, second);
}

TEST(ZipLayout, DosTimeIsTheMomentTheContentIsSet) {
  auto dos = [](TDateTime t) {
    DateTimeParts p;
    EXPECT_TRUE(TryDecodeDateTime(t, p));
    // The year counts from 1980 in the bits from 9 up, the month is in bits 5 to 8 and the day
    // below: 17 May 2024 gives 44 << 9 | 5 << 5 | 17 = 22705.
    uint32_t date = static_cast<uint32_t>((p.year - 1980) << 9 | p.month << 5 | p.day);
    // Seconds are stored in steps of two: 13:45:31 gives 13 << 11 | 45 << 5 | 15 = 28079.
    return date << 16 | static_cast<uint32_t>(p.hour << 11 | p.minute << 5 | p.second / 2);
  };
  // The clock is read before and after adding, and the entry's time must lie between the two. The
  // limits are inclusive because all three moments can fall into the same two-second step.
  uint32_t before = dos(NowLocal());
  TORVOZipArchive zip;
  Add(zip, "t", "x");
  uint32_t after = dos(NowLocal());
  uint32_t dt = zip.File(0).DosDateTime();
  // DOS fields order chronologically as numbers (date high, then hour, minute, 2-second unit).
  EXPECT_LE(before, dt);
  EXPECT_LE(dt, after);
  EXPECT_EQ(zip.File(0).CentralDir().common.dateTime, dt);
}

TEST(ZipLayout, EntryRecordsAfterAdding) {
  TORVOZipArchive zip;
  // The name has a byte outside ASCII that is not valid UTF-8 here. It must be kept as it is, in a
  // name of 6 bytes.
  Add(zip, "n\xE9.txt", "content", 7);
  const TORVOZipFile& f = zip.File(0);
  EXPECT_EQ(zip.Files().Strings(0), "n\xE9.txt");
  EXPECT_EQ(f.Name(), "n\xE9.txt");
  EXPECT_EQ(f.LocalFile().common.nameLength, 6);
  EXPECT_EQ(f.Extra(), "");
  EXPECT_EQ(f.ExternalAttributes(), 7u);
  EXPECT_EQ(f.CRC(), Crc("content"));
  EXPECT_EQ(f.UncompressedSize(), 7u);
  EXPECT_EQ(f.CompressedSize(), f.Data().Size());
  EXPECT_EQ(f.CentralDir().common, f.LocalFile().common);
  EXPECT_EQ(Inflated(f), "content");
}

TEST(ZipLayout, DuplicateNamesStayTwoEntries) {
  TORVOZipArchive zip;
  Add(zip, "same", "first");
  Add(zip, "same", "second");
  TORVOZipArchive back;
  // Names are not a key: both entries survive the round trip, in the order in which they were
  // added.
  Load(back, Saved(zip));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Files().Strings(0), "same");
  EXPECT_EQ(back.Files().Strings(1), "same");
  EXPECT_EQ(Inflated(back.File(0)), "first");
  EXPECT_EQ(Inflated(back.File(1)), "second");
}

TEST(ZipLayout, SetUncompressedStreamReplacesTheContentFromPositionZero) {
  TORVOZipArchive zip;
  Add(zip, "e", "old");
  TMemoryStream in;
  in.Assign("new content");
  // The position is ignored: all 11 bytes are taken, not just those from the fifth on.
  in.SetPosition(4);
  zip.File(0).SetUncompressedStream(in);
  EXPECT_EQ(Inflated(zip.File(0)), "new content");
  EXPECT_EQ(zip.File(0).UncompressedSize(), 11u);
  // Inflating writes at the target's position.
  TMemoryStream out;
  out.WriteText("head:");
  zip.File(0).GetUncompressedStream(out);
  EXPECT_EQ(out.ToString(), "head:new content");
}

TEST(ZipLayout, LoadThenSaveKeepsEveryEntryField) {
  RawArchive raw;
  raw.prefix = "JUNK";
  // The length of 9 is given explicitly because the field contains a zero byte, at which a plain C
  // string would end. It consists of a 2-byte id, a 2-byte length of 5 and the 5 bytes that length
  // announces.
  raw.entries.push_back(RawEntry("dir/first.txt", "first").WithExtra(std::string("UT\x05\x00\x01\x11\x22\x33\x44", 9)));
  raw.entries.push_back(RawEntry("second.bin", std::string(5000, 'q'), 0));
  TORVOZipArchive zip;
  Load(zip, raw.Build());
  ASSERT_EQ(zip.Count(), 2);
  // Saved before the comparisons, since saving moves the offsets in zip's own entries to the new
  // stream; until then they still count the prefix.
  const std::string again = Saved(zip);
  TORVOZipArchive back;
  Load(back, again);
  ASSERT_EQ(back.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TORVOZipFile& a = zip.File(i);
    const TORVOZipFile& b = back.File(i);
    EXPECT_EQ(b.Name(), raw.entries[static_cast<size_t>(i)].name);
    EXPECT_EQ(b.LocalFile(), a.LocalFile());
    EXPECT_EQ(b.CentralDir(), a.CentralDir());
    EXPECT_EQ(b.Extra(), raw.entries[static_cast<size_t>(i)].extra);
    EXPECT_EQ(b.ExternalAttributes(), 0x81A40000u);
    EXPECT_EQ(b.DosDateTime(), 0x5A8B6C21u);
    EXPECT_EQ(b.CentralDir().versionMadeBy, 0x031E);
    EXPECT_TRUE(SameBytes(Inflated(b), raw.entries[static_cast<size_t>(i)].content));
  }
  // The offsets were recomputed for the new stream (the prefix is gone).
  EXPECT_EQ(back.File(0).CentralDir().localHeaderOffset, 0u);
  // The header of 30, the name of 13 and the extra field of 9 come before the first entry's data,
  // so the second entry starts at 52 plus the compressed size.
  EXPECT_EQ(back.File(1).CentralDir().localHeaderOffset, 30u + 13 + 9 + zip.File(0).CompressedSize());
  // Loading and saving once more changes nothing, down to the byte.
  EXPECT_EQ(Saved(back), again);
}

TEST(ZipLayout, FilesRoundTripAndFileChecks) {
  const auto dir = std::filesystem::temp_directory_path() / ("orvo_zip_files_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "a.zip").string();
  TORVOZipArchive zip;
  Add(zip, "x.xml", "<a/>");
  zip.SaveToFile(path);
  EXPECT_TRUE(TORVOZipArchive::IsFileZipArchive(path));
  TORVOZipArchive back;
  back.LoadFromFile(path);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(Inflated(back.File(0)), "<a/>");
  // Saving again over a longer file leaves nothing of the old one.
  Add(zip, "y", std::string(10000, 'y'));
  zip.SaveToFile(path);
  TORVOZipArchive one;
  Add(one, "z", "z");
  one.SaveToFile(path);
  // Equal sizes show that the file was cut to the new archive, which is far shorter than the one
  // it replaces.
  EXPECT_EQ(std::filesystem::file_size(path), Saved(one).size());

  const std::string missing = (dir / "missing.zip").string();
  EXPECT_THROW(back.LoadFromFile(missing), EFOpenError);
  // A missing file raises here as well; false is not the answer for a file that cannot be opened.
  EXPECT_THROW(TORVOZipArchive::IsFileZipArchive(missing), EFOpenError);
  // Saving does not create missing parent folders.
  EXPECT_THROW(zip.SaveToFile((dir / "no" / "such" / "dir.zip").string()), EFCreateError);
  std::filesystem::remove_all(dir);
}

// A stream that pretends to be larger than the format holds; reading it yields zeros.
class HugeStream : public TStream {
 public:
  explicit HugeStream(int64_t size) : size_(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    // Limits the count to what is left: with size 10 and position 8, a request for 5 gives 2. A
    // position past the end would make the difference negative, and the outer max turns that into
    // 0.
    int64_t n = std::max<int64_t>(0, std::min(count, size_ - pos_));
    std::memset(buffer, 0, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  // Drops the bytes and only moves the position; the size grows when the position passes it. This
  // lets the tests work near 4 GiB without using the memory.
  int64_t Write(const void*, int64_t count) override {
    pos_ += count;
    size_ = std::max(size_, pos_);
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    pos_ = (origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_) + offset;
    return pos_;
  }
  int64_t Size() const override { return size_; }
  void SetSize(int64_t size) override { size_ = size; }
  // Returns the total size, including the size the stream started with, and not the number of
  // bytes passed to Write.
  int64_t written() const { return size_; }

 private:
  int64_t size_;
  int64_t pos_ = 0;
};

TEST(ZipLimits, ContentPast4GiBIsRefusedAndTheArchiveUnchanged) {
  TORVOZipArchive zip;
  Add(zip, "keep", "kept");
  // 4294967296 bytes, one more than the 32-bit size fields can hold.
  HugeStream huge(int64_t{1} << 32);
  EXPECT_THROW(zip.AddFile("big", huge, 0), EZipError);
  ASSERT_EQ(zip.Count(), 1);
  // Replacing the content has the same limit as adding it, and a refusal must leave the old
  // content readable.
  EXPECT_THROW(zip.File(0).SetUncompressedStream(huge), EZipError);
  EXPECT_EQ(Inflated(zip.File(0)), "kept");
}

TEST(ZipLimits, NameLongerThan65535BytesIsRefused) {
  TORVOZipArchive zip;
  TMemoryStream in;
  in.Assign("x");
  // The length field of a name has 16 bits, so 65535 is the longest that fits. A refused name must
  // not leave a half-made entry behind.
  EXPECT_THROW(zip.AddFile(std::string(65536, 'n'), in, 0), EZipError);
  EXPECT_EQ(zip.Count(), 0);
  zip.AddFile(std::string(65535, 'n'), in, 0);
  TORVOZipArchive back;
  Load(back, Saved(zip));
  EXPECT_EQ(back.File(0).Name().size(), 65535u);
}

// Archives of empty entries built by hand: one local header and one central record each.
std::string ManyEntries(int count) {
  std::string z;
  std::string dir;
  for (int i = 0; i < count; ++i) {
    // Each local part takes 30 bytes plus a name of one byte, so entry i starts at 31 * i, for
    // example at 62 for i = 2.
    uint32_t at = static_cast<uint32_t>(z.size());
    Put32(z, 0x04034B50);
    // Fills offsets 4 to 25 with zeros, so that the name length lands at 26 and the extra length
    // at 28.
    z.append(22, '\0');
    Put16(z, 1);
    Put16(z, 0);
    z += 'e';
    Put32(dir, 0x02014B50);
    // The zeros put the name length at 28, and the 12 after it put the offset of the local header
    // at 42.
    dir.append(24, '\0');
    Put16(dir, 1);
    dir.append(12, '\0');
    Put32(dir, at);
    dir += 'e';
  }
  // No end record is added. Its 16-bit count could not express 65536 entries, and the loader has
  // to find them from the records themselves.
  return z + dir;
}

TEST(ZipLimits, AtMost65535EntriesAreWritten) {
  TORVOZipArchive zip;
  Load(zip, ManyEntries(65535));
  ASSERT_EQ(zip.Count(), 65535);
  const std::string z = Saved(zip);
  EXPECT_EQ(U16(z, z.size() - 22 + 10), 65535);

  // Loading replaces the entries already there; otherwise the count would be 131071.
  Load(zip, ManyEntries(65536));
  ASSERT_EQ(zip.Count(), 65536);
  TMemoryStream out;
  try {
    zip.SaveToStream(out);
    ADD_FAILURE() << "saved 65536 entries";
  } catch (const EZipError& e) {
    EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
  }
  EXPECT_EQ(out.Size(), 0);  // refused before anything was written
}

TEST(ZipLimits, OffsetsPast4GiBAreRefusedBeforeWriting) {
  TORVOZipArchive zip;
  Add(zip, "a", "some content");
  struct Case {
    int64_t start;
    bool fits;
  };
  // The end record's offset field must hold the central directory's position.
  const int64_t archive = static_cast<int64_t>(Saved(zip).size());
  // The directory is one record of 46 bytes plus the one-byte name, followed by the end record of
  // 22, so this is its distance from the start of the archive.
  const int64_t central = archive - 22 - (46 + 1);
  // In the second case the directory lands exactly on 0xFFFFFFFF, the last value the field can
  // hold; one byte later the save must be refused. That the stream itself then ends past 4 GiB
  // does not matter.
  const Case cases[] = {{0, true}, {0xFFFFFFFF - central, true}, {0xFFFFFFFF - central + 1, false}, {int64_t{1} << 32, false}};
  for (const Case& c : cases) {
    HugeStream sink(c.start);
    // A new HugeStream stands at position 0, whatever its size, so it has to be moved to the end
    // for the archive to start at c.start.
    sink.Seek(0, TSeekOrigin::soEnd);
    if (c.fits) {
      zip.SaveToStream(sink);
      EXPECT_EQ(sink.written(), c.start + archive);
    } else {
      EXPECT_THROW(zip.SaveToStream(sink), EZipError) << c.start;
      EXPECT_EQ(sink.written(), c.start);
    }
  }
}

TEST(ZipArchive, ClearAndCeilingApplyToEveryEntry) {
  TORVOZipArchive zip;
  EXPECT_EQ(zip.MaxUncompressedSize(), uint64_t{1} << 30);
  Add(zip, "a", "12345");
  // The ceiling reaches the entry added before it was set as well as the one added after.
  zip.SetMaxUncompressedSize(4);
  Add(zip, "b", "12345");
  EXPECT_EQ(zip.File(0).MaxUncompressedSize(), 4u);
  EXPECT_EQ(zip.File(1).MaxUncompressedSize(), 4u);
  // The check comes when the content is inflated: "b" was added with 5 bytes under a ceiling of 4
  // without an error.
  EXPECT_THROW(Inflated(zip.File(0)), EZipError);
  // The ceiling is inclusive, so 5 bytes pass under a limit of 5, and raising it makes entries
  // readable again.
  zip.SetMaxUncompressedSize(5);
  EXPECT_EQ(Inflated(zip.File(1)), "12345");
  zip.ClearFiles();
  EXPECT_EQ(zip.Count(), 0);
  EXPECT_THROW(zip.File(0), EListError);
}

}  // namespace
}  // namespace orvo
