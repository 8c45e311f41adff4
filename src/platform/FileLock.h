#pragma once

// A lock that cooperating saves take on a file of its own, so that saves of
// the same files, in this process or in another, follow each other.

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace platform {

// Held until it is destroyed.
class ExclusiveFileLock {
 public:
  explicit ExclusiveFileLock(std::intptr_t handle) : handle_(handle) {}
  ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
  ExclusiveFileLock& operator=(ExclusiveFileLock&& other) noexcept;
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
  ~ExclusiveFileLock();

 private:
  std::intptr_t handle_;  // a file descriptor, or a Windows handle; -1 for none
};

// Opens `path`, creating it readable and writable by the user alone, without
// following a link at its name, and waits until the caller holds it
// exclusively (flock, LockFileEx). Every call is a lock of its own: two
// threads of one process exclude each other as two processes do.
Result<ExclusiveFileLock> LockFileExclusively(const std::string& path);

}  // namespace platform
