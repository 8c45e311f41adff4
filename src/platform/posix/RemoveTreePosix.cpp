#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DirectoryReader.h"
#include "platform/Path.h"
#include "platform/RemoveTree.h"
#include "platform/posix/DirectoryDescent.h"
#include "platform/posix/SystemError.h"

namespace platform {
namespace {

using posix::DirectoryDescent;
using posix::SystemError;

bool AccessDenied(int error) { return error == EACCES || error == EPERM; }

Error Refused(const std::string& path, std::string_view reason) {
  return Error("remove " + path + ": " + std::string(reason) + ", left in place");
}

// A depth-first removal through a descent rooted at the target's parent, so
// that the target is an entry like any other, and its parent, which lies
// outside the tree, is never changed. A file's own mode never decides whether
// it can be unlinked, so files are unlinked as they are. A directory inside
// the tree gets the owner's read, write and search bits only when an
// operation inside it is refused, and its own mode back when the removal
// leaves it.
class TreeRemover {
 public:
  TreeRemover(std::string parent, const RemoveTreeProbe& probe)
      : descent_(std::move(parent), posix::ReopenPolicy::ThroughChildOnly), probe_(probe) {}

  MaybeError Run(const std::string& name) {
    if (int error = descent_.EnterRoot()) {
      if (error == ENOENT) return std::nullopt;
      return SystemError("open", descent_.Path(), error);
    }
    EntryType type = EntryType::Other;
    if (int error = descent_.TypeOf(name, type)) {
      if (error == ENOENT) return std::nullopt;
      return SystemError("lstat", descent_.ChildPath(name), error);
    }
    RemoveEntry(name, type);
    while (!frames_.empty() && !stopped_) {
      Frame& top = frames_.back();
      const auto& entries = top.listing.Entries();
      if (top.next == entries.size()) {
        LeaveDirectory();
        continue;
      }
      const auto& entry = entries[top.next++];
      // A copy: removing it may push a frame and move `top`.
      RemoveEntry(std::string(top.listing.Name(entry)), entry.type);
    }
    return firstError_;
  }

 private:
  // A directory being emptied: the descent's current level.
  struct Frame {
    DirectoryListing listing;  // in name order
    std::size_t next = 0;
    bool changed = false;  // its mode was changed; `original` is to be put back
    mode_t original = 0;
    bool failed = false;  // something in it stays, so it stays too
  };

  void Fail(Error error) {
    if (!firstError_) firstError_ = std::move(error);
    if (!frames_.empty()) frames_.back().failed = true;
  }

  // Gives the current directory the owner's read, write and search bits, once.
  // Never the target's parent: it lies outside the tree.
  bool MakeCurrentAccessible() {
    if (frames_.empty()) return false;
    Frame& frame = frames_.back();
    const mode_t mode = descent_.Mode();
    if (frame.changed || (mode & S_IRWXU) == S_IRWXU) return false;
    if (descent_.ChangeMode(mode | S_IRWXU) != 0) return false;
    frame.changed = true;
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

  void RemoveEntry(const std::string& name, EntryType type) {
    if (type == EntryType::Directory) {
      EnterDirectory(name);
    } else {
      RemoveAsItself(name, true);
    }
  }

  // `typeMayBeStale`: the entry was listed without its type, or may have
  // been replaced by a directory since; a directory found is then emptied.
  void RemoveAsItself(const std::string& name, bool typeMayBeStale) {
    const int error = InCurrent([&] { return descent_.Remove(name, false); });
    if (error == EISDIR && typeMayBeStale) return EnterDirectory(name);
    if (error != 0 && error != ENOENT) Fail(SystemError("remove", descent_.ChildPath(name), error));
  }

  void EnterDirectory(const std::string& name) {
    const std::string path = descent_.ChildPath(name);
    if (probe_) probe_(path);
    Frame frame;
    int error = InCurrent([&] { return descent_.Enter(name); });
    if (AccessDenied(error)) {
      const int changing = descent_.EnterMadeAccessible(name, frame.original);
      if (changing == 0 || changing == ENOTDIR || changing == EXDEV || changing == ENOENT) error = changing;
      frame.changed = changing == 0;
    }
    // Swapped for a link or a file since it was examined: that goes, never its target.
    if (error == ENOTDIR) return RemoveAsItself(name, false);
    if (error == EXDEV) return Fail(Refused(path, "is a mount point of another file system"));
    if (error == ENOENT) return;
    if (error != 0) return Fail(SystemError("open", path, error));

    frames_.push_back(std::move(frame));
    DirectoryListing& listing = frames_.back().listing;
    if (int failure = InCurrent([&] { return descent_.List(listing, posix::ListingDetail::Types); })) {
      return Fail(SystemError("getdents", path, failure));
    }
    // Name order keeps the removal order, and so its first failure, reproducible.
    std::sort(listing.Entries().begin(), listing.Entries().end(),
              [&listing](const auto& a, const auto& b) { return listing.Name(a) < listing.Name(b); });
  }

  // Leaves the finished current directory and removes it, unless something in
  // it stayed. Its mode is given back first: only its parent's decides.
  void LeaveDirectory() {
    Frame& done = frames_.back();
    if (done.changed) descent_.ChangeMode(done.original);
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
  const RemoveTreeProbe& probe_;
  std::vector<Frame> frames_;
  bool stopped_ = false;
  std::optional<Error> firstError_;
};

}  // namespace

MaybeError RemoveTree(const std::string& path, const RemoveTreeProbe& beforeOpeningDirectory) {
  if (path.empty()) return std::nullopt;
  const std::string cleaned = CleanPath(path);
  // Refused before anything is looked at.
  if (cleaned == "/") return Refused(cleaned, "is the root of the file system");
  const auto slash = cleaned.find_last_of('/');
  const std::string name = cleaned.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name == "." || name == "..") return Refused(cleaned, "names no entry of a directory");
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : cleaned.substr(0, slash);
  return TreeRemover(std::move(parent), beforeOpeningDirectory).Run(name);
}

}  // namespace platform
