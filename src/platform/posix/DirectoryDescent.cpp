#include "platform/posix/DirectoryDescent.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/EntryType.h"

namespace platform::posix {
namespace {

// Few calls for large directories; allocated once per descent.
constexpr std::size_t kReadBufferSize = 256 * 1024;

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr mode_t kPermissionBits = 07777;

// With O_NOFOLLOW a link in the directory's place fails with ELOOP: to the
// caller it is simply not a directory.
int OpenError() { return errno == ELOOP ? ENOTDIR : errno; }

// fchmodat2 came with Linux 6.6 under one number on every architecture;
// older C library headers do not name it.
constexpr long kFchmodat2 = 452;

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

int ChangeModeOfHandle(int pathFd, mode_t mode) {
  if (::syscall(kFchmodat2, pathFd, "", mode, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0) return 0;
  if (errno != ENOSYS) return errno;
  // The handle's /proc entry names that very directory too.
  const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
  if (::chmod(self.c_str(), mode) == 0) return 0;
  // No /proc (a chroot, a minimal container): nothing is there to name it.
  return errno == ENOENT ? ENOSYS : errno;
}

std::uint64_t BirthOf(const struct statx& info) {
  if ((info.stx_mask & STATX_BTIME) == 0) return 0;
  return static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
}

EntryIdentity IdentityOf(const struct statx& info) {
  return EntryIdentity{makedev(info.stx_dev_major, info.stx_dev_minor), BirthOf(info), info.stx_ino};
}

EntryIdentity IdentityOf(const DirectoryIdentity& directory) {
  return EntryIdentity{directory.device, directory.birth, directory.inode};
}

int ExamineDirectory(int fd, DirectoryIdentity& identity) {
  struct statx info;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_INO | STATX_MNT_ID | STATX_BTIME | STATX_BLOCKS,
              &info) != 0) {
    return errno;
  }
  if (!S_ISDIR(info.stx_mode)) return ENOTDIR;
  identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  identity.mount = (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0;
  identity.inode = info.stx_ino;
  identity.birth = BirthOf(info);
  identity.mode = info.stx_mode & kPermissionBits;
  identity.allocated = static_cast<std::int64_t>(info.stx_blocks) * 512;
  return 0;
}

// The mount's id tells a bind mount of the root's own device apart; kernels
// that give none leave the device alone to decide.
bool OnRootFileSystem(const DirectoryIdentity& directory, const DirectoryIdentity& root) {
  return directory.device == root.device && directory.mount == root.mount;
}

int OpenSubdirectory(int parentFd, const char* name, const DirectoryIdentity& root, DirectoryIdentity& identity) {
  int fd = ::openat(parentFd, name, kOpenFlags | O_NOFOLLOW);
  if (fd < 0) return -OpenError();
  int error = ExamineDirectory(fd, identity);
  if (error == 0 && !OnRootFileSystem(identity, root)) error = EXDEV;
  if (error != 0) {
    ::close(fd);
    return -error;
  }
  return fd;
}

std::string JoinForMessage(const std::string& parent, std::string_view name) {
  std::string path = parent;
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

int ReadDirectoryEntries(int fd, std::span<char> buffer, DirectoryListing& listing, ListingDetail detail) {
  listing.Clear();
  for (;;) {
    ssize_t count = ::getdents64(fd, buffer.data(), buffer.size());
    if (count == 0) return 0;
    if (count < 0) {
      if (errno == EINTR) continue;
      listing.Clear();
      return errno;
    }
    for (ssize_t offset = 0; offset < count;) {
      const auto* item = reinterpret_cast<const dirent64*>(buffer.data() + offset);
      offset += item->d_reclen;
      if (IsDotOrDotDot(item->d_name)) continue;
      const EntryType type = TypeFromDirent(item->d_type);
      // A directory's size is never counted, so it needs no status query.
      const bool settled =
          type == EntryType::Directory || (detail == ListingDetail::Types && item->d_type != DT_UNKNOWN);
      listing.Add(item->d_name, type, settled, 0);
    }
  }
}

void CompleteDirectoryEntries(int fd, DirectoryListing& listing, std::size_t begin, std::size_t end,
                              ListingDetail detail) {
  auto& entries = listing.Entries();
  std::string name;
  for (std::size_t i = begin; i < end; ++i) {
    DirectoryListing::Entry& entry = entries[i];
    if (entry.hasInfo) continue;
    name.assign(listing.Name(entry));
    const bool sizes = detail == ListingDetail::Sizes;
    struct statx info;
    const unsigned mask = sizes ? STATX_BASIC_STATS | STATX_BTIME : STATX_TYPE;
    if (::statx(fd, name.c_str(), AT_SYMLINK_NOFOLLOW, mask, &info) != 0) continue;
    entry.type = TypeFromMode(info.stx_mode);
    entry.hasInfo = true;
    if (sizes && entry.type != EntryType::Directory) {
      entry.size = static_cast<std::int64_t>(info.stx_size);
      entry.modified = static_cast<std::int64_t>(info.stx_mtime.tv_sec);
      entry.identity = IdentityOf(info);
      entry.allocated = static_cast<std::int64_t>(info.stx_blocks) * 512;
      entry.links = info.stx_nlink;
    }
  }
}

DirectoryDescent::DirectoryDescent(std::string rootPath, ReopenPolicy policy, std::size_t maxOpen)
    : rootPath_(std::move(rootPath)), policy_(policy), maxOpen_(maxOpen) {}

DirectoryDescent::~DirectoryDescent() {
  for (Level& level : levels_) Close(level);
}

const char* DirectoryDescent::Terminated(std::string_view name) {
  name_.assign(name);
  return name_.c_str();
}

// The identity and mode of an opened directory, and whether it lies on the
// root's file system: EXDEV where it does not.
int DirectoryDescent::Examine(int fd, Level& level) const {
  if (int error = ExamineDirectory(fd, level)) return error;
  return levels_.empty() || OnRootFileSystem(level, levels_.front()) ? 0 : EXDEV;
}

bool DirectoryDescent::SameDirectory(int fd, const Level& level) const {
  Level found;
  return Examine(fd, found) == 0 && found.device == level.device && found.inode == level.inode;
}

void DirectoryDescent::Close(Level& level) {
  if (level.fd >= 0) {
    ::close(level.fd);
    level.fd = -1;
    --openCount_;
  }
}

int DirectoryDescent::EnterRoot() { return TakeRoot(::open(rootPath_.c_str(), kOpenFlags)); }

int DirectoryDescent::EnterRootAt(int directoryFd) { return TakeRoot(::openat(directoryFd, ".", kOpenFlags)); }

// Takes over `fd`, just opened (or -1 with errno set), as the root.
int DirectoryDescent::TakeRoot(int fd) {
  const int openError = fd < 0 ? errno : 0;
  for (Level& level : levels_) Close(level);
  levels_.clear();
  lowestOpen_ = 1;
  path_ = rootPath_;
  if (openError != 0) return openError;
  Level root;
  if (int error = Examine(fd, root)) {
    ::close(fd);
    return error;
  }
  root.fd = fd;
  root.nameLength = rootPath_.size();
  levels_.push_back(root);
  openCount_ = 1;
  return 0;
}

// Takes over `fd`, an examined directory, as the new current level.
int DirectoryDescent::Push(int fd, std::string_view name, Level level) {
  level.fd = fd;
  level.parentPathLength = path_.size();
  if (!path_.empty() && path_.back() != '/') path_ += '/';
  level.nameStart = path_.size();
  level.nameLength = name.size();
  path_.append(name);
  levels_.push_back(level);
  if (++openCount_ > maxOpen_) GiveUpShallowest();
  return 0;
}

int DirectoryDescent::Enter(std::string_view name) {
  const char* terminated = Terminated(name);
  for (;;) {
    const int parent = Current();
    if (parent < 0) return -parent;
    Level level;
    const int fd = OpenSubdirectory(parent, terminated, levels_.front(), level);
    if (fd >= 0) return Push(fd, name, level);
    if (!OutOfDescriptors(-fd) || !GiveUpOneMore()) return -fd;
  }
}

// The process has no descriptor to spare: holds one fewer from now on. The
// root and the current directory are never given up.
bool DirectoryDescent::GiveUpOneMore() {
  if (lowestOpen_ + 1 >= levels_.size()) return false;
  GiveUpShallowest();
  maxOpen_ = openCount_;
  return true;
}

int DirectoryDescent::Current() {
  Level& level = levels_.back();
  if (level.fd >= 0) return level.fd;
  if (level.lost) return -ESTALE;
  // Left without a descriptor for want of one when the descent came back here.
  const int fd = OpenFromRoot(levels_.size() - 1);
  if (fd < 0) {
    if (OutOfDescriptors(-fd)) return fd;
    level.lost = true;
    return -ESTALE;
  }
  level.fd = fd;
  ++openCount_;
  return fd;
}

int DirectoryDescent::EnterMadeAccessible(std::string_view name, mode_t& before, int& modeHandle, bool& modeRefused) {
  modeHandle = -1;
  modeRefused = false;
  const int parent = Current();
  if (parent < 0) return -parent;
  // A handle that needs no permission on the directory itself, to check it
  // before anything about it changes.
  int pathFd = ::openat(parent, Terminated(name), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (pathFd < 0) return OpenError();
  Level level;
  int error = Examine(pathFd, level);
  if (error == 0) {
    before = level.mode;
    error = ChangeModeOfHandle(pathFd, level.mode | S_IRWXU);
    modeRefused = error != 0;
  }
  if (error != 0) {
    ::close(pathFd);
    return error;
  }
  int fd = ::openat(pathFd, ".", kOpenFlags);
  if (fd < 0) {
    error = errno;
    ChangeModeOfHandle(pathFd, before);
    ::close(pathFd);
    return error;
  }
  modeHandle = pathFd;
  return Push(fd, name, level);
}

int DirectoryDescent::OpenModeHandle() {
  const int fd = Current();
  if (fd < 0) {
    errno = ESTALE;
    return -1;
  }
  return ::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void DirectoryDescent::GiveUpShallowest() { Close(levels_[lowestOpen_++]); }

// Gets the handle of levels_[index] back after its child has been left. The
// directory found must be the one given up, or the level is lost.
// A level found lost for want of descriptors is not lost for good where it
// can be got back from the root: Current tries again when it is next used.
void DirectoryDescent::Reopen(std::size_t index, int childFd) {
  Level& level = levels_[index];
  if (level.lost) return;
  int fd = -EBADF;
  if (childFd >= 0 && (fd = ::openat(childFd, "..", kOpenFlags)) < 0) fd = -errno;
  if (fd >= 0 && !SameDirectory(fd, level)) {
    ::close(fd);
    fd = -ESTALE;
  }
  if (fd < 0 && policy_ == ReopenPolicy::ThroughChildOrRoot) {
    fd = OpenFromRoot(index);
    if (OutOfDescriptors(-fd)) return;
  }
  if (fd < 0) {
    level.lost = true;
    return;
  }
  level.fd = fd;
  ++openCount_;
}

// A descriptor of levels_[index] opened down from the root by name, or minus an errno value.
int DirectoryDescent::OpenFromRoot(std::size_t index) const {
  int fd = ::dup(levels_.front().fd);
  for (std::size_t i = 1; fd >= 0 && i <= index; ++i) {
    const std::string name = path_.substr(levels_[i].nameStart, levels_[i].nameLength);
    int next = ::openat(fd, name.c_str(), kOpenFlags | O_NOFOLLOW);
    const int error = errno;
    ::close(fd);
    fd = next;
    errno = error;
  }
  if (fd < 0) return -errno;
  if (!SameDirectory(fd, levels_[index])) {
    ::close(fd);
    return -ESTALE;
  }
  return fd;
}

void DirectoryDescent::Leave() {
  if (levels_.size() <= 1) return;
  Level child = levels_.back();
  levels_.pop_back();
  const std::size_t index = levels_.size() - 1;
  if (index > 0 && index < lowestOpen_) {
    Reopen(index, child.fd);
    lowestOpen_ = index;
  }
  Close(child);
  path_.resize(child.parentPathLength);
}

std::string_view DirectoryDescent::Name() const {
  const Level& level = levels_.back();
  return std::string_view(path_).substr(level.nameStart, level.nameLength);
}

std::string DirectoryDescent::ChildPath(std::string_view name) const { return JoinForMessage(path_, name); }

int DirectoryDescent::List(DirectoryListing& listing, ListingDetail detail) {
  listing.Clear();
  if (const int fd = Current(); fd < 0) return -fd;
  Level& level = levels_.back();
  if (level.listed && ::lseek(level.fd, 0, SEEK_SET) != 0) return errno;
  level.listed = true;
  if (buffer_.empty()) buffer_.resize(kReadBufferSize);
  if (int error = ReadDirectoryEntries(level.fd, buffer_, listing, detail)) return error;
  CompleteDirectoryEntries(level.fd, listing, 0, listing.Entries().size(), detail);
  listing.SetOwnAllocated(level.allocated);
  listing.SetOwnIdentity(IdentityOf(level));
  return 0;
}

int DirectoryDescent::StatusOf(std::string_view name, EntryStatus& status) {
  const int parent = Current();
  if (parent < 0) return -parent;
  struct statx info;
  if (::statx(parent, Terminated(name), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return errno;
  }
  status.type = TypeFromMode(info.stx_mode);
  status.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  status.inode = info.stx_ino;
  status.birth = BirthOf(info);
  status.size = status.type == EntryType::Directory ? 0 : static_cast<std::int64_t>(info.stx_size);
  status.modified = info.stx_mtime.tv_sec;
  return 0;
}

int DirectoryDescent::Remove(std::string_view name, bool directory) {
  const int parent = Current();
  if (parent < 0) return -parent;
  return ::unlinkat(parent, Terminated(name), directory ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

}  // namespace platform::posix
