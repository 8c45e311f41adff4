#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/OpenedDirectory.h"
#include "platform/Path.h"
#include "platform/posix/EntryType.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/posix/RemoveEntryAt.h"
#include "platform/posix/SystemError.h"
#include "platform/posix/WriteAll.h"

namespace platform {

using posix::SystemError;

namespace {

FileIdentity IdentityOf(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::int64_t ModifiedOf(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Whether `info` is the status of the very file or link `listed` stood for.
bool StillListed(const DirectoryEntry& listed, const struct stat& info) {
  const EntryType type = posix::TypeFromMode(info.st_mode);
  return (type == EntryType::File || type == EntryType::Link) && type == listed.type && listed.identity &&
         *listed.identity == IdentityOf(info) && listed.size == static_cast<std::int64_t>(info.st_size) &&
         listed.modified == ModifiedOf(info);
}

constexpr int kMaxLinks = 40;  // the kernel's own limit

bool IsSharedSticky(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
}

// Pushes the elements of `path` so that the first comes off the back first.
void PushElements(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> elements;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) elements.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  pending.insert(pending.end(), elements.rbegin(), elements.rend());
}

// Makes the directory `name` in `parent` unless something is there already.
bool MakeMissing(int parent, const std::string& name) {
  return ::mkdirat(parent, name.c_str(), 0755) == 0 || errno == EEXIST;
}

// Resolves `path` one element at a time, each relative to the directory
// before it, following links under the rule of LocationLinks::Trusted and
// making missing directories when `missing` says so; with `lastAsItself`
// the last element is left out, its name in `last`. An O_PATH descriptor of
// the directory reached (the last element's parent when `lastAsItself`), or
// an error.
Result<posix::FileDescriptor> ResolveTrusted(const std::string& path, bool lastAsItself, MissingDirectories missing,
                                             std::string& last) {
  std::vector<std::string> pending;
  PushElements(path, pending);
  if (lastAsItself) {
    if (pending.empty()) return Error("open " + path + ": names no directory of its own");
    last = pending.front();
    pending.erase(pending.begin());
  }
  posix::FileDescriptor current(::open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) return SystemError("open", path, errno);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    struct stat entry;
    if (::fstatat(current.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || missing != MissingDirectories::Create || !MakeMissing(current.get(), name)) {
        return SystemError("open", path, errno);
      }
      pending.push_back(name);  // looked at again as made, or as whatever came first
      continue;
    }
    if (S_ISLNK(entry.st_mode)) {
      struct stat parent;
      if (::fstat(current.get(), &parent) != 0) return SystemError("open", path, errno);
      if (IsSharedSticky(parent) && entry.st_uid != ::geteuid() && entry.st_uid != parent.st_uid) {
        return Error("open " + path + ": passes through a link that another user made in a shared directory");
      }
      if (++links > kMaxLinks) return SystemError("open", path, ELOOP);
      std::string target(PATH_MAX, '\0');
      const ssize_t length = ::readlinkat(current.get(), name.c_str(), target.data(), target.size());
      if (length < 0) return SystemError("open", path, errno);
      target.resize(static_cast<std::size_t>(length));
      if (!target.empty() && target[0] == '/') {
        current = posix::FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (current.get() < 0) return SystemError("open", path, errno);
      }
      PushElements(target, pending);
      continue;
    }
    // A link put in its place since the check fails here rather than being followed.
    posix::FileDescriptor next(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return SystemError("open", path, errno);
    current = std::move(next);
  }
  return current;
}

bool IsOneElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A plain file that nobody else can reach: this effective user's, and under
// no other name, so no file elsewhere (a hard link to it) changes with it.
bool IsOwnPlainFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

MaybeError WriteOpened(int fd, std::string_view contents, const std::string& path) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return SystemError("stat", path, errno);
  if (!IsOwnPlainFile(info)) return Error("write " + path + ": not a regular file owned by this user alone");
  if (::ftruncate(fd, 0) != 0) return SystemError("truncate", path, errno);
  return posix::WriteAll(fd, contents, path);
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
  return OpenedDirectory(
      std::unique_ptr<Handle>(new Handle{posix::FileDescriptor(directory.release()), path, IdentityOf(info)}));
}

Result<OpenedDirectory> OpenedDirectory::OpenLocation(const std::string& path, LocationLinks links,
                                                      MissingDirectories missing) {
  const bool ownOnly = links == LocationLinks::OwnDirectoryOnly;
  std::string last;
  auto reached = ResolveTrusted(path, ownOnly, missing, last);
  if (!reached) return reached.error();
  if (ownOnly && missing == MissingDirectories::Create && !MakeMissing(reached.value().get(), last)) {
    return SystemError("open", path, errno);
  }
  posix::FileDescriptor directory(
      ::openat(reached.value().get(), ownOnly ? last.c_str() : ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.get() < 0) {
    const int error = errno;
    // O_DIRECTORY with O_NOFOLLOW fails on a link as ELOOP or ENOTDIR, by kernel.
    struct stat entry;
    if (ownOnly && (error == ELOOP || error == ENOTDIR) &&
        ::fstatat(reached.value().get(), last.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
      return Error("open " + path + ": a link, not followed here");
    }
    return SystemError("open", path, error);
  }
  struct stat info;
  if (::fstat(directory.get(), &info) != 0) return SystemError("open", path, errno);
  if (ownOnly && info.st_uid != ::geteuid() && info.st_uid != 0) {
    return Error("open " + path + ": belongs to another user");
  }
  return OpenedDirectory(std::unique_ptr<Handle>(new Handle{std::move(directory), path, IdentityOf(info)}));
}

const FileIdentity& OpenedDirectory::Identity() const { return handle_->identity; }

bool OpenedDirectory::IsProtectedFolder() const {
  std::vector<std::string> folders = {"/", "/bin", "/boot", "/etc", "/sbin", "/usr"};
  if (DIR* root = ::opendir("/")) {
    while (const dirent* item = ::readdir(root)) {
      if (std::string_view(item->d_name).starts_with("lib")) folders.push_back(std::string("/") + item->d_name);
    }
    ::closedir(root);
  }
  return std::any_of(folders.begin(), folders.end(), [this](const std::string& folder) {
    struct stat info;
    return ::stat(folder.c_str(), &info) == 0 && IdentityOf(info) == handle_->identity;
  });
}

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
        entry.modified = ModifiedOf(info);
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

Result<std::int64_t> OpenedDirectory::RemoveListed(const DirectoryEntry& listed) const {
  const std::string path = JoinPath(handle_->path, listed.name);
  // A handle of the entry itself (a link stays a link) to read its status
  // from; the system has no removal through it, so the name goes by
  // unlinkat in the same held directory, never as a directory.
  posix::FileDescriptor entry(::openat(handle_->directory.get(), listed.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (entry.get() < 0) return SystemError("remove", path, errno);
  struct stat info;
  if (::fstat(entry.get(), &info) != 0) return SystemError("remove", path, errno);
  if (!StillListed(listed, info)) return Error("remove " + path + ": changed since it was listed", ErrorKind::Changed);
  if (::unlinkat(handle_->directory.get(), listed.name.c_str(), 0) != 0) return SystemError("remove", path, errno);
  return static_cast<std::int64_t>(info.st_size);
}

MaybeError OpenedDirectory::WriteNewOrOwnFile(const std::string& name, std::string_view contents) const {
  const std::string path = JoinPath(handle_->path, name);
  if (!IsOneElement(name)) return SystemError("write", path, EINVAL);
  const int directory = handle_->directory.get();
  constexpr int kWrite = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  posix::FileDescriptor file(::openat(directory, name.c_str(), kWrite | O_CREAT | O_EXCL, 0644));
  if (file.get() < 0 && errno == EEXIST) {
    // What is there is looked at before anything changes (no O_TRUNC);
    // O_NONBLOCK keeps a pipe planted there from holding the program up.
    file = posix::FileDescriptor(::openat(directory, name.c_str(), kWrite | O_NONBLOCK));
  }
  if (file.get() < 0) return SystemError("open", path, errno);
  MaybeError error = WriteOpened(file.get(), contents, path);
  if (::close(file.release()) != 0 && !error) error = SystemError("close", path, errno);
  return error;
}

}  // namespace platform
