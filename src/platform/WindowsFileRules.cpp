/*
 * Classifies directory entries and removes them, working only on the attribute bits, tags and
 * error codes it is handed.
 */
#include "platform/WindowsFileRules.h"

namespace platform {

EntryType WindowsEntryType(std::uint32_t attributes, std::uint32_t reparseTag) {
  const bool standsForAName =
      reparseTag == 0 || reparseTag == kWindowsDfsTag || (reparseTag & kWindowsNameSurrogateBit) != 0;
  // The tag counts only together with the reparse attribute, so an ordinary file with tag 0 stays
  // a File.
  if ((attributes & kWindowsReparsePointAttribute) && standsForAName) return EntryType::Link;
  if (attributes & kWindowsDirectoryAttribute) return EntryType::Directory;
  return EntryType::File;
}

std::uint32_t RemoveWindowsEntry(const WindowsRemoveCalls& calls) {
  const std::uint32_t fileError = calls.deleteFile();
  if (fileError == 0) return 0;
  const std::uint32_t directoryError = calls.removeDirectory();
  if (directoryError == 0) return 0;
  // The same answer from both calls leaves no choice of which to report, so the attributes are
  // neither read nor changed.
  if (fileError == directoryError) return fileError;

  std::uint32_t attributes = 0;
  // Without the attributes nothing tells a file from a directory, so the first error stands.
  if (calls.getAttributes(attributes) != 0) return fileError;
  if (attributes & kWindowsDirectoryAttribute) return directoryError;
  if (!(attributes & kWindowsReadOnlyAttribute)) return fileError;
  if (calls.setAttributes(attributes & ~kWindowsReadOnlyAttribute) != 0) return fileError;
  const std::uint32_t retryError = calls.deleteFile();
  // A file that stays keeps the state it had.
  if (retryError != 0) calls.setAttributes(attributes);
  return retryError;
}

}  // namespace platform
