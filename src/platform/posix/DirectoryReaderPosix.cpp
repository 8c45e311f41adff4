#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/DirectoryReader.h"
#include "platform/posix/EntryType.h"
#include "platform/posix/SystemError.h"

namespace platform {
namespace {

using posix::TypeFromDirent;
using posix::TypeFromMode;

using posix::SystemError;

// Descriptors held at most by one walker, the root's included. Deeper levels
// give up the shallowest handles and get them back through "..".
constexpr std::size_t kMaxOpenDirectories = 64;
// Few calls for large directories; allocated once per walker.
constexpr std::size_t kReadBufferSize = 256 * 1024;

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct Level {
  int fd = -1;  // -1 while given up, or for good once the level is lost
  std::string name;
  dev_t device = 0;  // identity, recorded when the handle is given up
  ino_t inode = 0;
  bool lost = false;    // could not be reopened: nothing more below it can be entered
  bool listed = false;  // read before: a new listing starts from the beginning
};

bool SameDirectory(int fd, const Level& level) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && info.st_dev == level.device && info.st_ino == level.inode;
}

}  // namespace

struct DirectoryWalker::State {
  std::string rootPath;
  std::vector<Level> levels;
  // Levels 1 .. lowestOpen-1 have given up their handles; the root never does.
  std::size_t lowestOpen = 1;
  std::size_t openCount = 0;
  std::vector<char> buffer;

  void Close(Level& level) {
    if (level.fd >= 0) {
      ::close(level.fd);
      level.fd = -1;
      --openCount;
    }
  }

  void GiveUpShallowest() {
    Level& level = levels[lowestOpen++];
    if (level.fd < 0) return;
    struct stat info;
    if (::fstat(level.fd, &info) == 0) {
      level.device = info.st_dev;
      level.inode = info.st_ino;
    } else {
      level.lost = true;
    }
    Close(level);
  }

  // Gets the handle of levels[index] back after its child has been left:
  // through ".." of the child, else down from the root by name. Either way
  // the directory must be the one given up, or the level is lost.
  void Reopen(std::size_t index, int childFd) {
    Level& level = levels[index];
    if (level.lost) return;
    int fd = childFd >= 0 ? ::openat(childFd, "..", kOpenFlags) : -1;
    if (fd >= 0 && !SameDirectory(fd, level)) {
      ::close(fd);
      fd = -1;
    }
    if (fd < 0) fd = OpenFromRoot(index);
    if (fd < 0) {
      level.lost = true;
      return;
    }
    level.fd = fd;
    ++openCount;
  }

  int OpenFromRoot(std::size_t index) const {
    int fd = ::dup(levels[0].fd);
    for (std::size_t i = 1; fd >= 0 && i <= index; ++i) {
      int next = ::openat(fd, levels[i].name.c_str(), kOpenFlags | O_NOFOLLOW);
      ::close(fd);
      fd = next;
    }
    if (fd >= 0 && !SameDirectory(fd, levels[index])) {
      ::close(fd);
      fd = -1;
    }
    return fd;
  }
};

DirectoryWalker::DirectoryWalker(std::string rootPath) : state_(std::make_unique<State>()) {
  state_->rootPath = std::move(rootPath);
}

DirectoryWalker::~DirectoryWalker() {
  for (Level& level : state_->levels) state_->Close(level);
}

MaybeError DirectoryWalker::EnterRoot() {
  State& s = *state_;
  for (Level& level : s.levels) s.Close(level);
  s.levels.clear();
  s.lowestOpen = 1;
  int fd = ::open(s.rootPath.c_str(), kOpenFlags);
  if (fd < 0) return SystemError("open", s.rootPath, errno);
  s.levels.push_back(Level{fd, s.rootPath});
  s.openCount = 1;
  return std::nullopt;
}

MaybeError DirectoryWalker::Enter(std::string_view name) {
  State& s = *state_;
  std::string entryName(name);
  const Level& parent = s.levels.back();
  if (parent.fd < 0) return SystemError("open", entryName, ESTALE);
  int fd = ::openat(parent.fd, entryName.c_str(), kOpenFlags | O_NOFOLLOW);
  if (fd < 0) return SystemError("open", entryName, errno);
  s.levels.push_back(Level{fd, std::move(entryName)});
  if (++s.openCount > kMaxOpenDirectories) s.GiveUpShallowest();
  return std::nullopt;
}

void DirectoryWalker::Leave() {
  State& s = *state_;
  if (s.levels.size() <= 1) return;
  Level child = std::move(s.levels.back());
  s.levels.pop_back();
  std::size_t index = s.levels.size() - 1;
  if (index > 0 && index < s.lowestOpen) {
    s.Reopen(index, child.fd);
    s.lowestOpen = index;
  }
  s.Close(child);
}

std::size_t DirectoryWalker::Depth() const { return state_->levels.size(); }

MaybeError DirectoryWalker::List(DirectoryListing& listing) {
  State& s = *state_;
  listing.Clear();
  Level& level = s.levels.back();
  if (level.fd < 0) return SystemError("getdents", level.name, ESTALE);
  if (level.listed && ::lseek(level.fd, 0, SEEK_SET) != 0) return SystemError("seek", level.name, errno);
  level.listed = true;
  if (s.buffer.empty()) s.buffer.resize(kReadBufferSize);

  for (;;) {
    ssize_t count = ::getdents64(level.fd, s.buffer.data(), s.buffer.size());
    if (count == 0) return std::nullopt;
    if (count < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      listing.Clear();
      return SystemError("getdents", level.name, error);
    }
    for (ssize_t offset = 0; offset < count;) {
      const auto* item = reinterpret_cast<const dirent64*>(s.buffer.data() + offset);
      offset += item->d_reclen;
      const char* name = item->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;

      EntryType type = TypeFromDirent(item->d_type);
      // A directory's size is never counted, so it needs no status query.
      if (type == EntryType::Directory) {
        listing.Add(name, type, true, 0);
        continue;
      }
      struct stat info;
      if (::fstatat(level.fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        type = TypeFromMode(info.st_mode);
        listing.Add(name, type, true, type == EntryType::Directory ? 0 : static_cast<std::int64_t>(info.st_size));
      } else {
        listing.Add(name, type, false, 0);
      }
    }
  }
}

}  // namespace platform
