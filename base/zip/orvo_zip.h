// Simple ZIP archives held in memory: entries are deflated when added and inflated on request.
//
// Written archives have one local header per entry followed by its raw-deflate data, then the
// central directory and the end record: version 20, no data descriptors, no ZIP64, one disk.
// Reading accepts stored and deflated entries, including entries whose sizes follow their
// data (flag bit 3: the central record's CRC and sizes, which the data descriptor after the data
// and the data itself must agree with), and checks every size, offset and CRC it meets.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <orvo/platform/rtl/exceptions.h>
#include <orvo/platform/rtl/streams.h>
#include <orvo/platform/rtl/stringlist.h>

namespace orvo {

// An archive or entry that cannot be read or written within the limits of the format: a bad
// CRC-32 or size, an unsupported method, encryption or ZIP64, a size past a limit.
class EZipError : public Exception {
 public:
  using Exception::Exception;
};

// CRC-32 (zlib's) of the whole stream from position 0; the position is left at the end.
uint32_t CRC32b(TStream& stream);

// The 26 bytes that the local header and the central record share, in their order on disk.
struct TORVOZipCommon {
  uint16_t versionNeeded = 20;
  uint16_t flags = 0;
  uint16_t method = 8;
  uint32_t dateTime = 0;  // DOS time in the low 16 bits, DOS date in the high 16 bits
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  bool operator==(const TORVOZipCommon&) const = default;
};

// Local file header of an entry (its data is held by the entry).
struct TORVOLocalFile {
  uint32_t signature = 0x04034B50;
  TORVOZipCommon common;
  std::string name;   // 8-bit text, bytes as they are
  std::string extra;  // extra field, bytes as they are
  bool operator==(const TORVOLocalFile&) const = default;
};

// Central directory record of an entry.
struct TORVOLocaDir {
  uint32_t signature = 0x02014B50;
  uint16_t versionMadeBy = 20;
  TORVOZipCommon common;
  uint16_t commentLength = 0;
  uint16_t diskNumberStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
  std::string name;
  std::string extra;
  std::string comment;
  bool operator==(const TORVOLocaDir&) const = default;
};

// Default ceiling on the bytes one entry may inflate to.
inline constexpr uint64_t kZipDefaultMaxUncompressedSize = uint64_t{1} << 30;

// One entry: its two records and its compressed data.
class TORVOZipFile : public TObject {
  ORVO_DECLARE_CLASS(TORVOZipFile)

 public:
  TORVOZipFile();
  ~TORVOZipFile() override;

  // Replaces the content with the whole of `stream` (read from position 0): deflates it, sets
  // CRC, sizes and the current local time in both records. Content past 4 GiB raises
  // EZipError; on any failure the entry keeps what it held.
  void SetUncompressedStream(TStream& stream);
  // Inflates the content and writes it to `stream` at its position. Raises EZipError for an
  // encrypted entry, a method other than stored (0) or deflate (8), a stated size above
  // MaxUncompressedSize(), and when the content does not match its stated size or CRC-32;
  // EZLibError for data that is not valid deflate. What was written before a failure stays.
  void GetUncompressedStream(TStream& stream) const;

  const std::string& Name() const noexcept { return local_.name; }
  const std::string& Extra() const noexcept { return local_.extra; }
  const std::string& Comment() const noexcept { return central_.comment; }
  uint32_t ExternalAttributes() const noexcept { return central_.externalAttributes; }
  void SetExternalAttributes(uint32_t attributes) noexcept { central_.externalAttributes = attributes; }
  // DOS date and time: time in the low 16 bits, date in the high 16 bits.
  uint32_t DosDateTime() const noexcept { return local_.common.dateTime; }
  void SetDosDateTime(uint32_t dateTime) noexcept;
  uint32_t CRC() const noexcept { return local_.common.crc; }
  uint32_t CompressedSize() const noexcept { return local_.common.compressedSize; }
  uint32_t UncompressedSize() const noexcept { return local_.common.uncompressedSize; }
  uint16_t Method() const noexcept { return local_.common.method; }
  uint16_t Flags() const noexcept { return local_.common.flags; }

  const TORVOLocalFile& LocalFile() const noexcept { return local_; }
  const TORVOLocaDir& CentralDir() const noexcept { return central_; }
  // The compressed bytes.
  const TMemoryStream& Data() const noexcept { return *data_; }

  uint64_t MaxUncompressedSize() const noexcept { return maxUncompressed_; }
  void SetMaxUncompressedSize(uint64_t limit) noexcept { maxUncompressed_ = limit; }

 private:
  friend class TORVOZipArchive;

  TORVOLocalFile local_;
  TORVOLocaDir central_;
  std::unique_ptr<TMemoryStream> data_;
  uint64_t maxUncompressed_ = kZipDefaultMaxUncompressedSize;
};

// An archive: the entries in the order added or read, duplicates kept. The archive owns them.
class TORVOZipArchive : public TObject {
  ORVO_DECLARE_CLASS(TORVOZipArchive)

 public:
  TORVOZipArchive();
  ~TORVOZipArchive() override;

  // Entry names with the entries attached (TORVOZipFile).
  const TStringList& Files() const noexcept { return files_; }
  int Count() const noexcept { return files_.Count(); }
  // The entry at `index`; outside the list raises EListError.
  TORVOZipFile& File(int index);
  const TORVOZipFile& File(int index) const;

  // Adds an entry with the whole content of `stream`. A name longer than 65535 bytes or
  // content past 4 GiB raises EZipError; a failure leaves the archive unchanged.
  TORVOZipFile& AddFile(std::string_view name, TStream& stream, uint32_t attributes = 0);
  void ClearFiles() noexcept;

  // Writes the archive at the stream's position. More than 65535 entries, or an offset or
  // size past 4 GiB, raise EZipError before anything is written.
  void SaveToStream(TStream& stream);
  void SaveToFile(const std::string& fileName);
  // Replaces the entries by those read from the stream's position on. A stream without a
  // local header signature (at a multiple of 4 bytes from there) loads as an empty archive.
  // A stream ending inside a header or data raises EReadError; a central record beyond the
  // entries read raises EListError; an entry whose layout cannot be followed (ZIP64, sizes
  // after the data without a usable central directory or with a data descriptor that states
  // other values than the central record, an offset outside the stream) raises EZipError.
  // Entries read before a failure stay. A ZIP64 locator counts only where it points at a ZIP64
  // end record and the end record holds a ZIP64 placeholder.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);

  // Reads the archive held in `view` from the view's position on, as LoadFromStream does, and
  // writes the content of its first entry into `target` at the target's position, inflated
  // straight from the viewed bytes (the compressed data is not copied); returns the entry's
  // name. Later entries are not read. Checks and failures are those of LoadFromStream and
  // GetUncompressedStream under this archive's MaxUncompressedSize(); an archive without entries
  // raises EZipError. For an entry whose sizes follow its data, the deflate stream runs to its
  // own end, and its length, content size and CRC must be those the central record and the data
  // descriptor state. A memory target takes room for no more than the compressed bytes can
  // inflate to, and grows as the content arrives. An abort flag found set between two pieces
  // of output ends it quietly, with what was written kept; the caller looks at its flag. The
  // archive's own entries are not touched.
  std::string ExtractFirstEntry(TMemoryViewStream& view, TStream& target,
                                const std::atomic<bool>* pAbort = nullptr) const;

  // True when the stream's first four bytes are a local header signature; the position is
  // kept.
  static bool IsStreamZipArchive(TStream& stream);
  static bool IsFileZipArchive(const std::string& fileName);

  // Ceiling on the bytes one entry may inflate to; applies to the entries held and to every
  // entry added or read later.
  uint64_t MaxUncompressedSize() const noexcept { return maxUncompressed_; }
  void SetMaxUncompressedSize(uint64_t limit) noexcept;

 private:
  // Raises EZipError when the archive cannot be written at position `start`.
  void CheckWritable(int64_t start) const;

  TStringList files_;
  uint64_t maxUncompressed_ = kZipDefaultMaxUncompressedSize;
};

}  // namespace orvo
