/*
 * Marks an entry for deletion, falling back to the classic class only when the newer class itself
 * is refused.
 */
#include "platform/WindowsDisposition.h"

#include "platform/WindowsErrorCodes.h"

namespace platform {

std::uint32_t MarkWindowsEntryForDeletion(const WindowsDispositionCalls& calls, bool directory) {
  const std::uint32_t posix = calls.markPosix();
  if (!winerror::RefusesInformationClass(posix)) return posix;
  std::uint32_t error = calls.markClassic();
  // The mark above is not a retry, so a directory gets at most 1 + 4 = 5 classic marks and a file
  // gets one.
  for (int retry = 0; directory && error == winerror::kDirectoryNotEmpty && retry < kWindowsDispositionRetries;
       ++retry) {
    calls.pause();
    error = calls.markClassic();
  }
  return error;
}

}  // namespace platform
