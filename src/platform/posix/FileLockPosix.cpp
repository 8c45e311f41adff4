/*
 * Holds an exclusive flock for as long as an ExclusiveFileLock lives. The descriptor is the lock,
 * so moving it hands the lock on and leaves -1 behind.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/FileLock.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/posix/SystemError.h"

namespace platform {

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

ExclusiveFileLock& ExclusiveFileLock::operator=(ExclusiveFileLock&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // the lock goes with the descriptor
}

Result<ExclusiveFileLock> LockFileExclusively(const std::string& path) {
  // Created if missing, for this user only; a link as the last element fails.
  posix::FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return posix::SystemError("open", path, errno);
  // Blocks until the lock is free; a signal merely restarts the wait.
  while (::flock(file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return posix::SystemError("lock", path, errno);
  }
  return ExclusiveFileLock(file.release());
}

}  // namespace platform
