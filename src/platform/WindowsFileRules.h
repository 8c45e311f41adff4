#pragma once

// The Windows file system's decisions as pure functions over attribute bits
// and error codes, so that they are built and tested on every platform; the
// Windows file system feeds them the system's answers.

#include <cstdint>
#include <functional>

#include "platform/FileSystem.h"

namespace platform {

// File attribute bits as the Windows API defines them.
inline constexpr std::uint32_t kWindowsReadOnlyAttribute = 0x1;
inline constexpr std::uint32_t kWindowsDirectoryAttribute = 0x10;
inline constexpr std::uint32_t kWindowsReparsePointAttribute = 0x400;

// An entry's own type from the attributes its directory listing reports. Any
// reparse point (symbolic link, junction, mount point, cloud placeholder) is
// a Link, even when it also carries the directory attribute, so that nothing
// walks into or deletes below it.
EntryType WindowsEntryType(std::uint32_t attributes);

// The system calls the remove operation makes on one path. Each returns 0 on
// success or the system's error code.
struct WindowsRemoveCalls {
  std::function<std::uint32_t()> deleteFile;
  std::function<std::uint32_t()> removeDirectory;
  std::function<std::uint32_t(std::uint32_t& attributes)> getAttributes;
  std::function<std::uint32_t(std::uint32_t attributes)> setAttributes;
};

// The remove operation: delete as a file; else remove as an empty directory,
// which takes a directory link away as a link; when both fail for different
// reasons and the path is a read-only file, clear that attribute and delete
// it once more, putting the attribute back when that fails too. Returns 0
// when the path is gone, else the error to report: the directory removal's
// for a directory, the last file deletion's otherwise.
std::uint32_t RemoveWindowsEntry(const WindowsRemoveCalls& calls);

}  // namespace platform
