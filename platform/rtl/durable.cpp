/*
 * Flushes files and their folders with fsync, retrying when a signal interrupts and reporting
 * failures as errno values.
 */
#include <orvo/platform/rtl/durable.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orvo {

int SyncFile(int fd) noexcept {
  while (::fsync(fd) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

int SyncFolderOf(const std::string& path) noexcept {
  const size_t slash = path.rfind('/');
  // "a.ini" gives ".", "/a.ini" gives "/" and "/etc/a.ini" gives "/etc".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int e = SyncFile(fd);
  ::close(fd);
  return e;
}

}  // namespace orvo
