#pragma once

#include <string>

namespace testsupport {

// The system's own reasons as the platform layer's messages carry them, for
// tests that compare whole messages on every platform.
std::string NoSuchFileText();         // a file that does not exist
std::string NotADirectoryText();      // a file listed as a directory
std::string DirectoryNotEmptyText();  // removing a directory that holds entries

// The configuration's load error when cleaner.ini is a directory: POSIX
// opens it and fails to read it, Windows refuses to open it.
std::string CleanerIniIsADirectoryError();

}  // namespace testsupport
