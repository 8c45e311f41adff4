#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/OpenedDirectory.h"
#include "platform/Path.h"
#include "platform/posix/EntryType.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/posix/RemoveEntryAt.h"
#include "platform/posix/SystemError.h"

namespace platform {

using posix::SystemError;

namespace {

FileIdentity IdentityOf(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

struct OpenedDirectory::Handle {
  posix::FileDescriptor directory;
  std::string path;
  FileIdentity identity;
};

OpenedDirectory::OpenedDirectory(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OpenedDirectory::OpenedDirectory(OpenedDirectory&&) noexcept = default;
OpenedDirectory& OpenedDirectory::operator=(OpenedDirectory&&) noexcept = default;
OpenedDirectory::~OpenedDirectory() = default;

Result<OpenedDirectory> OpenedDirectory::Open(const std::string& path) {
  posix::FileDescriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return SystemError("open", path, errno);
  struct stat info;
  if (::fstat(directory.get(), &info) != 0) return SystemError("open", path, errno);
  return OpenedDirectory(std::unique_ptr<Handle>(new Handle{posix::FileDescriptor(directory.release()), path,
                                                            IdentityOf(info)}));
}

const FileIdentity& OpenedDirectory::Identity() const { return handle_->identity; }

Result<std::vector<DirectoryEntry>> OpenedDirectory::List() const {
  const std::string& path = handle_->path;
  // fdopendir takes over the descriptor it is given; the held one stays open.
  int copy = ::fcntl(handle_->directory.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return SystemError("open", path, errno);
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    int error = errno;
    ::close(copy);
    return SystemError("open", path, error);
  }
  // The copy shares its reading position with the held descriptor.
  ::rewinddir(stream);

  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(stream);
    if (item == nullptr) {
      if (errno != 0) {
        int error = errno;
        ::closedir(stream);
        return SystemError("readdirent", path, error);
      }
      break;
    }
    std::string_view name(item->d_name);
    if (name == "." || name == "..") continue;

    DirectoryEntry entry;
    entry.name = name;
    entry.type = posix::TypeFromDirent(item->d_type);
    // Directories need no size; everything else is measured without following links.
    if (entry.type != EntryType::Directory) {
      struct stat info;
      if (::fstatat(::dirfd(stream), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.type = posix::TypeFromMode(info.st_mode);
        entry.size = entry.type == EntryType::Directory ? 0 : static_cast<std::int64_t>(info.st_size);
        entry.identity = IdentityOf(info);
      } else {
        entry.infoError = SystemError("lstat", JoinPath(path, name), errno);
      }
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(stream);

  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

MaybeError OpenedDirectory::Remove(const std::string& name) const {
  const std::string path = JoinPath(handle_->path, name);
  struct stat info;
  if (::fstatat(handle_->directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      posix::TypeFromMode(info.st_mode) == EntryType::Other) {
    return Error("remove " + path + ": a socket, FIFO or device node is never removed");
  }
  return posix::RemoveEntryAt(handle_->directory.get(), name.c_str(), path);
}

}  // namespace platform
