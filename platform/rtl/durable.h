// Files that must survive a crash or a power loss once they are in place: the data of a file is
// flushed to the disk before the file is linked or renamed into place, and the folder holding it
// after, so that its new entry is on the disk too.
#pragma once

#include <string>

namespace orvo {

// Flushes the data of the open file `fd` to the disk: 0, or the errno of the failure.
int SyncFile(int fd) noexcept;
// Flushes the folder holding `path` (its entries) to the disk: 0, or the errno of the failure.
int SyncFolderOf(const std::string& path) noexcept;

}  // namespace orvo
