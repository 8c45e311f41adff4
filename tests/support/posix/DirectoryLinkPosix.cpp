/*
 * Makes a symbolic link to a directory and removes it again, keeping the error text if it could
 * not be made.
 */
#include <filesystem>
#include <system_error>

#include "DirectoryLink.h"

namespace fs = std::filesystem;

namespace testsupport {

DirectoryLink::DirectoryLink(std::string linkPath, const std::string& targetPath) : linkPath_(std::move(linkPath)) {
  std::error_code error;
  fs::create_directory_symlink(targetPath, linkPath_, error);
  if (error) failure_ = error.message();
}

DirectoryLink::~DirectoryLink() {
  // When creation failed, whatever stands at that path is not ours to remove.
  if (!failure_.empty()) return;
  std::error_code ignored;
  fs::remove(linkPath_, ignored);
}

bool RunningUnderWine() { return false; }

}  // namespace testsupport
