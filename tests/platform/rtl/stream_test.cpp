/*
 * Exercises the streams over memory, over files and over borrowed bytes, and the helper that hands
 * out a stream's remaining bytes as one view. One position per stream is shared by reads, writes
 * and seeks, so the statements of a test depend on their order. Plain Read and Write report a
 * short count, while ReadBuffer, WriteBuffer, WriteText and CopyFrom raise when they can't
 * transfer what was asked. The file tests take a scratch folder from a fixture and close each
 * stream by leaving its block, so that contents and locks can be checked afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include <orvo/platform/rtl/streams.h>
#include "tests/platform/rtl/rtl_test_support.h"
#include "tests/support/small_reads_stream.h"

namespace orvo {
namespace {

using rtltest::ScratchDir;

TEST(MemoryStream, WritesAndReadsAtThePosition) {
  TMemoryStream m;
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
  m.WriteText("hello world");
  EXPECT_EQ(m.Size(), 11);
  EXPECT_EQ(m.Position(), 11);
  m.SetPosition(6);
  char buf[16] = {};
  // Asking for 100 bytes at position 6 of 11 yields the 5 that are left. The zeroed buffer
  // supplies the terminator that the string comparison below needs.
  EXPECT_EQ(m.Read(buf, 100), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(m.Read(buf, 1), 0);  // at the end
  m.SetPosition(0);
  // A write inside the content replaces bytes instead of inserting them, so the text keeps its
  // length of 11.
  m.WriteText("HE");
  EXPECT_EQ(m.ToString(), "HEllo world");
  EXPECT_EQ(m.View().substr(0, 2), "HE");
  EXPECT_EQ(std::memcmp(m.Memory(), "HEllo", 5), 0);
}

TEST(MemoryStream, SeekClampsAtTheStartAndMayPassTheEnd) {
  TMemoryStream m;
  m.WriteText("0123456789");
  struct Case {
    int64_t offset;
    TSeekOrigin origin;
    int64_t want;
  } cases[] = {
      {3, TSeekOrigin::soBeginning, 3},  {2, TSeekOrigin::soCurrent, 5},   {-1, TSeekOrigin::soEnd, 9},
      {-100, TSeekOrigin::soCurrent, 0}, {-100, TSeekOrigin::soBeginning, 0}, {5, TSeekOrigin::soEnd, 15},
      {0, TSeekOrigin::soEnd, 10},
  };
  // The cases share one stream and run in order, so a soCurrent case starts where the one before
  // it ended: 3 + 2 gives 5, and later 9 - 100 is cut to 0. Reordering the table changes the
  // expected values.
  for (const Case& c : cases) EXPECT_EQ(m.Seek(c.offset, c.origin), c.want) << c.offset;
  // The seek to 15 moved the position alone; it takes a write or SetSize to change the size.
  EXPECT_EQ(m.Size(), 10);
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
  TMemoryStream m;
  m.WriteText("ab");
  // Writing and then dropping "ab" means the buffer may still hold old bytes, which must not show
  // up in the gap.
  m.SetSize(0);
  m.SetPosition(3);
  m.WriteText("z");
  // The length is given because the text contains zero bytes: three for the gap at 0 to 2, then
  // the z written at position 3.
  EXPECT_EQ(m.ToString(), std::string("\0\0\0z", 4));
}

TEST(MemoryStream, SetSizeClampsThePositionAndZeroFillsGrowth) {
  TMemoryStream m;
  m.WriteText("abcdef");
  m.SetSize(3);
  EXPECT_EQ(m.Size(), 3);
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(m.ToString(), "abc");
  // Growing back from 3 to 5 must show zeros, not the "de" that stood there before the cut. The
  // position stays at 3, since growth doesn't move it.
  m.SetSize(5);
  EXPECT_EQ(m.ToString(), std::string("abc\0\0", 5));
  EXPECT_EQ(m.Position(), 3);
  // A negative size counts as 0, and the position follows it down.
  m.SetSize(-4);
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
}

TEST(MemoryStream, HugeSeeksDoNotOverflow) {
  TMemoryStream m;
  m.WriteText("abc");
  int64_t big = std::numeric_limits<int64_t>::max();
  // End plus the largest int64_t can't be represented. The test asks just that the result doesn't
  // wrap to something below the size, and leaves the exact value open.
  EXPECT_GE(m.Seek(big, TSeekOrigin::soEnd), 3);
  EXPECT_GE(m.Seek(big, TSeekOrigin::soCurrent), 3);
  // The opposite extreme, 3 plus the smallest int64_t, is an ordinary negative number and is cut
  // to 0.
  EXPECT_EQ(m.Seek(std::numeric_limits<int64_t>::min(), TSeekOrigin::soEnd), 0);
  m.SetPosition(big);
  char c = 'x';
  EXPECT_EQ(m.Write(&c, 1), 0);  // nowhere to put it
  EXPECT_EQ(m.Size(), 3);
}

TEST(MemoryStream, ClearEmptiesEverything) {
  TMemoryStream m;
  m.WriteText("abc");
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
  EXPECT_EQ(m.ToString(), "");
}

TEST(MemoryStream, BufferCallsRaiseOnShortTransfers) {
  TMemoryStream m;
  m.WriteText("abc");
  m.SetPosition(1);
  char buf[8];
  try {
    // Two bytes are left after position 1, so a request for 3 falls short. The exception is caught
    // by hand because its text is checked too.
    m.ReadBuffer(buf, 3);
    ADD_FAILURE() << "no exception";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  m.SetPosition(0);
  EXPECT_NO_THROW(m.ReadBuffer(buf, 3));
  // The stream is at its end here, yet a request for no bytes is met in full and must not raise.
  EXPECT_NO_THROW(m.ReadBuffer(buf, 0));
}

TEST(MemoryStream, ReadRestTakesEverythingFromThePosition) {
  TMemoryStream m;
  m.WriteText("abcdef");
  m.SetPosition(2);
  EXPECT_EQ(m.ReadRest(), "cdef");
  EXPECT_EQ(m.ReadRest(), "");
  m.SetPosition(100);
  EXPECT_EQ(m.ReadRest(), "");
}

TEST(MemoryStream, CopyFromWithZeroTakesTheWholeSourceFromItsStart) {
  TMemoryStream src, dst;
  src.WriteText("0123456789");
  src.SetPosition(7);
  dst.WriteText("xy");
  // A count of 0 means the whole source, so its position of 7 is ignored. The target isn't
  // rewound: the ten digits go in after "xy".
  EXPECT_EQ(dst.CopyFrom(src, 0), 10);
  EXPECT_EQ(dst.ToString(), "xy0123456789");
  EXPECT_EQ(src.Position(), 10);
}

TEST(MemoryStream, CopyFromWithACountTakesThatManyFromThePosition) {
  TMemoryStream src, dst;
  src.WriteText("0123456789");
  src.SetPosition(3);
  EXPECT_EQ(dst.CopyFrom(src, 4), 4);
  EXPECT_EQ(dst.ToString(), "3456");
  EXPECT_EQ(src.Position(), 7);
  // The first copy left the source at 7 of 10. The failed copy must not leave the 3 available
  // bytes in the target.
  EXPECT_THROW(dst.CopyFrom(src, 4), EReadError);  // only 3 left
  EXPECT_EQ(dst.ToString(), "3456");
}

TEST(MemoryStream, CopyFromAnEmptySource) {
  TMemoryStream src, dst;
  EXPECT_EQ(dst.CopyFrom(src, 0), 0);
  EXPECT_EQ(dst.Size(), 0);
}

TEST(MemoryStream, CopyFromRefusesNegativeCountsAndItself) {
  TMemoryStream src, dst;
  src.WriteText("abc");
  src.SetPosition(2);
  // The count is refused before either stream is touched; a rewind of the source would show in its
  // position.
  EXPECT_THROW(dst.CopyFrom(src, -1), EArgumentError);
  EXPECT_EQ(src.Position(), 2);
  EXPECT_EQ(dst.Size(), 0);
  EXPECT_THROW(src.CopyFrom(src, 0), EArgumentError);
  EXPECT_EQ(src.ToString(), "abc");
}

TEST(MemoryStream, LoadFromStreamReplacesTheContentAndKeepsThePosition) {
  TMemoryStream src, dst;
  src.WriteText("new content");
  src.SetPosition(4);
  dst.WriteText("old text that is longer");
  dst.SetPosition(5);
  // The source is taken whole although it stands at 4, while the target keeps its own position of
  // 5, which still lies within the 11 new bytes.
  dst.LoadFromStream(src);
  EXPECT_EQ(dst.ToString(), "new content");
  EXPECT_EQ(dst.Position(), 5);
  // A shorter content clamps the position.
  TMemoryStream tiny;
  tiny.WriteText("ab");
  dst.LoadFromStream(tiny);
  EXPECT_EQ(dst.ToString(), "ab");
  EXPECT_EQ(dst.Position(), 2);
  // Loading a stream from itself leaves the content as it is, unlike CopyFrom, which refuses its
  // own stream.
  dst.LoadFromStream(dst);
  EXPECT_EQ(dst.ToString(), "ab");
}

TEST(MemoryStream, AssignReplacesTheContentAndRewinds) {
  TMemoryStream m;
  m.WriteText("previous content");
  m.Assign(std::string("a\0b", 3));
  EXPECT_EQ(m.Size(), 3);
  EXPECT_EQ(m.Position(), 0);
  EXPECT_EQ(m.ToString(), std::string("a\0b", 3));
  m.Assign("");
  EXPECT_EQ(m.Size(), 0);
}

TEST(MemoryStream, SaveToStreamWritesAtTheTargetsPosition) {
  TMemoryStream src, dst;
  src.WriteText("XY");
  src.SetPosition(1);
  dst.WriteText("abcd");
  dst.SetPosition(1);
  // The source is written whole despite its position of 1, which is the same afterwards. In the
  // target, "XY" replaces "bc" from position 1 on.
  src.SaveToStream(dst);
  EXPECT_EQ(dst.ToString(), "aXYd");
  EXPECT_EQ(src.Position(), 1);
}

// Adds nothing to the fixture; it gives the file tests a suite name of their own.
class FileStreams : public ScratchDir {};

TEST_F(FileStreams, CreateWriteReopenRead) {
  std::string p = Path("a.bin");
  {
    TFileStream f(p, TFileMode::fmCreate);
    EXPECT_EQ(f.FileName(), p);
    f.WriteText("hello");
    EXPECT_EQ(f.Size(), 5);
    EXPECT_EQ(f.Position(), 5);
    f.SetSize(3);
    EXPECT_EQ(f.Position(), 3);
  }
  EXPECT_TRUE(FileExists(p));
  {
    TFileStream f(p, TFileMode::fmOpenRead);
    EXPECT_EQ(f.ReadRest(), "hel");
    char c;
    // On a stream opened for reading, Write reports 0 bytes written, and WriteBuffer turns the
    // same shortfall into an exception.
    EXPECT_EQ(f.Write(&c, 1), 0);
    EXPECT_THROW(f.WriteBuffer(&c, 1), EStreamError);
  }
  {
    TFileStream f(p, TFileMode::fmOpenReadWrite);
    // Opening for reading and writing keeps the old content, so the seek to the end makes "p!"
    // follow "hel".
    f.Seek(0, TSeekOrigin::soEnd);
    f.WriteText("p!");
  }
  EXPECT_EQ(ReadFile(p), "help!");
  {
    TFileStream f(p, TFileMode::fmCreate);  // truncates
    EXPECT_EQ(f.Size(), 0);
  }
  EXPECT_EQ(ReadFile(p), "");
}

TEST_F(FileStreams, MemoryStreamRoundTripsThroughAFile) {
  TMemoryStream m;
  std::string bytes;
  // Multiples of 7 cut to a byte run through all 256 values, zero and line ends included, so any
  // text handling on the way would show.
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 7);
  m.Assign(bytes);
  m.SaveToFile(Path("m.bin"));
  TMemoryStream back;
  back.LoadFromFile(Path("m.bin"));
  EXPECT_EQ(back.ToString(), bytes);
  // A file stream source is copied in blocks.
  TFileStream f(Path("m.bin"), TFileMode::fmOpenRead);
  TMemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(f, 0), 3000);
  EXPECT_EQ(copy.ToString(), bytes);
  f.SetPosition(2990);
  // From 2990 there are 10 bytes left, one fewer than asked for.
  EXPECT_THROW(copy.CopyFrom(f, 11), EReadError);
}

TEST_F(FileStreams, FailuresNameTheFileAndTheReason) {
  struct Case {
    std::string path;
    TFileMode mode;
    bool create;
    const char* reason;
  } cases[] = {
      {Path("missing.bin"), TFileMode::fmOpenRead, false, "No such file or directory"},
      {Path("missing.bin"), TFileMode::fmOpenReadDenyWrite, false, "No such file or directory"},
      {Path("missing.bin"), TFileMode::fmOpenReadWrite, false, "No such file or directory"},
      {Path("no/such/dir.bin"), TFileMode::fmCreate, true, "No such file or directory"},
  };
  for (const Case& c : cases) {
    try {
      // The create flag of a case tells which exception is due, and each handler checks it, so the
      // wrong kind of error fails even if its text fits.
      TFileStream f(c.path, c.mode);
      ADD_FAILURE() << c.path << " opened";
    } catch (const EFCreateError& e) {
      EXPECT_TRUE(c.create) << e.what();
      EXPECT_EQ(e.Message(), "Cannot create file \"" + c.path + "\". " + c.reason);
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.create) << e.what();
      EXPECT_EQ(e.Message(), "Cannot open file \"" + c.path + "\". " + c.reason);
    }
  }
  // The failed opens, the read-write one among them, must not have created the file.
  EXPECT_FALSE(FileExists(Path("missing.bin")));
}

TEST_F(FileStreams, AFolderIsNotAFile) {
  std::string d = Path("folder");
  ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
  EXPECT_FALSE(FileExists(d));
  EXPECT_TRUE(DirectoryExists(d));
  EXPECT_FALSE(DirectoryExists(Path("nothing")));
  for (TFileMode mode : {TFileMode::fmOpenRead, TFileMode::fmOpenReadDenyWrite, TFileMode::fmOpenReadWrite,
                         TFileMode::fmCreate}) {
    try {
      // POSIX lets open() succeed on a folder for reading, so in the reading modes the refusal
      // can't come from that call alone.
      TFileStream f(d, mode);
      ADD_FAILURE() << "a folder opened as a file";
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(d), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(DirectoryExists(d));
}

TEST_F(FileStreams, DenyWriteReaderLocksOutWritersOfThisLibrary) {
  std::string p = Path("locked.bin");
  WriteFile(p, "keep me");
  {
    TFileStream reader(p, TFileMode::fmOpenReadDenyWrite);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_THROW((TFileStream{p, TFileMode::fmCreate}), EFCreateError);
    EXPECT_THROW((TFileStream{p, TFileMode::fmOpenReadWrite}), EFOpenError);
    // Other readers are welcome.
    TFileStream second(p, TFileMode::fmOpenReadDenyWrite);
    // A plain fmOpenRead takes no part in the locking: it opens beside a deny-write reader here
    // and beside a writer in the next test.
    TFileStream plain(p, TFileMode::fmOpenRead);
    EXPECT_EQ(reader.ReadRest(), "keep me");
  }
  EXPECT_EQ(ReadFile(p), "keep me");  // the refused create did not truncate it
  { TFileStream writer(p, TFileMode::fmCreate); }
  EXPECT_EQ(ReadFile(p), "");
}

TEST_F(FileStreams, WriterLocksOutDenyWriteReaders) {
  std::string p = Path("busy.bin");
  {
    TFileStream writer(p, TFileMode::fmCreate);
    EXPECT_THROW((TFileStream{p, TFileMode::fmOpenReadDenyWrite}), EFOpenError);
    TFileStream plain(p, TFileMode::fmOpenRead);
  }
  {
    TFileStream writer(p, TFileMode::fmOpenReadWrite);
    EXPECT_THROW((TFileStream{p, TFileMode::fmOpenReadDenyWrite}), EFOpenError);
  }
  // The lock goes with the writer's stream, so the same open that was refused above now succeeds.
  EXPECT_NO_THROW((TFileStream{p, TFileMode::fmOpenReadDenyWrite}));
}

TEST(MemoryViewStream, ReadsARangeOfAnotherStreamInPlaceAndRefusesChanges) {
  TMemoryStream owner;
  owner.WriteText("head:0123456789:tail");
  {
    // Skips the 5 bytes of "head:" and covers the ten digits. The view points into the owner's
    // buffer, so the owner is left unchanged and alive while the view is in use.
    TMemoryViewStream view(owner.Memory() + 5, 10);
    EXPECT_EQ(view.Size(), 10);
    EXPECT_EQ(view.Position(), 0);
    EXPECT_EQ(view.Memory(), owner.Memory() + 5);  // the bytes are not copied
    char buf[8] = {};
    EXPECT_EQ(view.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    view.SetPosition(8);
    EXPECT_EQ(view.ReadRest(), "89");  // never past the range
    EXPECT_EQ(view.Read(buf, 1), 0);
    EXPECT_EQ(view.Seek(-3, TSeekOrigin::soEnd), 7);
    EXPECT_EQ(view.Seek(-100, TSeekOrigin::soCurrent), 0);

    EXPECT_EQ(view.Write("x", 1), 0);
    EXPECT_THROW(view.WriteText("x"), EStreamError);
    EXPECT_THROW(view.SetSize(3), EStreamError);
    EXPECT_EQ(view.View(), "0123456789");

    TMemoryStream copy;
    view.SetPosition(2);
    EXPECT_EQ(copy.CopyFrom(view, 3), 3);
    EXPECT_EQ(copy.ToString(), "234");
    EXPECT_EQ(view.Position(), 5);
    // A count of 0 rewinds the view as it does any source, so all ten digits follow the "234"
    // copied before.
    EXPECT_EQ(copy.CopyFrom(view, 0), 10);
    EXPECT_EQ(copy.ToString(), "2340123456789");
    EXPECT_THROW(copy.CopyFrom(view, 1), EReadError);  // at the end already

    // A null pointer wins over the size given with it: the view reports 0 bytes, not 5.
    view.SetPointer(nullptr, 5);  // nothing to view: empty
    EXPECT_EQ(view.Size(), 0);
  }
  // Freeing the view left the viewed memory alone.
  EXPECT_EQ(owner.ToString(), "head:0123456789:tail");
}

TEST(MemoryStream, AdoptTakesABlockAsItsContentWithoutACopy) {
  auto* block = static_cast<char*>(std::malloc(64));
  std::memcpy(block, "adopted", 7);
  TMemoryStream m;
  m.WriteText("old content");
  // The arguments are the block, the bytes in use and the bytes allocated. The stream owns the
  // block from here on, so it comes from malloc and the test doesn't free it.
  m.Adopt(block, 7, 64);
  EXPECT_EQ(reinterpret_cast<const char*>(m.Memory()), block);
  EXPECT_EQ(m.ToString(), "adopted");
  EXPECT_EQ(m.Position(), 7);
  // Starts at position 7 and adds 125 bytes, which makes 132 and can't fit in the adopted 64, so
  // the stream has to move to a larger block.
  m.WriteText(" and grown past its block" + std::string(100, '.'));  // freed with the stream's own
  EXPECT_EQ(m.ToString().substr(0, 17), "adopted and grown");
  m.Adopt(nullptr, 0, 0);
  EXPECT_EQ(m.Size(), 0);
}

// ---- the bytes of a stream in place ---------------------------------------------------------

TEST(StreamBytes, MemoryStreamsAndViewsAreTakenAsTheyAreFromThePosition) {
  TMemoryStream m;
  m.WriteText("head:0123456789");
  m.SetPosition(5);
  {
    const TStreamBytes bytes(m);
    EXPECT_EQ(bytes.View(), "0123456789");
    EXPECT_EQ(bytes.View().data(), reinterpret_cast<const char*>(m.Memory()) + 5);  // not copied
    EXPECT_FALSE(bytes.Mapped());
  }
  // Taking the bytes uses the stream up, as reading to the end would.
  EXPECT_EQ(m.Position(), m.Size());
  TMemoryViewStream view(m.Memory() + 5, 10);
  view.SetPosition(4);
  const TStreamBytes bytes(view);
  EXPECT_EQ(bytes.View(), "456789");
  // The view starts at byte 5 of the memory stream and stands at its own position 4, hence offset
  // 9.
  EXPECT_EQ(bytes.View().data(), reinterpret_cast<const char*>(m.Memory()) + 9);
  EXPECT_EQ(view.Position(), 10);
  m.SetPosition(100);  // past the end: nothing
  EXPECT_TRUE(TStreamBytes(m).View().empty());
}

using testsupport::PiecesStream;

TEST(StreamBytes, OtherStreamsAreReadWholeWhateverSizeTheyTell) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += static_cast<char>('a' + i % 26);
  struct Case {
    int64_t told;
    const char* what;
  } cases[] = {{20000, "its size"}, {0, "no size"}, {100, "less than it holds"}, {50000, "more than it holds"}};
  for (const Case& c : cases) {
    // The size the stream reports is a hint at most: the bytes must be complete whether it is
    // right, missing, too small or too large.
    PiecesStream s(text, c.told, 7);
    s.SetPosition(3);
    const TStreamBytes bytes(s);
    EXPECT_EQ(bytes.View(), text.substr(3)) << c.what;
    EXPECT_FALSE(bytes.Mapped()) << c.what;
  }
}

TEST_F(FileStreams, FileBytesAreReadOnceOrMappedAndStayReadableWhenLetGo) {
  std::string large;
  // Builds a little over 3 MiB, enough for the file to be mapped, whereas the 10-byte file is read
  // into memory.
  for (int i = 0; large.size() < (3u << 20); ++i) large += "<Item><ItemID>" + std::to_string(i) + "</ItemID></Item>";
  struct Case {
    std::string content;
    int64_t from;
    bool mapped;
  } cases[] = {{"small file", 0, false}, {"small file", 6, false}, {large, 0, true}, {large, 5001, true}};
  for (const Case& c : cases) {
    WriteFile(Path("f.xml"), c.content);
    TFileStream f(Path("f.xml"), TFileMode::fmOpenReadDenyWrite);
    // The start at 5001 matters for the mapped case: it is not a multiple of a page size, but a
    // file mapping has to begin on a page boundary, so the view must start inside the mapping.
    f.SetPosition(c.from);
    TStreamBytes bytes(f);
    EXPECT_EQ(f.Position(), f.Size());
    EXPECT_EQ(bytes.Mapped(), c.mapped) << c.content.size();
    const std::string_view want = std::string_view(c.content).substr(static_cast<size_t>(c.from));
    ASSERT_EQ(bytes.View(), want);
    // Pages let go come back from the file: the bytes read the same.
    bytes.ReleaseFront(bytes.View().size() / 2);
    bytes.ReleaseFront(bytes.View().size() / 3);  // behind what went already: nothing more
    bytes.ReleaseFront(bytes.View().size());
    EXPECT_EQ(bytes.View(), want);
  }
}

TEST_F(FileStreams, FileBytesOfAFileThatTellsNoSizeAreReadWhole) {
  TFileStream f("/proc/self/status", TFileMode::fmOpenRead);  // a regular file of size 0
  // Makes sure the premise holds: procfs reports size 0 for a file that has content, so the bytes
  // can be found only by reading until the end.
  ASSERT_EQ(f.Size(), 0);
  const TStreamBytes bytes(f);
  EXPECT_NE(bytes.View().find("VmRSS"), std::string_view::npos);
}

TEST(Streams, ClassObjects) {
  TMemoryStream m;
  EXPECT_EQ(m.ClassName(), "TMemoryStream");
  EXPECT_TRUE(m.Is<TStream>());
  // The abstract mark is read from the class's static information, since no plain TStream object
  // is at hand to ask.
  EXPECT_TRUE(TStream::kClassInfo.Has(kClassAbstract));
}

}  // namespace
}  // namespace orvo
