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

// Reparse tags as the Windows API defines them: a tag with the name
// surrogate bit stands for another name (symbolic links, junctions and
// mounted folders); the others (cloud placeholders, deduplicated and
// compressed files, app execution aliases) mark files and folders that hold
// their own data.
inline constexpr std::uint32_t kWindowsNameSurrogateBit = 0x20000000;
// A DFS link stands for a folder elsewhere on the network although its tag
// lacks the name surrogate bit.
inline constexpr std::uint32_t kWindowsDfsTag = 0x8000000A;

// An entry's own type from the attributes and reparse tag its directory
// listing reports. A reparse point that stands for another name (a DFS link
// included) is a Link,
// even when it also carries the directory attribute, so that nothing walks
// into or deletes below it. Any other reparse point is the file or directory
// it says it is. A reparse point of unknown tag (0, which no reparse point
// carries: where the system did not say) is taken for a Link.
EntryType WindowsEntryType(std::uint32_t attributes, std::uint32_t reparseTag);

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
