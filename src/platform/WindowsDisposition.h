#pragma once

// How the tree removal marks an opened entry for deletion, as a pure function
// over the system's answers, so that every platform's tests check it.

#include <cstdint>
#include <functional>

namespace platform {

// The calls marking one opened entry makes. Each returns 0 on success or the
// system's error code.
struct WindowsDispositionCalls {
  // FileDispositionInfoEx with DELETE, POSIX_SEMANTICS and
  // IGNORE_READONLY_ATTRIBUTE: the name goes when the handle closes, even
  // while another program still holds the file open, and the read-only
  // attribute is no obstacle.
  std::function<std::uint32_t()> markPosix;
  // FileDispositionInfo, clearing a read-only attribute around it.
  std::function<std::uint32_t()> markClassic;
  // A short wait before the classic mark of a directory is tried again.
  std::function<void()> pause;
};

// Retries of the classic mark of a directory that is not empty yet: its
// entries were marked, but a scanner or indexer still holds one open.
inline constexpr int kWindowsDispositionRetries = 4;

// Marks with POSIX semantics; where the file system refuses that class (FAT,
// exFAT, some shares, older systems: invalid parameter, not supported,
// invalid function), with the classic class, a directory that is not empty
// yet being tried again after a pause, up to kWindowsDispositionRetries
// times. 0 or the error to report.
std::uint32_t MarkWindowsEntryForDeletion(const WindowsDispositionCalls& calls, bool directory);

}  // namespace platform
