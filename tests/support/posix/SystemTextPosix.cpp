/*
 * Takes the expected texts from the C library by errno value, so tests need not spell out wording
 * that differs between systems.
 */
#include <cerrno>
#include <system_error>

#include "SystemText.h"

namespace testsupport {

std::string NoSuchFileText() { return std::generic_category().message(ENOENT); }
std::string NotADirectoryText() { return std::generic_category().message(ENOTDIR); }
std::string DirectoryNotEmptyText() { return std::generic_category().message(ENOTEMPTY); }
std::string CleanerIniIsADirectoryError() {
  return "error reading cleaner.ini: read cleaner.ini: " + std::generic_category().message(EISDIR);
}

}  // namespace testsupport
