#pragma once

#include <string>

namespace testsupport {

// Holds an existing file open without delete sharing while it lives, as a
// running program holds one: the file can be neither deleted nor renamed.
// Windows only. Throws when the file cannot be opened.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

 private:
  void* handle_;
};

}  // namespace testsupport
