/*
 * Replaces a file by trying three kinds of rename in turn, moving to the next only when the
 * present kind is refused as such; any other result, success included, ends the sequence.
 */
#include "platform/WindowsReplace.h"

#include "platform/WindowsErrorCodes.h"

namespace platform {
namespace {

// An indexer or antivirus has the old file open; it lets go soon.
bool HeldByAnother(std::uint32_t error) {
  return error == winerror::kSharingViolation || error == winerror::kAccessDenied;
}

std::uint32_t TryWhileHeld(const std::function<std::uint32_t()>& rename, const std::function<void()>& pause) {
  std::uint32_t error = rename();
  // Counting starts at 1 because the rename above is the first try, so 10 tries have 9 pauses
  // between them.
  for (int tries = 1; HeldByAnother(error) && tries < kWindowsReplaceTries; ++tries) {
    pause();
    error = rename();
  }
  return error;
}

}  // namespace

std::uint32_t ReplaceWindowsFile(const WindowsReplaceCalls& calls) {
  std::uint32_t error = TryWhileHeld(calls.renamePosix, calls.pause);
  if (!winerror::RefusesInformationClass(error)) return error;
  // Each kind of rename starts with a full count of tries.
  error = TryWhileHeld(calls.renameClassic, calls.pause);
  if (!winerror::RefusesInformationClass(error)) return error;
  return TryWhileHeld(calls.moveByName, calls.pause);
}

}  // namespace platform
