#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/posix/EntryType.h"
#include "platform/posix/SystemError.h"

namespace platform {
namespace {

using posix::TypeFromDirent;
using posix::TypeFromMode;

using posix::SystemError;

// Closes a file descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

Result<std::vector<DirectoryEntry>> ListDirectory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int error = errno;
    ::close(fd);
    return SystemError("open", path, error);
  }

  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (item == nullptr) {
      if (errno != 0) {
        int error = errno;
        ::closedir(dir);
        return SystemError("readdirent", path, error);
      }
      break;
    }
    std::string_view name(item->d_name);
    if (name == "." || name == "..") continue;

    DirectoryEntry entry;
    entry.name = name;
    entry.type = TypeFromDirent(item->d_type);
    // Directories need no size; everything else is measured without following links.
    if (entry.type != EntryType::Directory) {
      struct stat info;
      if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.type = TypeFromMode(info.st_mode);
        entry.size = entry.type == EntryType::Directory ? 0 : static_cast<std::int64_t>(info.st_size);
      } else {
        entry.infoError = SystemError("lstat", JoinPath(path, name), errno);
      }
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);

  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

Result<FileStatus> GetFileStatus(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return SystemError("stat", path, errno);
  return FileStatus{S_ISDIR(info.st_mode), static_cast<std::int64_t>(info.st_size)};
}

Result<EntryType> GetEntryType(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return SystemError("lstat", path, errno);
  return TypeFromMode(info.st_mode);
}

MaybeError RemoveEntry(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return std::nullopt;
  int unlinkError = errno;
  if (::rmdir(path.c_str()) == 0) return std::nullopt;
  int rmdirError = errno;
  // rmdir of a non-directory reports ENOTDIR, so then unlink's reason is the real one.
  return SystemError("remove", path, rmdirError == ENOTDIR ? unlinkError : rmdirError);
}

MaybeError MakeWritable(const std::string& path) {
  // Only the owner's read and write bits are added: opening the file to
  // everyone (0666) would not help a removal, which the parent directory's
  // permissions decide, and would leave a failed one world-writable.
  struct stat info;
  if (::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return SystemError("chmod", path, errno);
  if (S_ISLNK(info.st_mode)) return SystemError("chmod", path, EOPNOTSUPP);
  const mode_t mode = (info.st_mode & 07777) | S_IRUSR | S_IWUSR;
  if (::fchmodat(AT_FDCWD, path.c_str(), mode, 0) != 0) return SystemError("chmod", path, errno);
  return std::nullopt;
}

MaybeError CreateDirectories(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::nullopt;
    return SystemError("mkdir", path, ENOTDIR);
  }
  std::string cleaned = CleanPath(path);
  auto slash = cleaned.find_last_of('/');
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

Result<OutputFile> OutputFile::Create(const std::string& path, unsigned permissions) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (fd < 0) return SystemError("open", path, errno);
  return OutputFile(std::make_unique<Handle>(Handle{fd, path}));
}

MaybeError OutputFile::Write(std::string_view data) {
  while (!data.empty()) {
    ssize_t count = ::write(handle_->fd, data.data(), data.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", handle_->path, errno);
    }
    data.remove_prefix(static_cast<std::size_t>(count));
  }
  return std::nullopt;
}

MaybeError OutputFile::Close() {
  int fd = std::exchange(handle_->fd, -1);
  if (fd >= 0 && ::close(fd) != 0) return SystemError("close", handle_->path, errno);
  return std::nullopt;
}

}  // namespace platform
