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

#include "platform/DirectoryReader.h"
#include "platform/Path.h"
#include "platform/RemovalFailures.h"
#include "platform/RemoveTree.h"
#include "platform/posix/DirectoryDescent.h"
#include "platform/posix/SystemError.h"
#include "platform/posix/TreeRemoval.h"

namespace platform {
namespace posix {
namespace {

bool AccessDenied(int error) { return error == EACCES || error == EPERM; }

Error Refused(const std::string& path, std::string_view reason) {
  return Error("remove " + path + ": " + std::string(reason) + ", left in place");
}

EntryIdentity IdentityOf(dev_t device, std::uint64_t birth, ino_t inode) { return {device, birth, inode}; }

bool Matches(const ExpectedTarget& expected, const EntryStatus& found) {
  if (found.type != expected.type) return false;
  if (expected.identity && *expected.identity != IdentityOf(found.device, found.birth, found.inode)) return false;
  if (expected.size && *expected.size != found.size) return false;
  return !expected.modified || *expected.modified == found.modified;
}

// A depth-first removal through a descent rooted at the target's parent, so
// that the target is an entry like any other, and its parent, which lies
// outside the tree, is never changed. A file's own mode never decides whether
// it can be unlinked, so files are unlinked as they are. A directory inside
// the tree gets the owner's read, write and search bits only when an
// operation inside it is refused, and its own mode back when the removal
// leaves it, or when the removal ends in any other way: an O_PATH handle of
// it is kept for that, so a directory moved away meanwhile gets it back too.
// Paths are built only for messages and the probe, so the cost stays linear
// in the depth.
class TreeRemover {
 public:
  TreeRemover(std::string parentPath, const std::optional<ExpectedTarget>& expected, const RemoveTreeProbe& probe)
      // The caller holds the parent's handle besides the descent's.
      : descent_(std::move(parentPath), ReopenPolicy::ThroughChildOnly, kMaxOpenDirectories - 1),
        expected_(expected),
        probe_(probe) {}
  TreeRemover(const TreeRemover&) = delete;
  TreeRemover& operator=(const TreeRemover&) = delete;
  ~TreeRemover() {
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) PutModeBack(*frame);
  }

  TreeRemovalOutcome Run(int parentFd, const std::string& name) {
    if (int error = descent_.EnterRootAt(parentFd)) return {0, SystemError("open", descent_.Path(), error)};
    EntryStatus status;
    if (int error = descent_.StatusOf(name, status)) {
      if (error == ENOENT) return {};
      return {0, SystemError("lstat", descent_.ChildPath(name), error)};
    }
    if (expected_ && !Matches(*expected_, status)) return {0, ChangedSinceAnalysis(descent_.ChildPath(name))};
    if (status.type == EntryType::Directory) {
      EnterDirectory(name);
    } else {
      // A checked target is never taken for a directory put in its place.
      RemoveAsItself(name, status.size, !expected_);
    }
    while (!frames_.empty() && !stopped_) {
      Frame& top = frames_.back();
      const auto& entries = top.listing.Entries();
      if (top.next == entries.size()) {
        LeaveDirectory();
        continue;
      }
      const auto& entry = entries[top.next++];
      // A copy: removing it may push a frame and move `top`.
      const std::string entryName(top.listing.Name(entry));
      if (entry.type == EntryType::Directory) {
        EnterDirectory(entryName);
      } else {
        RemoveAsItself(entryName, entry.size, true);
      }
    }
    return {freed_, failures_.Summary()};
  }

 private:
  // A directory being emptied: the descent's current level.
  struct Frame {
    DirectoryListing listing;  // in name order
    std::size_t next = 0;
    int modeHandle = -1;  // O_PATH, while its mode is changed; `original` is to be put back
    mode_t original = 0;
    bool failed = false;  // something in it stays, so it stays too
  };

  void Fail(Error error) {
    failures_.Add(std::move(error));
    if (!frames_.empty()) frames_.back().failed = true;
  }

  void PutModeBack(Frame& frame) {
    if (frame.modeHandle < 0) return;
    ChangeModeOfHandle(frame.modeHandle, frame.original);
    ::close(frame.modeHandle);
    frame.modeHandle = -1;
  }

  // Gives the current directory the owner's read, write and search bits, once.
  // Never the target's parent: it lies outside the tree.
  bool MakeCurrentAccessible() {
    if (frames_.empty()) return false;
    Frame& frame = frames_.back();
    const mode_t mode = descent_.Mode();
    if (frame.modeHandle >= 0 || (mode & S_IRWXU) == S_IRWXU) return false;
    const int handle = descent_.OpenModeHandle();
    if (handle < 0) return false;
    // Refused, the operation's own failure is reported.
    if (ChangeModeOfHandle(handle, mode | S_IRWXU) != 0) {
      ::close(handle);
      return false;
    }
    frame.modeHandle = handle;
    frame.original = mode;
    return true;
  }

  // Runs an operation inside the current directory, and once more after
  // making the directory accessible where the system refused it.
  template <typename Operation>
  int InCurrent(const Operation& operation) {
    int error = operation();
    if (AccessDenied(error) && MakeCurrentAccessible()) error = operation();
    return error;
  }

  // `typeMayBeStale`: the entry may have been replaced by a directory since
  // it was listed; a directory found is then emptied. `size` is from the
  // status query just before.
  void RemoveAsItself(const std::string& name, std::int64_t size, bool typeMayBeStale) {
    const int error = InCurrent([&] { return descent_.Remove(name, false); });
    if (error == 0) freed_ += size;
    if (error == EISDIR && typeMayBeStale) return EnterDirectory(name);
    if (error != 0 && error != ENOENT) Fail(SystemError("remove", descent_.ChildPath(name), error));
  }

  void EnterDirectory(const std::string& name) {
    if (probe_) probe_(descent_.ChildPath(name));
    Frame frame;
    int error = InCurrent([&] { return descent_.Enter(name); });
    if (AccessDenied(error)) {
      bool modeRefused = false;
      const int changing = descent_.EnterMadeAccessible(name, frame.original, frame.modeHandle, modeRefused);
      // Not the owner: the refusal to open says it. Any other reason (no
      // way to change a mode here, a read-only file system) is its own.
      if (modeRefused && !AccessDenied(changing)) {
        return Fail(SystemError("change mode of", descent_.ChildPath(name), changing));
      }
      if (changing == 0 || changing == ENOTDIR || changing == EXDEV || changing == ENOENT) error = changing;
    }
    const bool target = frames_.empty();
    // Swapped for a link or a file since it was examined: that goes, never
    // its target; a checked target is left as changed.
    if (error == ENOTDIR && target && expected_) return Fail(ChangedSinceAnalysis(descent_.ChildPath(name)));
    if (error == ENOTDIR) return RemoveAsItself(name, 0, false);
    if (error == EXDEV) return Fail(Refused(descent_.ChildPath(name), "is a mount point of another file system"));
    if (error == ENOENT) return;
    if (error != 0) return Fail(SystemError("open", descent_.ChildPath(name), error));

    frames_.push_back(std::move(frame));
    // The very directory that was checked, through the handle it is emptied through.
    if (target && expected_ && expected_->identity) {
      const DirectoryIdentity& opened = descent_.Identity();
      if (*expected_->identity != IdentityOf(opened.device, opened.birth, opened.inode)) {
        return Fail(ChangedSinceAnalysis(descent_.Path()));
      }
    }
    DirectoryListing& listing = frames_.back().listing;
    if (int failure = InCurrent([&] { return descent_.List(listing, ListingDetail::Sizes); })) {
      return Fail(SystemError("getdents", descent_.Path(), failure));
    }
    // Name order keeps the removal order, and so its failures, reproducible.
    std::sort(listing.Entries().begin(), listing.Entries().end(),
              [&listing](const auto& a, const auto& b) { return listing.Name(a) < listing.Name(b); });
  }

  // Leaves the finished current directory and removes it, unless something in
  // it stayed. Its mode is given back first: only its parent's decides.
  void LeaveDirectory() {
    Frame& done = frames_.back();
    PutModeBack(done);
    const bool failed = done.failed;
    const std::string name(descent_.Name());
    frames_.pop_back();
    descent_.Leave();
    if (descent_.Lost()) {
      Fail(Error("remove " + descent_.Path() + ": directory was moved during the removal"));
      stopped_ = true;
      return;
    }
    if (failed) {
      if (!frames_.empty()) frames_.back().failed = true;
      return;
    }
    const int error = InCurrent([&] { return descent_.Remove(name, true); });
    if (error != 0 && error != ENOENT) Fail(SystemError("remove", descent_.ChildPath(name), error));
  }

  DirectoryDescent descent_;
  const std::optional<ExpectedTarget>& expected_;
  const RemoveTreeProbe& probe_;
  std::vector<Frame> frames_;
  bool stopped_ = false;
  std::int64_t freed_ = 0;
  RemovalFailures failures_;
};

}  // namespace

Error ChangedSinceAnalysis(const std::string& path) {
  return Error(path + ": changed since the analysis; analyze again");
}

TreeRemovalOutcome RemoveTreeAt(int parentFd, const std::string& parentPath, const std::string& name,
                                const std::optional<ExpectedTarget>& expected, const RemoveTreeProbe& probe) {
  return TreeRemover(parentPath, expected, probe).Run(parentFd, name);
}

}  // namespace posix

MaybeError RemoveTree(const std::string& path, const RemoveTreeProbe& beforeOpeningDirectory) {
  if (path.empty()) return std::nullopt;
  const std::string cleaned = CleanPath(path);
  // Refused before anything is looked at.
  if (cleaned == "/") return posix::Refused(cleaned, "is the root of the file system");
  const auto slash = cleaned.find_last_of('/');
  const std::string name = cleaned.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name == "." || name == "..") return posix::Refused(cleaned, "names no entry of a directory");
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : cleaned.substr(0, slash);
  const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return errno == ENOENT ? std::nullopt : MaybeError(posix::SystemError("open", parent, errno));
  MaybeError failure = posix::RemoveTreeAt(parentFd, parent, name, std::nullopt, beforeOpeningDirectory).failure;
  ::close(parentFd);
  return failure;
}

}  // namespace platform
