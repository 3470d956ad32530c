#include <orvo/base/zip/orvo_zip.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <orvo/platform/rtl/datetime.h>

namespace orvo {

constinit const ClassInfo TORVOZipFile::kClassInfo{
    .name = "TORVOZipFile", .parent = &TObject::kClassInfo, .create = nullptr};
constinit const ClassInfo TORVOZipArchive::kClassInfo{
    .name = "TORVOZipArchive", .parent = &TObject::kClassInfo, .create = nullptr};

namespace {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kDescriptorSig = 0x08074B50;
constexpr uint32_t kZip64LocatorSig = 0x07064B50;
constexpr uint32_t kZip64EndSig = 0x06064B50;
constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagDescriptor = 1u << 3;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr int64_t kMax32 = 0xFFFFFFFF;
constexpr int64_t kMaxEntries = 0xFFFF;
constexpr int64_t kLocalHeaderSize = 30;
constexpr int64_t kCentralHeaderSize = 46;
constexpr int64_t kEndRecordSize = 22;
constexpr int64_t kZip64LocatorSize = 20;
constexpr int64_t kZip64EndRecordSize = 56;
constexpr size_t kChunk = 64 * 1024;
// Deflate expands its input at most about 1032 times (a 258-byte match in 2 bits).
constexpr uint64_t kMaxDeflateRatio = 1032;

bool Aborted(const std::atomic<bool>* pAbort) noexcept { return pAbort && pAbort->load(std::memory_order_acquire); }

uint16_t Get16(const uint8_t* p) noexcept { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) noexcept {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) noexcept { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutCommon(std::string& out, const TORVOZipCommon& c) {
  Put16(out, c.versionNeeded);
  Put16(out, c.flags);
  Put16(out, c.method);
  Put32(out, c.dateTime);
  Put32(out, c.crc);
  Put32(out, c.compressedSize);
  Put32(out, c.uncompressedSize);
  Put16(out, c.nameLength);
  Put16(out, c.extraLength);
}

TORVOZipCommon GetCommon(const uint8_t* p) noexcept {
  TORVOZipCommon c;
  c.versionNeeded = Get16(p);
  c.flags = Get16(p + 2);
  c.method = Get16(p + 4);
  c.dateTime = Get32(p + 6);
  c.crc = Get32(p + 10);
  c.compressedSize = Get32(p + 14);
  c.uncompressedSize = Get32(p + 18);
  c.nameLength = Get16(p + 22);
  c.extraLength = Get16(p + 24);
  return c;
}

// An entry name fit for an error message: control bytes escaped, long names shortened.
std::string Quoted(std::string_view name) {
  constexpr size_t kMaxShown = 200;
  std::string out = "\"";
  for (size_t i = 0; i < name.size() && i < kMaxShown; ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  if (name.size() > kMaxShown) out += "...";
  return out + "\"";
}

std::string EntryText(std::string_view name) { return "ZIP entry " + Quoted(name); }

std::string Hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// Refuses content whose CRC-32 is not the one the entry states.
void CheckCrc(std::string_view name, uint32_t stated, uLong content) {
  if (content != stated)
    throw EZipError(EntryText(name) + ": CRC-32 mismatch (stated " + Hex32(stated) + ", content " +
                    Hex32(static_cast<uint32_t>(content)) + ")");
}

// Reads exactly `count` bytes; a short read raises EReadError naming `what()`, which is only
// built then.
template <class What>
void ReadOrFail(TStream& s, void* buffer, int64_t count, What&& what) {
  if (count > 0 && s.Read(buffer, count) != count) throw EReadError("Stream read error: " + what() + " ends early");
}

template <class What>
std::string ReadText(TStream& s, uint16_t length, What&& what) {
  std::string text(length, '\0');
  ReadOrFail(s, text.data(), length, what);
  return text;
}

bool ReadWord(TStream& s, uint32_t& word) {
  uint8_t b[4];
  if (s.Read(b, 4) != 4) return false;
  word = Get32(b);
  return true;
}

// The local header after its signature: the 26 shared bytes, the name and the extra field.
TORVOLocalFile ReadLocalHeader(TStream& s, int number) {
  auto which = [number] { return "the local header of ZIP entry " + std::to_string(number); };
  TORVOLocalFile l;
  uint8_t h[26];
  ReadOrFail(s, h, sizeof h, which);
  l.common = GetCommon(h);
  l.name = ReadText(s, l.common.nameLength, which);
  l.extra = ReadText(s, l.common.extraLength, which);
  return l;
}

// A central record after its signature.
TORVOLocaDir ReadCentralRecord(TStream& s, int index) {
  auto which = [index] { return "central record " + std::to_string(index) + " of the ZIP archive"; };
  uint8_t h[42];
  ReadOrFail(s, h, sizeof h, which);
  TORVOLocaDir r;
  r.versionMadeBy = Get16(h);
  r.common = GetCommon(h + 2);
  r.commentLength = Get16(h + 28);
  r.diskNumberStart = Get16(h + 30);
  r.internalAttributes = Get16(h + 32);
  r.externalAttributes = Get32(h + 34);
  r.localHeaderOffset = Get32(h + 38);
  r.name = ReadText(s, r.common.nameLength, which);
  r.extra = ReadText(s, r.common.extraLength, which);
  r.comment = ReadText(s, r.commentLength, which);
  return r;
}

// Moves past the first local header signature found at a multiple of four bytes from the
// position; false when the stream ends first.
bool SkipToFirstLocalHeader(TStream& s) {
  std::vector<uint8_t> buf(kChunk);
  int64_t pos = s.Position();
  for (;;) {
    int64_t n = s.Read(buf.data(), static_cast<int64_t>(buf.size()));
    for (int64_t i = 0; i + 4 <= n; i += 4) {
      if (Get32(buf.data() + i) == kLocalSig) {
        s.SetPosition(pos + i + 4);
        return true;
      }
    }
    if (n < static_cast<int64_t>(buf.size())) return false;
    pos += n;
  }
}

// CRC and sizes of an entry as its central record states them.
struct CentralSizes {
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
};

// The stream position of the ZIP64 end record that a locator right before the end record (at
// `end` in `tail`, at `endPos` in the stream) points at, or -1 when there is no such locator or
// no ZIP64 end record where it points: four bytes that look like a locator's signature (a name
// in the last central record may hold them) make no ZIP64 archive. The stream's position is
// left anywhere.
int64_t Zip64EndRecordAt(TStream& s, const std::vector<uint8_t>& tail, int64_t end, int64_t endPos) {
  if (end < kZip64LocatorSize || endPos < kZip64LocatorSize + kZip64EndRecordSize) return -1;
  const uint8_t* locator = tail.data() + end - kZip64LocatorSize;
  if (Get32(locator) != kZip64LocatorSig) return -1;
  uint64_t at = Get64(locator + 8);
  if (at > static_cast<uint64_t>(endPos - kZip64LocatorSize - kZip64EndRecordSize)) return -1;
  s.SetPosition(static_cast<int64_t>(at));
  uint8_t b[4];
  return s.Read(b, 4) == 4 && Get32(b) == kZip64EndSig ? static_cast<int64_t>(at) : -1;
}

// The central directory found through the end record, keyed by the stream position of each
// local header. Offsets are taken relative to where the directory actually lies, so an
// archive behind a prefix is read too. The stream's position is kept.
std::unordered_map<int64_t, CentralSizes> ReadCentralIndex(TStream& s, const std::string& forEntry) {
  const std::string why = forEntry + " keeps its sizes after its data (flag bit 3) and the archive has ";
  int64_t keep = s.Position();
  int64_t size = s.Size();
  int64_t tailStart = std::max<int64_t>(0, size - (kEndRecordSize + 0xFFFF));
  std::vector<uint8_t> tail(static_cast<size_t>(size - tailStart));
  s.SetPosition(tailStart);
  ReadOrFail(s, tail.data(), static_cast<int64_t>(tail.size()), [] { return std::string("the end of the ZIP archive"); });
  int64_t end = -1;
  for (int64_t i = static_cast<int64_t>(tail.size()) - kEndRecordSize; i >= 0; --i) {
    const uint8_t* p = tail.data() + i;
    if (Get32(p) == kEndSig && i + kEndRecordSize + Get16(p + 20) <= static_cast<int64_t>(tail.size())) {
      end = i;
      break;
    }
  }
  if (end < 0) throw EZipError(why + "no end of central directory record");
  const uint8_t* e = tail.data() + end;
  uint16_t count = Get16(e + 10);
  int64_t dirSize = Get32(e + 12);
  int64_t dirOffset = Get32(e + 16);
  int64_t endPos = tailStart + end;
  // The directory ends at the end record, or at the ZIP64 end record a locator points at.
  int64_t dirEnd = endPos;
  int64_t zip64End = Zip64EndRecordAt(s, tail, end, endPos);
  if (zip64End >= 0) dirEnd = zip64End;
  bool placeholders = Get16(e + 4) == 0xFFFF || Get16(e + 6) == 0xFFFF || Get16(e + 8) == 0xFFFF ||
                      count == 0xFFFF || dirSize == kMax32 || dirOffset == kMax32;
  if ((zip64End >= 0 && placeholders) || dirSize == kMax32 || dirOffset == kMax32)
    throw EZipError(why + "a ZIP64 central directory, which is not supported");
  int64_t dirStart = dirEnd - dirSize;
  if (dirStart < 0 || dirOffset > endPos) throw EZipError(why + "a central directory outside the stream");
  int64_t delta = dirStart - dirOffset;
  std::vector<uint8_t> dir(static_cast<size_t>(dirSize));
  s.SetPosition(dirStart);
  ReadOrFail(s, dir.data(), dirSize, [] { return std::string("the ZIP central directory"); });
  std::unordered_map<int64_t, CentralSizes> index;
  size_t at = 0;
  for (uint16_t k = 0; k < count; ++k) {
    if (at + kCentralHeaderSize > dir.size() || Get32(dir.data() + at) != kCentralSig)
      throw EZipError(why + "a damaged central directory (record " + std::to_string(k) + ")");
    const uint8_t* r = dir.data() + at;
    TORVOZipCommon c = GetCommon(r + 6);
    index[Get32(r + 42) + delta] = {c.crc, c.compressedSize, c.uncompressedSize};
    at += kCentralHeaderSize + c.nameLength + c.extraLength + Get16(r + 32);
  }
  s.SetPosition(keep);
  return index;
}

// True when an extra field holds a ZIP64 block (header id 1).
bool HasZip64Field(std::string_view extra) noexcept {
  const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
  for (size_t at = 0; at + 4 <= extra.size(); at += 4 + Get16(p + at + 2))
    if (Get16(p + at) == 0x0001) return true;
  return false;
}

// The length of the data descriptor at `p` (`n` bytes there) when it states `want`: 16 with its
// signature, 12 without; 0 when it does not. Both layouts are tried, since a descriptor without
// signature may start with a CRC-32 that looks like one.
int64_t DescriptorLength(const uint8_t* p, int64_t n, const CentralSizes& want) noexcept {
  auto states = [&](const uint8_t* v) {
    return Get32(v) == want.crc && Get32(v + 4) == want.compressedSize && Get32(v + 8) == want.uncompressedSize;
  };
  if (n >= 16 && Get32(p) == kDescriptorSig && states(p + 4)) return 16;
  if (n >= 12 && states(p)) return 12;
  return 0;
}

// Refuses the data descriptor at `p` (`n` bytes there) unless it states what the central record
// does (`want`); returns its length.
int64_t CheckDescriptor(const uint8_t* p, int64_t n, const CentralSizes& want, const std::string& entry) {
  if (int64_t length = DescriptorLength(p, n, want)) return length;
  bool signature = n >= 4 && Get32(p) == kDescriptorSig;
  if (n < (signature ? 16 : 12)) throw EReadError("Stream read error: the data descriptor of " + entry + " ends early");
  const uint8_t* v = signature ? p + 4 : p;
  auto values = [](uint32_t crc, uint32_t compressed, uint32_t uncompressed) {
    return "CRC-32 " + Hex32(crc) + ", " + std::to_string(compressed) + " compressed and " +
           std::to_string(uncompressed) + " uncompressed bytes";
  };
  throw EZipError(entry + ": its data descriptor states " + values(Get32(v), Get32(v + 4), Get32(v + 8)) +
                  ", its central record " + values(want.crc, want.compressedSize, want.uncompressedSize));
}

// Reads the data descriptor at the stream's position, which must state what the central record
// does (`c` holds its values); an inflate that must reach the end of its stream cannot reach it
// with no bytes, so a deflated entry of no compressed bytes is refused too. The content itself
// is checked against the same values when it is inflated.
void ReadDescriptor(TStream& s, const TORVOZipCommon& c, const std::string& entry) {
  if (c.method == kMethodDeflate && c.compressedSize == 0)
    throw EZipError(entry + " keeps its sizes after its data and states no compressed bytes for its deflate stream");
  uint8_t b[16];
  int64_t start = s.Position();
  int64_t n = s.Read(b, sizeof b);
  s.SetPosition(start + CheckDescriptor(b, n, {c.crc, c.compressedSize, c.uncompressedSize}, entry));
}

// DOS date in the high 16 bits and time in the low 16 bits, clamped to the years DOS dates hold.
uint32_t DosDateTimeNow() noexcept {
  DateTimeParts p;
  if (!TryDecodeDateTime(NowLocal(), p)) return (1u << 5 | 1u) << 16;
  if (p.year < 1980) return (1u << 5 | 1u) << 16;
  if (p.year > 2107) p = {2107, 12, 31, 23, 59, 58, 0};
  uint32_t date = static_cast<uint32_t>((p.year - 1980) << 9 | p.month << 5 | p.day);
  uint32_t time = static_cast<uint32_t>(p.hour << 11 | p.minute << 5 | p.second / 2);
  return date << 16 | time;
}

// Calls `fn(bytes, count)` for the whole stream from position 0 in pieces of at most kChunk
// bytes (memory streams without a copy); the position ends at the end.
template <class Fn>
void ForEachChunk(TStream& s, Fn&& fn) {
  s.SetPosition(0);
  if (auto* mem = DynCast<TMemoryStream>(&s)) {
    const uint8_t* p = mem->Memory();
    int64_t size = mem->Size();
    for (int64_t at = 0; at < size; at += static_cast<int64_t>(kChunk))
      fn(p + at, static_cast<size_t>(std::min<int64_t>(size - at, kChunk)));
    mem->SetPosition(size);
    return;
  }
  std::vector<uint8_t> buf(kChunk);
  for (;;) {
    int64_t n = s.Read(buf.data(), static_cast<int64_t>(buf.size()));
    if (n <= 0) break;
    fn(buf.data(), static_cast<size_t>(n));
  }
}

std::string ZMessage(const z_stream& z, int code) {
  if (z.msg) return z.msg;
  const char* text = zError(code);
  return text ? text : "zlib error " + std::to_string(code);
}

struct DeflateGuard {
  z_stream* z;
  ~DeflateGuard() { deflateEnd(z); }
};
struct InflateGuard {
  z_stream* z;
  ~InflateGuard() { inflateEnd(z); }
};

// Refuses an entry that cannot be unpacked before anything is written.
void CheckUnpackable(const TORVOZipCommon& c, std::string_view name, uint64_t maxUncompressed) {
  if (c.flags & kFlagEncrypted) throw EZipError(EntryText(name) + " is encrypted; encrypted entries are not supported");
  if (c.method != kMethodStored && c.method != kMethodDeflate)
    throw EZipError(EntryText(name) + " uses compression method " + std::to_string(c.method) +
                    "; only stored (0) and deflate (8) are supported");
  if (c.uncompressedSize > maxUncompressed)
    throw EZipError(EntryText(name) + " states " + std::to_string(c.uncompressedSize) +
                    " bytes of content, more than the limit of " + std::to_string(maxUncompressed) + " bytes");
}

// Copies a stored entry's bytes; false when the abort flag stopped it.
bool CopyStored(const uint8_t* data, int64_t size, const TORVOZipCommon& c, std::string_view name, TStream& out,
                const std::atomic<bool>* pAbort) {
  if (size != c.uncompressedSize)
    throw EZipError(EntryText(name) + " holds " + std::to_string(size) + " stored bytes but states " +
                    std::to_string(c.uncompressedSize));
  constexpr int64_t kPiece = int64_t{1} << 20;
  uLong crc = crc32(0, nullptr, 0);
  for (int64_t at = 0; at < size; at += kPiece) {
    if (Aborted(pAbort)) return false;
    crc = crc32(crc, data + at, static_cast<uInt>(std::min(size - at, kPiece)));
  }
  CheckCrc(name, c.crc, crc);
  for (int64_t at = 0; at < size; at += kPiece) {
    if (Aborted(pAbort)) return false;
    out.WriteBuffer(data + at, std::min(size - at, kPiece));
  }
  return true;
}

// Inflates the raw deflate stream at `data` into `out` and returns the bytes the stream took,
// or -1 when an abort flag found set between two pieces of output stopped it. Without `toEnd`
// the stream takes exactly the `size` bytes (none: empty content); with it, the stream runs to
// its own end, which lies within the `size` bytes, and what follows is not looked at. Output
// past the stated size is refused as it comes; the result must have the stated size and CRC.
int64_t Inflate(const uint8_t* data, int64_t size, const TORVOZipCommon& c, std::string_view name, TStream& out,
                bool toEnd, const std::atomic<bool>* pAbort) {
  uLong crc = crc32(0, nullptr, 0);
  int64_t total = 0;
  int64_t consumed = 0;
  if (size > 0 || toEnd) {
    z_stream z{};
    int rc = inflateInit2(&z, -15);
    if (rc != Z_OK) throw EZLibError(EntryText(name) + ": " + ZMessage(z, rc));
    InflateGuard guard{&z};
    std::vector<uint8_t> buffer(kChunk);
    const auto input = static_cast<uInt>(std::min<int64_t>(size, kMax32));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = input;
    for (;;) {
      if (Aborted(pAbort)) return -1;
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
        throw EZLibError(EntryText(name) + ": " + ZMessage(z, rc == Z_NEED_DICT ? Z_DATA_ERROR : rc));
      auto produced = static_cast<int64_t>(buffer.size() - z.avail_out);
      if (total + produced > static_cast<int64_t>(c.uncompressedSize))
        throw EZipError(EntryText(name) + " inflates to more than its stated " + std::to_string(c.uncompressedSize) +
                        " bytes");
      out.WriteBuffer(buffer.data(), produced);
      crc = crc32(crc, buffer.data(), static_cast<uInt>(produced));
      total += produced;
      if (rc == Z_STREAM_END) break;
      if (z.avail_in == 0 && z.avail_out != 0)
        throw EZLibError(EntryText(name) + ": the compressed data ends inside the deflate stream");
    }
    if (!toEnd && z.avail_in != 0)
      throw EZipError(EntryText(name) + ": " + std::to_string(z.avail_in) +
                      " bytes of its stated compressed size follow the end of the deflate stream");
    consumed = input - z.avail_in;
  }
  if (total != static_cast<int64_t>(c.uncompressedSize))
    throw EZipError(EntryText(name) + " inflates to " + std::to_string(total) + " bytes but states " +
                    std::to_string(c.uncompressedSize));
  CheckCrc(name, c.crc, crc);
  return consumed;
}

// Writes an entry's content to `out` from its compressed bytes, with every check of the reader,
// and returns the compressed bytes it took (-1: stopped by the abort flag). For a deflated
// entry whose sizes follow its data (`described`), the `size` bytes are all that follow its
// header: the deflate stream runs to its own end there and must take the stated compressed
// size.
int64_t Unpack(const uint8_t* data, int64_t size, const TORVOZipCommon& c, std::string_view name,
               uint64_t maxUncompressed, TStream& out, bool described, const std::atomic<bool>* pAbort) {
  CheckUnpackable(c, name, maxUncompressed);
  if (c.method == kMethodStored) {
    if (described) size = std::min<int64_t>(size, c.compressedSize);
    return CopyStored(data, size, c, name, out, pAbort) ? size : -1;
  }
  int64_t consumed = Inflate(data, size, c, name, out, described, pAbort);
  if (described && consumed >= 0 && consumed != c.compressedSize)
    throw EZipError(EntryText(name) + ": its deflate stream takes " + std::to_string(consumed) +
                    " bytes, its central record states " + std::to_string(c.compressedSize));
  return consumed;
}

// Reads the local header at the stream's position (its signature just read) and, for an entry
// whose sizes follow its data, takes them from the central directory. Refuses ZIP64 entries.
// `central` caches the directory once read.
TORVOLocalFile ReadEntryHeader(TStream& s, int number, std::unordered_map<int64_t, CentralSizes>& central,
                               bool& centralRead, bool& descriptor) {
  int64_t headerPos = s.Position() - 4;
  TORVOLocalFile l = ReadLocalHeader(s, number);
  auto name = [&l] { return EntryText(l.name); };
  descriptor = (l.common.flags & kFlagDescriptor) != 0;
  // A ZIP64 entry with its sizes after the data has a longer descriptor: refused up front.
  auto zip64 = [&] { return l.common.compressedSize == kMax32 || l.common.uncompressedSize == kMax32; };
  if (zip64() || (descriptor && HasZip64Field(l.extra)))
    throw EZipError(name() + " is a ZIP64 entry; ZIP64 is not supported");
  if (descriptor) {
    if (!centralRead) {
      central = ReadCentralIndex(s, name());
      centralRead = true;
    }
    auto it = central.find(headerPos);
    if (it == central.end())
      throw EZipError(name() + " keeps its sizes after its data (flag bit 3) and has no central directory record");
    l.common.crc = it->second.crc;
    l.common.compressedSize = it->second.compressedSize;
    l.common.uncompressedSize = it->second.uncompressedSize;
    l.common.flags &= static_cast<uint16_t>(~kFlagDescriptor);
  }
  if (zip64()) throw EZipError(name() + " is a ZIP64 entry; ZIP64 is not supported");
  int64_t left = s.Size() - s.Position();
  if (l.common.compressedSize > left)
    throw EReadError("Stream read error: " + name() + " states " + std::to_string(l.common.compressedSize) +
                     " bytes of data, the stream holds " + std::to_string(std::max<int64_t>(left, 0)));
  return l;
}

}  // namespace

uint32_t CRC32b(TStream& stream) {
  uLong crc = crc32(0, nullptr, 0);
  ForEachChunk(stream, [&](const uint8_t* p, size_t n) { crc = crc32(crc, p, static_cast<uInt>(n)); });
  return static_cast<uint32_t>(crc);
}

// ---- TORVOZipFile ---------------------------------------------------------------------------

TORVOZipFile::TORVOZipFile() : data_(std::make_unique<TMemoryStream>()) {}

TORVOZipFile::~TORVOZipFile() = default;

void TORVOZipFile::SetDosDateTime(uint32_t dateTime) noexcept {
  local_.common.dateTime = dateTime;
  central_.common.dateTime = dateTime;
}

void TORVOZipFile::SetUncompressedStream(TStream& stream) {
  if (stream.Size() > kMax32)
    throw EZipError(EntryText(local_.name) + ": content of " + std::to_string(stream.Size()) +
                    " bytes is past the 4 GiB limit of the format");
  z_stream z{};
  int rc = deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) throw EZLibError(EntryText(local_.name) + ": " + ZMessage(z, rc));
  DeflateGuard guard{&z};
  auto data = std::make_unique<TMemoryStream>();
  // Room for the largest result at once: growing a large buffer step by step would copy it each
  // time (the room not written to costs no memory).
  data->Reserve(static_cast<int64_t>(deflateBound(&z, static_cast<uLong>(stream.Size()))));
  std::vector<uint8_t> out(kChunk);
  uLong crc = crc32(0, nullptr, 0);
  int64_t total = 0;
  auto pump = [&](const uint8_t* p, size_t n, int flush) {
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw EZLibError(EntryText(local_.name) + ": " + ZMessage(z, rc));
      data->WriteBuffer(out.data(), static_cast<int64_t>(out.size() - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  };
  ForEachChunk(stream, [&](const uint8_t* p, size_t n) {
    total += static_cast<int64_t>(n);
    if (total > kMax32)
      throw EZipError(EntryText(local_.name) + ": content is past the 4 GiB limit of the format");
    crc = crc32(crc, p, static_cast<uInt>(n));
    pump(p, n, Z_NO_FLUSH);
  });
  pump(nullptr, 0, Z_FINISH);
  if (data->Size() > kMax32)
    throw EZipError(EntryText(local_.name) + ": compressed data is past the 4 GiB limit of the format");
  data->SetPosition(0);

  TORVOZipCommon& c = local_.common;
  local_.signature = kLocalSig;
  c.versionNeeded = 20;
  c.flags = 0;
  c.method = kMethodDeflate;
  c.dateTime = DosDateTimeNow();
  c.crc = static_cast<uint32_t>(crc);
  c.compressedSize = static_cast<uint32_t>(data->Size());
  c.uncompressedSize = static_cast<uint32_t>(total);
  c.nameLength = static_cast<uint16_t>(local_.name.size());
  c.extraLength = static_cast<uint16_t>(local_.extra.size());
  central_.signature = kCentralSig;
  central_.versionMadeBy = 20;
  central_.common = c;
  central_.commentLength = 0;
  central_.diskNumberStart = 0;
  central_.internalAttributes = 0;
  central_.localHeaderOffset = 0;
  central_.name = local_.name;
  central_.extra = local_.extra;
  central_.comment.clear();
  data_ = std::move(data);
}

void TORVOZipFile::GetUncompressedStream(TStream& stream) const {
  Unpack(data_->Memory(), data_->Size(), local_.common, local_.name, maxUncompressed_, stream, false, nullptr);
}

// ---- TORVOZipArchive ------------------------------------------------------------------------

TORVOZipArchive::TORVOZipArchive() = default;

TORVOZipArchive::~TORVOZipArchive() { ClearFiles(); }

TORVOZipFile& TORVOZipArchive::File(int index) { return *static_cast<TORVOZipFile*>(files_.Objects(index)); }

const TORVOZipFile& TORVOZipArchive::File(int index) const {
  return *static_cast<const TORVOZipFile*>(files_.Objects(index));
}

void TORVOZipArchive::SetMaxUncompressedSize(uint64_t limit) noexcept {
  maxUncompressed_ = limit;
  for (const auto& item : files_) static_cast<TORVOZipFile*>(item.second)->SetMaxUncompressedSize(limit);
}

TORVOZipFile& TORVOZipArchive::AddFile(std::string_view name, TStream& stream, uint32_t attributes) {
  if (name.size() > 0xFFFF)
    throw EZipError("ZIP entry name of " + std::to_string(name.size()) + " bytes is longer than 65535 bytes");
  auto entry = std::make_unique<TORVOZipFile>();
  entry->local_.name = std::string(name);
  entry->central_.externalAttributes = attributes;
  entry->maxUncompressed_ = maxUncompressed_;
  entry->SetUncompressedStream(stream);
  files_.Add(std::string(name), entry.get());
  return *entry.release();
}

void TORVOZipArchive::ClearFiles() noexcept {
  for (int i = files_.Count() - 1; i >= 0; --i) {
    delete files_.Objects(i);
    files_.Delete(i);
  }
}

void TORVOZipArchive::CheckWritable(int64_t start) const {
  if (files_.Count() > kMaxEntries)
    throw EZipError("ZIP archive of " + std::to_string(files_.Count()) + " entries; at most 65535 can be written");
  int64_t pos = start;
  int64_t dirSize = 0;
  for (int i = 0; i < files_.Count(); ++i) {
    const TORVOZipFile& f = File(i);
    if (pos > kMax32)
      throw EZipError(EntryText(f.Name()) + " would start at offset " + std::to_string(pos) +
                      ", past the 4 GiB limit of the format");
    pos += kLocalHeaderSize + static_cast<int64_t>(f.local_.name.size() + f.local_.extra.size()) + f.data_->Size();
    dirSize += kCentralHeaderSize +
               static_cast<int64_t>(f.central_.name.size() + f.central_.extra.size() + f.central_.comment.size());
  }
  if (pos > kMax32 || dirSize > kMax32)
    throw EZipError("ZIP archive: the central directory would lie past the 4 GiB limit of the format");
}

void TORVOZipArchive::SaveToStream(TStream& stream) {
  CheckWritable(stream.Position());
  std::string header;
  for (const auto& item : files_) {
    auto& f = *static_cast<TORVOZipFile*>(item.second);
    f.central_.localHeaderOffset = static_cast<uint32_t>(stream.Position());
    header.clear();
    Put32(header, kLocalSig);
    PutCommon(header, f.local_.common);
    header += f.local_.name;
    header += f.local_.extra;
    stream.WriteText(header);
    f.data_->SaveToStream(stream);
  }
  int64_t dirStart = stream.Position();
  std::string dir;
  for (const auto& item : files_) {
    const auto& r = static_cast<TORVOZipFile*>(item.second)->central_;
    Put32(dir, kCentralSig);
    Put16(dir, r.versionMadeBy);
    PutCommon(dir, r.common);
    Put16(dir, static_cast<uint16_t>(r.comment.size()));
    Put16(dir, r.diskNumberStart);
    Put16(dir, r.internalAttributes);
    Put32(dir, r.externalAttributes);
    Put32(dir, r.localHeaderOffset);
    dir += r.name;
    dir += r.extra;
    dir += r.comment;
  }
  auto count = static_cast<uint16_t>(files_.Count());
  auto dirSize = static_cast<uint32_t>(dir.size());
  Put32(dir, kEndSig);
  Put16(dir, 0);
  Put16(dir, 0);
  Put16(dir, count);
  Put16(dir, count);
  Put32(dir, dirSize);
  Put32(dir, static_cast<uint32_t>(dirStart));
  Put16(dir, 0);
  stream.WriteText(dir);
}

void TORVOZipArchive::SaveToFile(const std::string& fileName) {
  CheckWritable(0);
  TFileStream file(fileName, TFileMode::fmCreate);
  SaveToStream(file);
}

void TORVOZipArchive::LoadFromStream(TStream& stream) {
  ClearFiles();
  uint32_t word = 0;
  bool more = SkipToFirstLocalHeader(stream);
  if (more) word = kLocalSig;
  std::unordered_map<int64_t, CentralSizes> central;
  bool centralRead = false;
  std::vector<bool> described;  // entries whose sizes came from the central directory

  while (more && word == kLocalSig) {
    int64_t headerPos = stream.Position() - 4;
    auto entry = std::make_unique<TORVOZipFile>();
    entry->maxUncompressed_ = maxUncompressed_;
    TORVOLocalFile& l = entry->local_;
    bool descriptor = false;
    l = ReadEntryHeader(stream, files_.Count(), central, centralRead, descriptor);
    auto name = [&l] { return EntryText(l.name); };
    entry->data_->SetSize(l.common.compressedSize);
    ReadOrFail(stream, entry->data_->Memory(), l.common.compressedSize, [&] { return "the data of " + name(); });
    entry->data_->SetPosition(0);
    if (descriptor) ReadDescriptor(stream, l.common, name());
    // Until a central record is read, the entry's own is derived from its local header.
    TORVOLocaDir& r = entry->central_;
    r.common = l.common;
    r.name = l.name;
    r.extra = l.extra;
    r.localHeaderOffset = static_cast<uint32_t>(headerPos);
    files_.Add(l.name, entry.get());
    entry.release();
    described.push_back(descriptor);
    more = ReadWord(stream, word);
  }

  for (int index = 0; more && word == kCentralSig; ++index) {
    TORVOLocaDir r = ReadCentralRecord(stream, index);
    if (index >= files_.Count()) throw EListError::IndexOutOfBounds(index);
    if (static_cast<int64_t>(r.localHeaderOffset) + kLocalHeaderSize > stream.Size())
      throw EZipError("ZIP central record " + std::to_string(index) + ": local header offset " +
                      std::to_string(r.localHeaderOffset) + " lies outside the stream");
    // The sizes of such an entry now stand in its headers; no descriptor is written for it.
    if (described[static_cast<size_t>(index)]) r.common.flags &= static_cast<uint16_t>(~kFlagDescriptor);
    File(index).central_ = std::move(r);
    more = ReadWord(stream, word);
  }
}

void TORVOZipArchive::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenReadDenyWrite);
  LoadFromStream(file);
}

std::string TORVOZipArchive::ExtractFirstEntry(TMemoryViewStream& view, TStream& target,
                                               const std::atomic<bool>* pAbort) const {
  if (!SkipToFirstLocalHeader(view)) throw EZipError("The ZIP archive holds no entry");
  std::unordered_map<int64_t, CentralSizes> central;
  bool centralRead = false;
  bool descriptor = false;
  TORVOLocalFile l = ReadEntryHeader(view, 0, central, centralRead, descriptor);
  const TORVOZipCommon& c = l.common;
  CheckUnpackable(c, l.name, maxUncompressed_);
  // Room for the content at once, as far as the compressed bytes can inflate to: a stated size
  // is believed only that far, and more room is taken only as the content arrives.
  if (auto* mem = DynCast<TMemoryStream>(&target)) {
    uint64_t most = c.method == kMethodStored ? c.compressedSize : c.compressedSize * kMaxDeflateRatio;
    mem->Reserve(mem->Position() + static_cast<int64_t>(std::min<uint64_t>(c.uncompressedSize, most)));
  }
  const uint8_t* data = view.Memory() + view.Position();
  const int64_t left = view.Size() - view.Position();
  int64_t consumed = Unpack(data, descriptor ? left : c.compressedSize, c, l.name, maxUncompressed_, target,
                            descriptor, pAbort);
  if (consumed < 0) return l.name;
  if (descriptor)
    CheckDescriptor(data + consumed, left - consumed, {c.crc, c.compressedSize, c.uncompressedSize},
                    EntryText(l.name));
  return l.name;
}

bool TORVOZipArchive::IsStreamZipArchive(TStream& stream) {
  int64_t keep = stream.Position();
  if (stream.Size() < 4) return false;
  stream.SetPosition(0);
  uint32_t word = 0;
  bool ok = ReadWord(stream, word);
  stream.SetPosition(keep);
  return ok && word == kLocalSig;
}

bool TORVOZipArchive::IsFileZipArchive(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  return IsStreamZipArchive(file);
}

}  // namespace orvo
