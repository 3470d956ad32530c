/*
 * Moves bytes between callers and memory, borrowed memory or POSIX files behind one stream
 * interface, and hands a reader the rest of a stream as a single contiguous range. The checked
 * calls sit on the virtual Read and Write: these report a short count, and ReadBuffer and
 * WriteBuffer turn it into an exception. Copying and loading go through those checked calls, with
 * a direct path where the source's bytes are already in memory. TStreamBytes chooses between
 * borrowing memory, mapping a file and reading into its own buffer, and its destructor undoes
 * whichever it chose.
 */
#include <orvo/platform/rtl/streams.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace orvo {

// These records are constant-initialised, so they are ready before any dynamic initialiser runs,
// whatever the order of the translation units.
constinit const ClassInfo TStream::kClassInfo{
    .name = "TStream", .parent = &TObject::kClassInfo, .create = nullptr, .flags = kClassAbstract};
constinit const ClassInfo TMemoryStream::kClassInfo{
    .name = "TMemoryStream", .parent = &TStream::kClassInfo, .create = nullptr};
constinit const ClassInfo TMemoryViewStream::kClassInfo{
    .name = "TMemoryViewStream", .parent = &TStream::kClassInfo, .create = nullptr};
constinit const ClassInfo TFileStream::kClassInfo{
    .name = "TFileStream", .parent = &TStream::kClassInfo, .create = nullptr};

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A count of zero or less does nothing. On a short read the bytes that did arrive are already in
  // the buffer and the position has moved past them.
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (&source == this) throw EArgumentError("A stream cannot copy from itself");
  if (count < 0) throw EArgumentError("CopyFrom: negative count " + std::to_string(count));
  // A zero count rewinds the source first, so its current position is ignored. A source that
  // reports size 0 copies nothing, even if it could deliver bytes.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
    if (count == 0) return 0;
  }
  // Bytes already in memory are written at once.
  const uint8_t* bytes = nullptr;
  // Both casts may fail, and an empty memory stream may have no buffer; `bytes` then stays null
  // and the block loop below takes over.
  if (auto* mem = DynCast<TMemoryStream>(&source)) bytes = mem->Memory();
  if (auto* view = DynCast<TMemoryViewStream>(&source)) bytes = view->Memory();
  if (bytes) {
    int64_t pos = source.Position();
    // Checked before anything is written, so too large a count leaves both streams untouched. A
    // source positioned past its end gives a negative remainder and is refused here too.
    if (count > source.Size() - pos) throw EReadError("Stream read error");
    WriteBuffer(bytes + pos, count);
    // The direct path never calls Read, so the source has to be moved on by hand to end where a
    // read would have left it.
    source.SetPosition(pos + count);
    return count;
  }
  // Bounds the buffer at 1 MB: a copy of 2.5 MB runs as 1, 1 and 0.5 MB. If a later block raises,
  // the earlier ones stay written in the target.
  constexpr int64_t kBlock = 1 << 20;
  std::vector<uint8_t> buf(static_cast<size_t>(std::min(count, kBlock)));
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min(left, kBlock);
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  return count;
}

std::string TStream::ReadRest() {
  int64_t n = Size() - Position();
  // The position may lie past the end, which makes `n` negative; the result is then an empty
  // string.
  std::string s(static_cast<size_t>(std::max<int64_t>(n, 0)), '\0');
  if (n > 0) ReadBuffer(s.data(), n);
  return s;
}

// ---- TMemoryStream --------------------------------------------------------------------------

namespace {

constexpr int64_t kHugePage = 2 << 20;

}  // namespace

// Every buffer held here comes from malloc, posix_memalign or Adopt, so it must go back through
// free and not delete[].
void TMemoryStream::Free::operator()(uint8_t* p) const noexcept { std::free(p); }

void TMemoryStream::Reserve(int64_t capacity) {
  if (capacity <= capacity_) return;
  // Growing by half keeps a run of small appends from copying the content each time: with a
  // capacity of 100, asking for 101 gives 100 * 3 / 2 + 64 = 214.
  int64_t grown = std::max<int64_t>(capacity, capacity_ * 3 / 2 + 64);
  void* p = nullptr;
  if (grown >= kHugePage) {
    // Rounds up to whole 2 MB units, so the aligned block can be made of huge pages throughout:
    // one byte over 2 MB grows to 3 MB + 64 and is rounded to 4 MB.
    grown = (grown + kHugePage - 1) / kHugePage * kHugePage;
    if (posix_memalign(&p, static_cast<size_t>(kHugePage), static_cast<size_t>(grown)) != 0) p = nullptr;
    if (p) madvise(p, static_cast<size_t>(grown), MADV_HUGEPAGE);  // a hint; refused is fine
  } else {
    p = std::malloc(static_cast<size_t>(grown));
  }
  if (!p) throw std::bad_alloc();
  std::unique_ptr<uint8_t[], Free> fresh(static_cast<uint8_t*>(p));
  // The old buffer stays in place until the copy is done, and a failed allocation has raised
  // before this point, leaving the stream as it was. Only the first size_ bytes carry over.
  if (size_) std::memcpy(fresh.get(), data_.get(), static_cast<size_t>(size_));
  data_ = std::move(fresh);
  capacity_ = grown;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Seek allows a position past the end; the test keeps the subtraction below from going negative.
  if (count <= 0 || pos_ >= size_) return 0;
  int64_t n = std::min(count, size_ - pos_);
  std::memcpy(buffer, data_.get() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end;
  // An end beyond the 64-bit range writes nothing and returns 0, which WriteBuffer reports as an
  // error.
  if (__builtin_add_overflow(pos_, count, &end)) return 0;
  if (end > size_) {
    Reserve(end);
    // Fills the gap left by seeking past the end, since the buffer there holds uninitialised or
    // old bytes. With size 4 and position 10, writing 2 bytes zeroes bytes 4 to 9 and makes the
    // size 12.
    if (pos_ > size_) std::memset(data_.get() + size_, 0, static_cast<size_t>(pos_ - size_));
    size_ = end;
  }
  std::memcpy(data_.get() + pos_, buffer, static_cast<size_t>(count));
  pos_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
  int64_t p;
  // Saturates instead of wrapping. The base is never negative, so only a positive offset can
  // overflow; a result below 0 becomes 0, and one past the end is kept as it is.
  if (__builtin_add_overflow(base, offset, &p)) p = offset > 0 ? INT64_MAX : 0;
  pos_ = p < 0 ? 0 : p;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  if (size > size_) {
    Reserve(size);
    // Shrinking keeps the buffer and its old bytes, so growth has to clear them or they would show
    // up again as content.
    std::memset(data_.get() + size_, 0, static_cast<size_t>(size - size_));
  }
  size_ = size;
  if (pos_ > size_) pos_ = size_;
}

void TMemoryStream::Clear() {
  // Gives the buffer back, unlike SetSize(0), which keeps the capacity for reuse.
  data_.reset();
  capacity_ = 0;
  size_ = 0;
  pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  if (&source == this) return;
  source.SetPosition(0);
  int64_t n = source.Size();
  // Sizes the buffer first so the source can read straight into it. The position of this stream is
  // only clamped to the new size, not moved to 0; if the read then raises, the old content is
  // already gone.
  SetSize(n);
  if (n) source.ReadBuffer(data_.get(), n);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, TFileMode::fmOpenRead);
  LoadFromStream(f);
}

void TMemoryStream::SaveToStream(TStream& target) const {
  if (size_) target.WriteBuffer(data_.get(), size_);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  TFileStream f(fileName, TFileMode::fmCreate);
  SaveToStream(f);
}

void TMemoryStream::Assign(std::string_view bytes) {
  // With the size at 0, a Reserve inside Write has no old content to copy, and a buffer that is
  // large enough is reused.
  SetSize(0);
  pos_ = 0;
  Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  pos_ = 0;
}

void TMemoryStream::Adopt(void* block, int64_t size, int64_t capacity) noexcept {
  data_.reset(static_cast<uint8_t*>(block));
  // The capacity is taken at its word: later writes up to it go into the block without a new
  // allocation.
  capacity_ = capacity;
  size_ = size;
  pos_ = size;
}

// ---- TMemoryViewStream ----------------------------------------------------------------------

void TMemoryViewStream::SetPointer(const void* data, int64_t size) noexcept {
  data_ = static_cast<const uint8_t*>(data);
  // A null pointer forces size 0, so Read returns before it could touch the data.
  size_ = data_ ? std::max<int64_t>(size, 0) : 0;
  pos_ = 0;
}

int64_t TMemoryViewStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= size_) return 0;
  int64_t n = std::min(count, size_ - pos_);
  std::memcpy(buffer, data_ + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryViewStream::Write(const void*, int64_t) { return 0; }

int64_t TMemoryViewStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : INT64_MAX;
  pos_ = std::max<int64_t>(target, 0);
  return pos_;
}

void TMemoryViewStream::SetSize(int64_t) { throw EStreamError("A memory view cannot change its size"); }

// ---- TFileStream ----------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
  int flags = O_CLOEXEC;
  switch (mode) {
    // Truncated only once the lock is held, so a refused create leaves the file as it was.
    case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT; break;
    case TFileMode::fmOpenRead:
    case TFileMode::fmOpenReadDenyWrite: flags |= O_RDONLY; break;
    case TFileMode::fmOpenReadWrite: flags |= O_RDWR; break;
  }
  // The permission bits matter only when the file is created, and the process's umask narrows
  // them.
  fd_ = ::open(fileName.c_str(), flags, 0666);
  if (fd_ < 0) {
    std::string why = std::strerror(errno);
    if (mode == TFileMode::fmCreate) throw EFCreateError("Cannot create file \"" + fileName + "\". " + why);
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + why);
  }
  struct stat st{};
  // Opening a directory read-only succeeds on POSIX systems, so it has to be recognised here
  // rather than by the failure of open.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError("Cannot open file \"" + fileName + "\". Is a directory");
  }
  // Writers of this library take an exclusive lock; a deny-write reader takes a shared one.
  // Plain readers take none.
  int lock = mode == TFileMode::fmOpenReadDenyWrite ? LOCK_SH
             : mode == TFileMode::fmOpenRead        ? 0
                                                    : LOCK_EX;
  // The destructor does not run when a constructor throws, so the descriptor is closed here.
  // Callers pass the reason as finished text, since close may change errno.
  auto fail = [&](const std::string& why) {
    ::close(fd_);
    fd_ = -1;
    if (mode == TFileMode::fmCreate) throw EFCreateError("Cannot create file \"" + fileName + "\". " + why);
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + why);
  };
  // LOCK_NB makes a conflict fail at once with EWOULDBLOCK instead of waiting for the other
  // holder.
  if (lock && ::flock(fd_, lock | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      fail(lock == LOCK_SH ? "The file is open for writing" : "The file is in use");
    else if (errno != ENOLCK && errno != EINVAL)  // file systems without locks: go on unlocked
      fail(std::strerror(errno));
  }
  if (mode == TFileMode::fmCreate && ::ftruncate(fd_, 0) != 0) fail(std::strerror(errno));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t total = 0;
  auto* p = static_cast<char*>(buffer);
  // One read may deliver less than asked, so it is repeated until the count is met. End of file
  // and an error both end the loop, and the bytes read so far are returned.
  while (total < count) {
    ssize_t n = ::read(fd_, p + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t total = 0;
  auto* p = static_cast<const char*>(buffer);
  while (total < count) {
    ssize_t n = ::write(fd_, p + total, static_cast<size_t>(count - total));
    // A signal that arrives before any byte is written is no failure; the same remainder is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  // A descriptor that cannot seek, such as a pipe, therefore reports position 0.
  return r < 0 ? 0 : r;
}

int64_t TFileStream::Size() const {
  struct stat st{};
  return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
}

void TFileStream::SetSize(int64_t size) {
  if (::ftruncate(fd_, size) != 0) throw EStreamError("Stream write error");
  // ftruncate leaves the file offset alone; without this, a write after shrinking would leave a
  // hole of zeros between the new end and the old position.
  if (Position() > size) Seek(size, TSeekOrigin::soBeginning);
}

// ---- TStreamBytes ---------------------------------------------------------------------------

namespace {

// Below this a file is read rather than mapped: a mapping costs more than the copy of so little.
constexpr int64_t kMapFrom = 1 << 20;

size_t PageSize() noexcept {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

TStreamBytes::TStreamBytes(TStream& stream, Take take) {
  const int64_t pos = stream.Position();
  const int64_t end = stream.Size();
  const int64_t rest = std::max<int64_t>(end - pos, 0);
  const uint8_t* own = nullptr;
  if (auto* mem = DynCast<TMemoryStream>(&stream)) own = mem->Memory();
  if (auto* view = DynCast<TMemoryViewStream>(&stream)) own = view->Memory();
  // A stream of size 0 may not know its size: it is read.
  if (own || (rest == 0 && end > 0)) {
    // A memory stream may be positioned past its end; the clamp keeps the pointer within the
    // buffer, and the size is then 0.
    data_ = own ? reinterpret_cast<const char*>(own) + std::min(pos, end) : nullptr;
    size_ = static_cast<size_t>(rest);
    stream.Seek(0, TSeekOrigin::soEnd);
    return;
  }
  if (take == Take::kInMemory) {
    taken_ = false;
    return;
  }
  if (auto* file = DynCast<TFileStream>(&stream)) {
    struct stat st{};
    // Maps only a regular file whose size still equals the one the stream told, because touching
    // pages wholly past the end of a file raises SIGBUS.
    if (rest >= kMapFrom && ::fstat(file->Handle(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == end) {
      MapFile(file->Handle(), pos, end);
      // A refused mapping is no error: the file is then read like any other stream, or left alone
      // if the caller wanted no read.
      if (mapped_) {
        stream.Seek(0, TSeekOrigin::soEnd);
        return;
      }
    }
  }
  if (take != Take::kEvery) {
    taken_ = false;
    return;
  }
  ReadOnce(stream, rest);
}

TStreamBytes::~TStreamBytes() {
  if (mapped_)
    ::munmap(owned_, mapSize_);
  else
    std::free(owned_);
}

void TStreamBytes::MapFile(int fd, int64_t pos, int64_t end) {
  // mmap needs a page-aligned offset, so the mapping starts at or before the position. With
  // 4096-byte pages and position 10000 it starts at 8192, and data_ points 1808 bytes into it.
  const size_t offset = static_cast<size_t>(pos) / PageSize() * PageSize();
  const size_t length = static_cast<size_t>(end) - offset;
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) return;
  ::madvise(p, length, MADV_SEQUENTIAL);
  owned_ = static_cast<char*>(p);
  mapSize_ = length;
  mapped_ = true;
  data_ = owned_ + (static_cast<size_t>(pos) - offset);
  size_ = static_cast<size_t>(end - pos);
}

void TStreamBytes::ReadOnce(TStream& stream, int64_t size) {
  size_t capacity = static_cast<size_t>(size);
  // malloc(0) may return null, which would look like running out of memory; hence at least one
  // byte.
  owned_ = static_cast<char*>(std::malloc(std::max<size_t>(capacity, 1)));
  if (!owned_) throw std::bad_alloc();
  size_t used = 0;
  for (;;) {
    if (used == capacity) {
      // At the size the stream told: one more read says whether it holds more.
      char probe[4096];
      const int64_t n = stream.Read(probe, sizeof probe);
      if (n <= 0) break;
      // Doubling keeps repeated growth cheap, and the 64 KB extra gives a stream that told no size
      // a useful start: 0 told and 100 bytes probed make 65636.
      capacity = std::max(capacity * 2, used + static_cast<size_t>(n) + 65536);
      void* grown = std::realloc(owned_, capacity);
      if (!grown) throw std::bad_alloc();
      owned_ = static_cast<char*>(grown);
      std::memcpy(owned_ + used, probe, static_cast<size_t>(n));
      used += static_cast<size_t>(n);
      continue;
    }
    const int64_t n = stream.Read(owned_ + used, static_cast<int64_t>(capacity - used));
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  data_ = owned_;
  size_ = used;
}

void TStreamBytes::ReleaseFront(size_t size) noexcept {
  if (!mapped_) return;
  // Whole pages only, and not the last kKeptBehind bytes: a reader looks back at what it just
  // passed (the names of the elements open), and touching one page of a large block of the file's
  // cache maps the whole block again. Kept as small as that allows, so that a mapped file costs
  // about what the same bytes in memory cost (told every 256 KB by the reader).
  constexpr size_t kKeptBehind = 256u << 10;
  size = std::min(size, size_);
  if (size <= kKeptBehind) return;
  // Counts from the start of the mapping, not of the view, and rounds down to a page. With data_
  // 1808 bytes in, a size of 1 MB and 4096-byte pages, 1808 + 1048576 - 262144 = 788240 becomes
  // 786432.
  const size_t upTo = (static_cast<size_t>(data_ - owned_) + size - kKeptBehind) / PageSize() * PageSize();
  // The released range only grows, so a repeated or smaller size costs no system call.
  if (upTo <= released_) return;
  ::madvise(owned_ + released_, upTo - released_, MADV_DONTNEED);
  released_ = upTo;
}

// stat follows symbolic links, so a link counts as what it points to; any failure, such as a
// folder that may not be searched, gives false.
bool FileExists(const std::string& fileName) noexcept {
  struct stat st{};
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) noexcept {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace orvo
