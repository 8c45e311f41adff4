/*
 * Takes the expected texts from the platform layer's own SystemMessage by Windows error code, so
 * they follow the system's wording and language.
 */
#include "SystemText.h"
#include "platform/windows/SystemError.h"

namespace testsupport {

using platform::windows::SystemMessage;

std::string NoSuchFileText() { return SystemMessage(ERROR_FILE_NOT_FOUND); }
std::string NotADirectoryText() { return SystemMessage(ERROR_DIRECTORY); }
std::string DirectoryNotEmptyText() { return SystemMessage(ERROR_DIR_NOT_EMPTY); }
std::string CleanerIniIsADirectoryError() {
  return "failed to open cleaner.ini: open cleaner.ini: " + SystemMessage(ERROR_ACCESS_DENIED);
}

}  // namespace testsupport
