#pragma once

#include <string>

namespace testsupport {

// A link at `linkPath` to the directory `targetPath`, for tests of how links
// are listed, scanned and removed; gone again when the object goes away.
// POSIX: a symbolic link. Windows: a directory symbolic link; under Wine,
// which cannot make one, a host symbolic link, which Windows programs there
// see with the directory and reparse-point attributes. Deleting such a link
// from a Windows program under Wine acts on its target, so tests under Wine
// must never remove it; this object removes it from the host side.
class DirectoryLink {
 public:
  DirectoryLink(std::string linkPath, const std::string& targetPath);
  DirectoryLink(const DirectoryLink&) = delete;
  DirectoryLink& operator=(const DirectoryLink&) = delete;
  ~DirectoryLink();

  // Empty when the link was made; otherwise why not.
  const std::string& failure() const { return failure_; }

 private:
  std::string linkPath_;
  std::string failure_;
};

// Whether the tests run as Windows programs under Wine.
bool RunningUnderWine();

}  // namespace testsupport
