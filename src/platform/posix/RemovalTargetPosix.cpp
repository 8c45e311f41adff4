/*
 * Holds on to an entry through an open handle of its parent directory, so that examining,
 * measuring and removing it all start from that same directory even if the path above is changed
 * meanwhile. Reach opens the parent and records its identity. Examine then takes the entry's
 * state, which the caller hands back to MeasureDirectory and RemoveIfUnchanged, and both refuse an
 * entry that no longer matches it. The removal itself is done by RemoveTreeAt.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/Path.h"
#include "platform/RemovalTarget.h"
#include "platform/posix/DirectoryDescent.h"
#include "platform/posix/EntryType.h"
#include "platform/posix/SystemError.h"
#include "platform/posix/TreeRemoval.h"

namespace platform {

using posix::ChangedSinceAnalysis;
using posix::SystemError;

// Owns parentFd, so the early error returns in Reach close it too once it is stored here. The two
// paths serve messages and Path(), while later operations go by parentFd and name.
struct RemovalTarget::Handle {
  int parentFd = -1;
  posix::DirectoryIdentity parentIdentity;
  std::string parentPath;
  std::string name;
  std::string path;

  ~Handle() {
    if (parentFd >= 0) ::close(parentFd);
  }
};

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Sums the sizes of everything but directories below the opened directory.
std::int64_t MeasureBelow(int directoryFd, const std::string& path) {
  posix::DirectoryDescent descent(path, posix::ReopenPolicy::ThroughChildOnly);
  if (descent.EnterRootAt(directoryFd) != 0) return 0;
  struct Level {
    DirectoryListing listing;
    std::size_t next = 0;
  };
  // One level for each directory the descent is in. A directory that could not be entered adds
  // none, which keeps the calls to Leave paired with successful enters.
  std::vector<Level> levels(1);
  std::int64_t bytes = 0;
  descent.List(levels.back().listing, posix::ListingDetail::Sizes);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.listing.Entries().size()) {
      levels.pop_back();
      descent.Leave();
      continue;
    }
    // The index moves on before descending, so the walk resumes at the next sibling. The
    // emplace_back below may move the levels, after which neither level nor entry may be used.
    const auto& entry = level.listing.Entries()[level.next++];
    if (entry.type != EntryType::Directory) {
      bytes += entry.size;
      continue;
    }
    // Another file system, a link put in its place, a directory that cannot
    // be read: the analysis counted nothing there either.
    if (descent.Enter(level.listing.Name(entry)) != 0) continue;
    levels.emplace_back();
    descent.List(levels.back().listing, posix::ListingDetail::Sizes);
  }
  return bytes;
}

}  // namespace

RemovalTarget::RemovalTarget(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// A moved-from target has no handle, and its other methods must not be called.
RemovalTarget::RemovalTarget(RemovalTarget&&) noexcept = default;
RemovalTarget& RemovalTarget::operator=(RemovalTarget&&) noexcept = default;
RemovalTarget::~RemovalTarget() = default;

const std::string& RemovalTarget::Path() const { return handle_->path; }

Result<RemovalTarget> RemovalTarget::Reach(const std::string& root, const std::string& path) {
  const std::string cleanRoot = CleanPath(root);
  const std::string cleanPath = CleanPath(path);
  auto handle = std::make_unique<Handle>();
  handle->path = cleanPath;
  const auto slash = cleanPath.find_last_of('/');
  handle->name = cleanPath.substr(slash == std::string::npos ? 0 : slash + 1);
  // Cleaning leaves ".." last only in a path that climbs above its start, such as "../..".
  if (cleanPath == "/" || handle->name == "." || handle->name == "..") {
    return Error("remove " + cleanPath + ": names no entry of a directory, left in place");
  }

  if (cleanPath == cleanRoot) {
    // The root as the user named it: its parent is reached by its path.
    handle->parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : cleanPath.substr(0, slash);
    handle->parentFd = ::open(handle->parentPath.c_str(), kDirectoryFlags);
    if (handle->parentFd < 0) return SystemError("open", handle->parentPath, errno);
  } else {
    // The closing slash keeps "/database" from passing as lying in "/data".
    const std::string prefix = cleanRoot == "/" ? "/" : cleanRoot + "/";
    if (cleanPath.compare(0, prefix.size(), prefix) != 0) {
      return Error(cleanPath + " does not lie in the analysed " + cleanRoot);
    }
    int fd = ::open(cleanRoot.c_str(), kDirectoryFlags);
    if (fd < 0) return SystemError("open", cleanRoot, errno);
    posix::DirectoryIdentity rootIdentity;
    if (int error = posix::ExamineDirectory(fd, rootIdentity)) {
      ::close(fd);
      return SystemError("open", cleanRoot, error);
    }
    // One name at a time from the root, each a real directory on its file system.
    handle->parentPath = cleanRoot;
    // For root "/a" and path "/a/b/c", start is 3 and slash 4: "b" is opened, start becomes 5 and
    // the loop ends with fd on "/a/b". For "/a/b" it never runs, and the root itself is the
    // parent.
    for (std::size_t start = prefix.size(); start < slash + 1;) {
      const std::size_t end = cleanPath.find('/', start);
      const std::string name = cleanPath.substr(start, end - start);
      handle->parentPath = cleanPath.substr(0, end);
      posix::DirectoryIdentity found;
      const int next = posix::OpenSubdirectory(fd, name.c_str(), rootIdentity, found);
      ::close(fd);
      if (next == -ENOTDIR || next == -EXDEV) return ChangedSinceAnalysis(handle->parentPath);
      if (next < 0) return SystemError("open", handle->parentPath, -next);
      fd = next;
      start = end + 1;
    }
    handle->parentFd = fd;
  }
  // MeasureDirectory later opens the entry against this identity.
  if (int error = posix::ExamineDirectory(handle->parentFd, handle->parentIdentity)) {
    return SystemError("open", handle->parentPath, error);
  }
  return RemovalTarget(std::move(handle));
}

Result<EntryState> RemovalTarget::Examine() const {
  struct statx info;
  // A link is described itself, not what it points to. The birth time is asked for because it is
  // part of the identity, besides device and inode.
  if (::statx(handle_->parentFd, handle_->name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) !=
      0) {
    return SystemError("lstat", handle_->path, errno);
  }
  EntryState state;
  state.identity = posix::IdentityOf(info);
  state.type = posix::TypeFromMode(info.stx_mode);
  // MeasureDirectory supplies the size of a directory's contents.
  state.size = state.type == EntryType::Directory ? 0 : static_cast<std::int64_t>(info.stx_size);
  state.modified = info.stx_mtime.tv_sec;
  return state;
}

Result<std::int64_t> RemovalTarget::MeasureDirectory(const EntryState& found) const {
  posix::DirectoryIdentity opened;
  const int fd = posix::OpenSubdirectory(handle_->parentFd, handle_->name.c_str(), handle_->parentIdentity, opened);
  if (fd == -ENOENT) return SystemError("open", handle_->path, ENOENT);
  if (fd < 0 && fd != -ENOTDIR && fd != -EXDEV) return SystemError("open", handle_->path, -fd);
  // A negative fd here means no longer a directory, or on another file system. It is tested first,
  // since opened is only meaningful after a successful open.
  if (fd < 0 || found.identity != EntryIdentity{opened.device, opened.birth, opened.inode}) {
    if (fd >= 0) ::close(fd);
    return ChangedSinceAnalysis(handle_->path);
  }
  const std::int64_t bytes = MeasureBelow(fd, handle_->path);
  ::close(fd);
  return bytes;
}

RemovalOutcome RemovalTarget::RemoveIfUnchanged(const EntryState& expected, const RemoveTreeProbe& probe) const {
  posix::ExpectedTarget target;
  target.type = expected.type;
  target.identity = expected.identity;
  // For a directory both stay unset, and the check before removal skips unset values.
  if (expected.type != EntryType::Directory) {
    target.size = expected.size;
    target.modified = expected.modified;
  }
  auto outcome = posix::RemoveTreeAt(handle_->parentFd, handle_->parentPath, handle_->name, target, probe);
  // Both are passed on, since a removal that failed partway may still have freed bytes.
  return {outcome.freedBytes, std::move(outcome.failure)};
}

}  // namespace platform
