#pragma once

#include <memory>
#include <string>

#include "TempDir.h"

namespace testsupport {

// An empty file, alone in its directory, that a program started by the test
// cannot remove while this object lives; for end-to-end runs that must meet
// a removal failure. POSIX: the program's own /proc/self/comm, which no
// user, root included, can remove. Windows: a file in `dir` held open
// without delete sharing, as a running program holds one.
class UnremovableFile {
 public:
  explicit UnremovableFile(const TempDir& dir);
  UnremovableFile(const UnremovableFile&) = delete;
  UnremovableFile& operator=(const UnremovableFile&) = delete;
  ~UnremovableFile();

  const std::string& directory() const { return directory_; }
  const std::string& name() const { return name_; }
  std::string path() const;
  // The system's reason for the failed removal, as the program reports it.
  std::string reason() const;

 private:
  struct Holder;
  std::string directory_;
  std::string name_;
  std::unique_ptr<Holder> holder_;
};

}  // namespace testsupport
