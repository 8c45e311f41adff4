#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "platform/DirectoryReader.h"

namespace platform::posix {

// How much a listing says about each entry.
enum class ListingDetail {
  Sizes,  // type and logical size: a status query for every entry but directories
  Types,  // type only, sizes 0: a status query only where the listing gives no type
};

// What a descent checks of a directory it opened.
struct DirectoryIdentity {
  dev_t device = 0;
  std::uint64_t mount = 0;  // 0 where the kernel gives no mount ids
  ino_t inode = 0;
  std::uint64_t birth = 0;     // BirthOf
  mode_t mode = 0;             // permission bits
  std::int64_t allocated = 0;  // space on disk: st_blocks * 512
};

// An entry as a status query through its directory's handle sees it, links
// not followed.
struct EntryStatus {
  EntryType type = EntryType::Other;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t birth = 0;    // BirthOf
  std::int64_t size = 0;      // 0 for a directory
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
};

// An entry's birth time in nanoseconds, 0 where the file system keeps none:
// it tells a new entry from a removed one whose inode number it got.
std::uint64_t BirthOf(const struct statx& info);
// The identity of the entry `info` was queried of, with STATX_INO and STATX_BTIME.
EntryIdentity IdentityOf(const struct statx& info);
// The same of an examined directory.
EntryIdentity IdentityOf(const DirectoryIdentity& directory);

// Sets the permission bits of the directory an O_PATH handle stands for,
// whatever has happened to its name since: fchmodat2 where the kernel has
// it, else through the handle's /proc entry. ENOSYS where neither is there.
int ChangeModeOfHandle(int pathFd, mode_t mode);

// The identity of the opened directory `fd`; ENOTDIR when it is not one.
int ExamineDirectory(int fd, DirectoryIdentity& identity);
// Whether `directory` lies on the same file system, and the same mount, as `root`.
bool OnRootFileSystem(const DirectoryIdentity& directory, const DirectoryIdentity& root);
// Opens the subdirectory `name` of `parentFd` without following a link and
// examines it into `identity`: a descriptor, or minus the errno value
// (ENOTDIR for a link or anything else, EXDEV off `root`'s file system).
int OpenSubdirectory(int parentFd, const char* name, const DirectoryIdentity& root, DirectoryIdentity& identity);

// `name` in the directory `parent`, for messages.
std::string JoinForMessage(const std::string& parent, std::string_view name);

// Reads the entries of the directory `fd` from where its offset stands into
// `listing`, replacing its contents, with `buffer` (aligned for dirent64)
// for the system's records.
// Entries that `detail` needs a status query for are added without
// information. On failure the listing is empty.
int ReadDirectoryEntries(int fd, std::span<char> buffer, DirectoryListing& listing, ListingDetail detail);
// Queries the entries [begin, end) of `listing`, read from `fd`, that have
// no information; one that cannot be queried keeps none.
void CompleteDirectoryEntries(int fd, DirectoryListing& listing, std::size_t begin, std::size_t end,
                              ListingDetail detail);

inline constexpr std::size_t kMaxOpenDirectories = 64;

// How a level whose handle was given up is got back when the descent returns to it.
enum class ReopenPolicy {
  ThroughChildOrRoot,  // through ".." of the child just left, else down from the root by name
  ThroughChildOnly,    // through ".." only: a child moved elsewhere loses its old parent
};

// A descent from a root directory, one subdirectory at a time, every step
// relative to a descriptor opened and checked before: the engine of
// DirectoryWalker and of the tree removal.
// - Below the root no link is followed.
// - It stays on the root's file system: a directory on another device, or
//   the root of another mount (a bind mount of the same device included), is
//   never entered and never changed.
// - At most a bounded number of descriptors is held however deep the descent
//   goes; a level whose handle was given up must be the same directory when
//   it is got back, else it is lost and nothing below it can be reached.
// - When the process has no descriptor to spare (EMFILE, ENFILE) it holds
//   fewer from then on, giving up the shallowest it can; where none is left to
//   give up the call fails with that errno and may be tried again later, even
//   on a level that could not be got back for it (from the root, by name).
// Failures are errno values, 0 for none; the paths are for messages only.
class DirectoryDescent {
 public:
  // At most `maxOpen` descriptors are held, the root's included: deeper
  // levels give up the shallowest handles and get them back through "..".
  DirectoryDescent(std::string rootPath, ReopenPolicy policy, std::size_t maxOpen = kMaxOpenDirectories);
  DirectoryDescent(const DirectoryDescent&) = delete;
  DirectoryDescent& operator=(const DirectoryDescent&) = delete;
  ~DirectoryDescent();

  // Enters the root directory, following a link there as the caller named it.
  int EnterRoot();
  // Enters the directory opened as `directoryFd` as the root, with a
  // descriptor of its own; rootPath names it in messages.
  int EnterRootAt(int directoryFd);
  // Enters the subdirectory `name` of the current directory; nothing changes
  // on failure. ENOTDIR when the entry is not a directory (a link included),
  // EXDEV when it is on another file system.
  int Enter(std::string_view name);
  // Enters the subdirectory `name` after adding the owner's read, write and
  // search bits to its mode, for a directory its owner cannot open as it is.
  // It is checked to be a directory on this file system before it is changed
  // (ENOTDIR, EXDEV as for Enter) and gets its mode back should it still not
  // open. `before` receives its permission bits as they were; on success
  // `modeHandle` receives an O_PATH handle of it, which the caller closes
  // once it has put the mode back. `modeRefused` tells a failed change of
  // mode from a failed opening.
  int EnterMadeAccessible(std::string_view name, mode_t& before, int& modeHandle, bool& modeRefused);
  // Returns to the parent of the current directory (never above the root).
  void Leave();

  // Directories entered, the root included.
  std::size_t Depth() const { return levels_.size(); }
  // The current directory could not be got back: nothing in it can be reached.
  bool Lost() const { return levels_.back().lost; }
  const std::string& Path() const { return path_; }
  // The name of the current directory in its parent.
  std::string_view Name() const;
  std::string ChildPath(std::string_view name) const;
  // The current directory's permission bits when it was entered.
  mode_t Mode() const { return levels_.back().mode; }
  // The current directory's identity, as examined through its handle.
  const DirectoryIdentity& Identity() const { return levels_.back(); }
  // An O_PATH handle of the current directory, which the caller closes; -1
  // with errno set on failure.
  int OpenModeHandle();

  // Lists the current directory into `listing`, replacing its contents; on
  // failure the listing is empty.
  int List(DirectoryListing& listing, ListingDetail detail);
  // The entry `name` of the current directory as it is now.
  int StatusOf(std::string_view name, EntryStatus& status);
  // Removes the entry `name` of the current directory: a directory only when
  // it is empty, anything else as itself.
  int Remove(std::string_view name, bool directory);

 private:
  struct Level : DirectoryIdentity {
    int fd = -1;                // -1 while given up, or for good once the level is lost
    std::size_t nameStart = 0;  // the name's place in path_
    std::size_t nameLength = 0;
    std::size_t parentPathLength = 0;  // path_ is cut back to it on leaving
    bool lost = false;                 // could not be got back
    bool listed = false;               // read before: a new listing starts from the beginning
  };

  const char* Terminated(std::string_view name);
  // The current directory's descriptor, or minus an errno value.
  int Current();
  bool GiveUpOneMore();
  int Examine(int fd, Level& level) const;
  int TakeRoot(int fd);
  bool SameDirectory(int fd, const Level& level) const;
  int Push(int fd, std::string_view name, Level level);
  void GiveUpShallowest();
  void Reopen(std::size_t index, int childFd);
  int OpenFromRoot(std::size_t index) const;
  void Close(Level& level);

  std::string rootPath_;
  ReopenPolicy policy_;
  std::size_t maxOpen_;
  std::vector<Level> levels_;
  std::string path_;  // of the current directory
  std::string name_;  // a name made NUL-terminated for the system
  // Levels 1 .. lowestOpen_-1 have given up their handles; the root never does.
  std::size_t lowestOpen_ = 1;
  std::size_t openCount_ = 0;
  std::vector<char> buffer_;
};

}  // namespace platform::posix
