#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away. The removal never enters or
// follows a link.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  // `relative` joined to the directory by the platform's path joining.
  std::string operator/(const std::string& relative) const;

  // Writes `contents` to the relative file, creating parent directories.
  void WriteFile(const std::string& relative, const std::string& contents) const;
  void MakeDirectory(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace testsupport
