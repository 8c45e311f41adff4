#pragma once

// How a new file is renamed over the file it replaces on Windows, as a pure
// function over the system's answers, so that every platform's tests check it.

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

// The calls replacing a file makes. Each returns 0 on success or the
// system's error code.
struct WindowsReplaceCalls {
  // FileRenameInfoEx with POSIX_SEMANTICS and REPLACE_IF_EXISTS through the
  // new file's own handle: the old file is replaced even while another
  // program (an indexer, an antivirus) holds it open with delete sharing.
  std::function<std::uint32_t()> renamePosix;
  // FileRenameInfo with ReplaceIfExists through the handle, where the system
  // or the file system knows only that (older systems, FAT, Wine).
  std::function<std::uint32_t()> renameClassic;
  // MoveFileExW by name, the handle closed first, where renames by handle
  // are refused (some network file systems).
  std::function<std::uint32_t()> moveByName;
  // A wait before a rename refused for now is tried again.
  std::function<void()> pause;
};

// Tries of a rename refused because another program holds the old file (a
// sharing violation, or access denied), kWindowsReplacePause apart: about a
// second in all before the refusal is reported.
inline constexpr int kWindowsReplaceTries = 10;
inline constexpr std::chrono::milliseconds kWindowsReplacePause{100};

// Renames with POSIX semantics; where that class is refused, with the
// classic class; where that is refused too, by name. The one the system
// takes is tried again after a pause while another program holds the old
// file, kWindowsReplaceTries times at most. 0 or the error to report.
std::uint32_t ReplaceWindowsFile(const WindowsReplaceCalls& calls);

}  // namespace platform
