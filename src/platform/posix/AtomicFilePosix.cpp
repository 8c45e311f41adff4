#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Environment.h"
#include "platform/Path.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/posix/SystemError.h"
#include "platform/posix/WriteAll.h"

namespace platform {
namespace {

using posix::FileDescriptor;
using posix::SystemError;

// Attempts at a fresh name before giving up; each has 36^10 to choose from.
constexpr int kNameAttempts = 16;

// Removes the new files of earlier saves of `name` that were killed before
// they could clean up. A save that is still writing holds a lock on its file;
// files of other users (in a shared directory) are left alone.
void removeAbandoned(int directory, const std::string& name) {
  const std::string prefix = TemporaryNamePrefix(name);
  FileDescriptor own(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* listing = own.get() < 0 ? nullptr : ::fdopendir(own.get());
  if (listing == nullptr) return;
  own.release();  // closedir closes it
  while (const dirent* entry = ::readdir(listing)) {
    if (std::string_view(entry->d_name).substr(0, prefix.size()) != prefix) continue;
    FileDescriptor file(::openat(directory, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      continue;
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) (void)::unlinkat(directory, entry->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace

MaybeError WriteFileAtomically(const std::string& path, const std::function<MaybeError(const FileWriter&)>& produce,
                               const std::function<void()>& /*pause*/) {
  const std::string name(LastPathElement(path));
  if (name.empty()) return SystemError("open", path, EISDIR);
  const std::string directoryPath = name.size() == path.size() ? "." : path.substr(0, path.size() - name.size());
  FileDescriptor directory(::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return SystemError("open", path, errno);
  removeAbandoned(directory.get(), name);

  std::string temporaryName;
  FileDescriptor file;
  int openError = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && openError == EEXIST; ++attempt) {
    temporaryName = NewTemporaryName(name);
    file = FileDescriptor(
        ::openat(directory.get(), temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    openError = file.get() < 0 ? errno : 0;
  }
  const std::string temporaryPath = JoinPath(directoryPath, temporaryName);
  if (openError != 0) return SystemError("open", temporaryPath, openError);
  // Tells a save that starts meanwhile that this file is not abandoned.
  (void)::flock(file.get(), LOCK_EX | LOCK_NB);

  MaybeError error = produce([&](std::string_view data) { return posix::WriteAll(file.get(), data, temporaryPath); });
  if (!error && ::fsync(file.get()) != 0) error = SystemError("fsync", temporaryPath, errno);
  // Still open, and so still locked, while it is renamed: a save starting
  // meanwhile must not take it for abandoned. Its contents are on the disk,
  // so closing it afterwards has nothing left to report.
  if (!error && ::renameat(directory.get(), temporaryName.c_str(), directory.get(), name.c_str()) != 0) {
    error = SystemError("rename", temporaryPath, errno);
  }
  file = FileDescriptor();
  if (error) {
    (void)::unlinkat(directory.get(), temporaryName.c_str(), 0);
    return error;
  }
  // Makes the rename itself last; the new file is in place whatever this gives.
  (void)::fsync(directory.get());
  return std::nullopt;
}

MaybeError ReadRegularFile(const std::string& path, const std::function<void(const FileReader&)>& consume) {
  // Non-blocking, so that a pipe planted at the name cannot stall the opening.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return SystemError("open", path, errno);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return SystemError("open", path, errno);
  if (!S_ISREG(info.st_mode)) return Error("open " + path + ": not a regular file");
  // What another user put in a shared directory is not the program's own.
  if (info.st_uid != ::geteuid()) return Error("open " + path + ": owned by another user");
  consume([&](std::span<char> buffer) -> Result<std::size_t> {
    for (;;) {
      const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno != EINTR) return SystemError("read", path, errno);
    }
  });
  return std::nullopt;
}

Result<std::string> UserTempDirectory(std::string_view name) {
  const std::string path = JoinPath(TempDirectory(), std::string(name) + "-" + std::to_string(::geteuid()));
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return SystemError("create", path, errno);
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return SystemError("open", path, errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    return Error(path + " is not a directory of this user's own that others may not enter");
  }
  return path;
}

}  // namespace platform
