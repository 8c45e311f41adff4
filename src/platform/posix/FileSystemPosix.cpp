/*
 * Implements file status, removal, directory creation and unbuffered file reading and writing on
 * POSIX calls. Failures come back as SystemError values built from errno, with the path for the
 * message. InputFile and OutputFile each own a descriptor through a Handle that also keeps the
 * path, so later reads and writes can name the file. Moving either leaves a null handle, which the
 * destructors check for.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/posix/EntryType.h"
#include "platform/posix/RemoveEntryAt.h"
#include "platform/posix/SystemError.h"
#include "platform/posix/WriteAll.h"

namespace platform {

using posix::SystemError;

Result<FileStatus> GetFileStatus(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return SystemError("stat", path, errno);
  return FileStatus{S_ISDIR(info.st_mode), static_cast<std::int64_t>(info.st_size)};
}

Result<EntryType> GetEntryType(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return SystemError("lstat", path, errno);
  return posix::TypeFromMode(info.st_mode);
}

namespace posix {

// Tries the name as a file or link, then as an empty directory, so the caller need not know which
// it is. For a directory with entries, rmdir's ENOTEMPTY is reported rather than unlink's error.
MaybeError RemoveEntryAt(int directoryFd, const char* name, std::string_view shownPath) {
  if (::unlinkat(directoryFd, name, 0) == 0) return std::nullopt;
  int unlinkError = errno;
  if (::unlinkat(directoryFd, name, AT_REMOVEDIR) == 0) return std::nullopt;
  int rmdirError = errno;
  // Removing a non-directory as one reports ENOTDIR, so then unlink's reason is the real one.
  return SystemError("remove", shownPath, rmdirError == ENOTDIR ? unlinkError : rmdirError);
}

}  // namespace posix

MaybeError RemoveEntry(const std::string& path) { return posix::RemoveEntryAt(AT_FDCWD, path.c_str(), path); }

// Creates missing parents first by calling itself: for "/a/b/c" it goes up to "/a/b", then "/a",
// until one exists, and makes them on the way back. A path that is already a directory succeeds at
// once.
MaybeError CreateDirectories(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::nullopt;
    return SystemError("mkdir", path, ENOTDIR);
  }
  std::string cleaned = CleanPath(path);
  auto slash = cleaned.find_last_of('/');
  // A slash at 0 means the parent is the root, and no slash means the current directory; neither
  // needs making.
  if (slash != std::string::npos && slash > 0) {
    if (auto error = CreateDirectories(cleaned.substr(0, slash))) return error;
  }
  if (::mkdir(path.c_str(), 0755) != 0) {
    int error = errno;
    // Lost a race with another creator: fine as long as a directory is there now.
    if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return std::nullopt;
    return SystemError("mkdir", path, error);
  }
  return std::nullopt;
}

// ---- InputFile ----

struct InputFile::Handle {
  int fd;
  std::string path;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;
InputFile::~InputFile() {
  if (handle_) ::close(handle_->fd);
}

Result<InputFile> InputFile::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  return InputFile(std::make_unique<Handle>(Handle{fd, path}));
}

// May return fewer bytes than the buffer holds; 0 means the end of the file when the buffer is not
// empty. Only a read interrupted by a signal is repeated.
Result<std::size_t> InputFile::Read(std::span<char> buffer) {
  for (;;) {
    ssize_t count = ::read(handle_->fd, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return SystemError("read", handle_->path, errno);
  }
}

// ---- OutputFile ----

struct OutputFile::Handle {
  int fd;
  std::string path;
};

OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() {
  if (handle_ && handle_->fd >= 0) ::close(handle_->fd);
}

// An existing file is emptied and keeps its mode; permissions, less the umask, apply only to a new
// one.
Result<OutputFile> OutputFile::Create(const std::string& path, unsigned permissions) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (fd < 0) return SystemError("open", path, errno);
  return OutputFile(std::make_unique<Handle>(Handle{fd, path}));
}

MaybeError OutputFile::Write(std::string_view data) { return posix::WriteAll(handle_->fd, data, handle_->path); }

MaybeError OutputFile::Close() {
  // Cleared before closing, so neither the destructor nor a second Close closes the number again,
  // when it might already belong to another file. The explicit call matters because the destructor
  // drops close errors.
  int fd = std::exchange(handle_->fd, -1);
  if (fd >= 0 && ::close(fd) != 0) return SystemError("close", handle_->path, errno);
  return std::nullopt;
}

}  // namespace platform
