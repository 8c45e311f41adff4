#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Path.h"
#include "platform/RemoveTree.h"
#include "platform/Result.h"
#include "platform/posix/SystemError.h"

namespace platform {
namespace {

using posix::SystemError;

// Directories held open at once; deeper ones close their oldest ancestors and
// reopen them through ".." on the way back, checked against the identity
// noted when they were first opened.
constexpr std::size_t kMaxOpenDirectories = 48;

constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in an opened directory, "." and ".." left out.
Result<std::vector<std::string>> ReadNames(int directoryFd, const std::string& path) {
  // fdopendir takes over the descriptor it is given; the original stays ours.
  int copy = ::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return SystemError("open", path, errno);
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    int error = errno;
    ::close(copy);
    return SystemError("open", path, error);
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(stream);
    if (item == nullptr) break;
    std::string_view name(item->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int error = errno;
  ::closedir(stream);
  if (error != 0) return SystemError("readdirent", path, error);
  // Lexical order keeps the removal order, and so its first failure, reproducible.
  std::sort(names.begin(), names.end());
  return names;
}

// A depth-first removal driven by an explicit stack, so that neither the call
// stack nor the number of open descriptors grows with the depth of the tree.
class TreeRemover {
 public:
  explicit TreeRemover(const RemoveTreeProbe& probe) : probe_(probe) {}
  TreeRemover(const TreeRemover&) = delete;
  TreeRemover& operator=(const TreeRemover&) = delete;
  ~TreeRemover() {
    for (const Directory& directory : stack_) {
      if (directory.fd >= 0) ::close(directory.fd);
    }
  }

  MaybeError Run(int rootParentFd, const std::string& name, const std::string& path) {
    rootParentFd_ = rootParentFd;
    Visit(rootParentFd, name, path);
    while (!stack_.empty()) {
      Directory& top = stack_.back();
      if (top.next < top.entries.size()) {
        // Copies: visiting may grow the stack and move `top`.
        std::string entry = top.entries[top.next++];
        std::string entryPath = JoinPath(top.path, entry);
        Visit(top.fd, entry, entryPath);
      } else if (!Leave()) {
        break;
      }
    }
    return firstError_;
  }

 private:
  struct Directory {
    int fd = -1;  // -1 while closed to bound the descriptors held
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // for messages only; every operation is relative
    std::string name;  // in its parent
    std::vector<std::string> entries;
    std::size_t next = 0;
  };

  void Note(Error error) {
    if (!firstError_) firstError_ = std::move(error);
  }

  int ParentOfTop() const { return stack_.size() < 2 ? rootParentFd_ : stack_[stack_.size() - 2].fd; }

  void Unlink(int parentFd, const std::string& name, const std::string& path, int flags) {
    if (::unlinkat(parentFd, name.c_str(), flags) != 0 && errno != ENOENT) Note(SystemError("remove", path, errno));
  }

  // Removes a non-directory at once; a directory is entered and removed when left.
  void Visit(int parentFd, const std::string& name, const std::string& path) {
    struct stat info;
    if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) Note(SystemError("lstat", path, errno));
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      Enter(parentFd, name, path, info.st_mode);
      return;
    }
    // Links keep their mode: changing it could reach the target.
    if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
      ::fchmodat(parentFd, name.c_str(), 0666, AT_SYMLINK_NOFOLLOW);
    }
    Unlink(parentFd, name, path, 0);
  }

  void Enter(int parentFd, const std::string& name, const std::string& path, mode_t mode) {
    // Its entries can only be listed and unlinked with read, write and search
    // permission on the directory itself.
    if ((mode & S_IRWXU) != S_IRWXU) {
      ::fchmodat(parentFd, name.c_str(), (mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
    }
    if (probe_) probe_(path);
    int fd = ::openat(parentFd, name.c_str(), kOpenDirectoryFlags);
    if (fd < 0) {
      int error = errno;
      if (error == ELOOP || error == ENOTDIR) {
        // Swapped for a link or a file since it was examined: remove that, never its target.
        Unlink(parentFd, name, path, 0);
      } else if (error != ENOENT) {
        Note(SystemError("open", path, error));
      }
      return;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
      Note(SystemError("stat", path, errno));
      ::close(fd);
      return;
    }
    auto names = ReadNames(fd, path);
    if (!names) {
      Note(names.error());
      ::close(fd);
      return;
    }
    if (stack_.size() - firstOpen_ >= kMaxOpenDirectories) {
      ::close(std::exchange(stack_[firstOpen_].fd, -1));
      ++firstOpen_;
    }
    stack_.push_back(Directory{fd, opened.st_dev, opened.st_ino, path, name, std::move(names.value()), 0});
  }

  // Closes and removes the finished top directory. False when its parent can no
  // longer be reached safely, which ends the whole removal.
  bool Leave() {
    Directory& done = stack_.back();
    if (stack_.size() >= 2 && stack_[stack_.size() - 2].fd < 0) {
      Directory& parent = stack_[stack_.size() - 2];
      int fd = ::openat(done.fd, "..", kOpenDirectoryFlags);
      struct stat info;
      if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_dev != parent.device || info.st_ino != parent.inode) {
        if (fd >= 0) ::close(fd);
        Note(Error("remove " + parent.path + ": directory was moved during the removal"));
        return false;
      }
      parent.fd = fd;
      firstOpen_ = stack_.size() - 2;
    }
    ::close(std::exchange(done.fd, -1));
    Unlink(ParentOfTop(), done.name, done.path, AT_REMOVEDIR);
    stack_.pop_back();
    firstOpen_ = std::min(firstOpen_, stack_.size());
    return true;
  }

  const RemoveTreeProbe& probe_;
  int rootParentFd_ = -1;
  std::vector<Directory> stack_;
  std::size_t firstOpen_ = 0;  // stack_[firstOpen_..] hold open descriptors
  std::optional<Error> firstError_;
};

}  // namespace

MaybeError RemoveTree(const std::string& path, const RemoveTreeProbe& beforeOpeningDirectory) {
  if (path.empty()) return std::nullopt;
  std::string cleaned = CleanPath(path);
  auto slash = cleaned.find_last_of('/');
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : cleaned.substr(0, slash);
  std::string_view last = std::string_view(cleaned).substr(slash == std::string::npos ? 0 : slash + 1);
  // The file-system root has no name of its own: it is emptied, then refused by the system.
  const std::string name(last.empty() ? std::string_view(".") : last);

  // The caller named the parent, so links on the way to it are followed.
  int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return SystemError("open", parent, errno);
  }
  MaybeError result = TreeRemover(beforeOpeningDirectory).Run(parentFd, name, cleaned);
  ::close(parentFd);
  return result;
}

}  // namespace platform
