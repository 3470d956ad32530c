// Byte streams: the abstract stream, the memory stream every layer passes around, and files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/rtl/object.h>

namespace orvo {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
  ORVO_DECLARE_CLASS(TStream)

 public:
  // Reads up to `count` bytes at the position; returns how many were read.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes `count` bytes at the position; returns how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() const = 0;
  // Sets the size; the position is clamped to the new size.
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() const { return const_cast<TStream*>(this)->Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  // As Read/Write, but anything short raises EReadError ("Stream read error") or
  // EStreamError ("Stream write error").
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  void WriteText(std::string_view text) { WriteBuffer(text.data(), static_cast<int64_t>(text.size())); }
  // Copies `count` bytes from the source's position; 0 copies the whole source from its
  // start. Returns the bytes copied. A negative count or the stream itself as source raises
  // EArgumentError.
  int64_t CopyFrom(TStream& source, int64_t count);
  // Everything from the current position to the end.
  std::string ReadRest();
};

// A stream in memory. `Memory()` is contiguous and valid until the next size change.
class TMemoryStream : public TStream {
  ORVO_DECLARE_CLASS(TMemoryStream)

 public:
  TMemoryStream() = default;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return size_; }
  void SetSize(int64_t size) override;

  uint8_t* Memory() noexcept { return data_.get(); }
  const uint8_t* Memory() const noexcept { return data_.get(); }
  std::string_view View() const noexcept {
    return {reinterpret_cast<const char*>(data_.get()), static_cast<size_t>(size_)};
  }
  std::string ToString() const { return std::string(View()); }
  void Clear();
  // Replaces the content with the whole of `source` (read from its start).
  void LoadFromStream(TStream& source);
  void LoadFromFile(const std::string& fileName);
  // Writes the whole content into `target` at the target's position.
  void SaveToStream(TStream& target) const;
  void SaveToFile(const std::string& fileName) const;
  // Replaces the content with `bytes`; the position goes to 0.
  void Assign(std::string_view bytes);
  // Replaces the content with the first `size` bytes of `block`, `capacity` bytes from malloc
  // that the stream frees from then on (nothing is copied); the position goes to the end.
  void Adopt(void* block, int64_t size, int64_t capacity) noexcept;
  // Room for `capacity` bytes without changing size or position.
  void Reserve(int64_t capacity);

 private:
  struct Free {
    void operator()(uint8_t* p) const noexcept;
  };
  // The bytes, capacity_ of them; those past size_ are never read. Large buffers sit on huge
  // pages where the system offers them: filling fresh memory page by page costs more than the
  // copy itself.
  std::unique_ptr<uint8_t[], Free> data_;
  int64_t capacity_ = 0;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

// A read-only stream over bytes held by someone else (a range of another stream's memory): it
// owns nothing and frees nothing, and the bytes must outlive it and stay unchanged while it is
// used. Writing and resizing are refused; seeking works as for a memory stream.
class TMemoryViewStream : public TStream {
  ORVO_DECLARE_CLASS(TMemoryViewStream)

 public:
  TMemoryViewStream() = default;
  TMemoryViewStream(const void* data, int64_t size) { SetPointer(data, size); }
  // Points the view at `size` bytes from `data` (a negative size counts as 0); position 0.
  void SetPointer(const void* data, int64_t size) noexcept;

  int64_t Read(void* buffer, int64_t count) override;
  // Writes nothing (WriteBuffer then raises "Stream write error").
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return size_; }
  // Raises EStreamError: a view has the size of what it views.
  void SetSize(int64_t size) override;

  const uint8_t* Memory() const noexcept { return data_; }
  std::string_view View() const noexcept {
    return {reinterpret_cast<const char*>(data_), static_cast<size_t>(size_)};
  }

 private:
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

// Open modes of a file stream. Writers of this library and deny-write readers exclude each
// other (advisory locks); plain readers are never refused and never refuse anyone.
enum class TFileMode {
  fmCreate,              // create or truncate, read and write; one writer at a time
  fmOpenRead,            // read only; others may read and write
  fmOpenReadDenyWrite,   // read only; the file is locked against writers using this library
  fmOpenReadWrite,       // existing file, read and write; one writer at a time
};

class TFileStream : public TStream {
  ORVO_DECLARE_CLASS(TFileStream)

 public:
  // Raises EFCreateError or EFOpenError with the system's reason.
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override;
  void SetSize(int64_t size) override;
  const std::string& FileName() const noexcept { return fileName_; }
  int Handle() const noexcept { return fd_; }

 private:
  std::string fileName_;
  int fd_ = -1;
};

// The bytes of a stream from its position to its end, read-only, for a reader that scans them in
// place; the stream is left at its end. A memory stream's and a memory view's own bytes are taken
// as they are (they must stay unchanged while the object is used); a large regular file's are
// mapped into memory, and the pages a reader has passed can be let go (ReleaseFront): they come
// back from the file when touched again, so views into them stay valid; any other stream is read
// once, into a buffer of the size it tells (grown only if it gives more). As with any mapping, a
// file that another program shortens while its mapped bytes are read ends the process; writers of
// this library are refused while a deny-write reader holds the file open.
class TStreamBytes {
 public:
  // Which streams' bytes are had: every stream's (as above), only those had without a read (a
  // memory stream's, a view's, a mapped file's), or only those in memory already. A stream whose
  // bytes are not had is left as it is (Taken).
  enum class Take { kEvery, kInPlace, kInMemory };
  explicit TStreamBytes(TStream& stream, Take take = Take::kEvery);
  TStreamBytes(const TStreamBytes&) = delete;
  TStreamBytes& operator=(const TStreamBytes&) = delete;
  ~TStreamBytes();

  std::string_view View() const noexcept { return {data_, size_}; }
  // Whether the bytes were had: always with Take::kEvery.
  bool Taken() const noexcept { return taken_; }
  // Whether the bytes are a mapping of a file.
  bool Mapped() const noexcept { return mapped_; }
  // Lets the resident pages of the first `size` bytes of a mapping go, but for the last 256 KB of
  // them; they stay readable.
  void ReleaseFront(size_t size) noexcept;

 private:
  void MapFile(int fd, int64_t pos, int64_t end);
  void ReadOnce(TStream& stream, int64_t size);
  const char* data_ = nullptr;
  size_t size_ = 0;
  char* owned_ = nullptr;   // a buffer of ours, or the page-aligned start of a mapping
  size_t mapSize_ = 0;
  size_t released_ = 0;     // bytes of the mapping from its start let go so far
  bool mapped_ = false;
  bool taken_ = true;
};

// True for an existing regular file (a folder is not a file).
bool FileExists(const std::string& fileName) noexcept;
bool DirectoryExists(const std::string& path) noexcept;

}  // namespace orvo
