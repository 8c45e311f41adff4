#pragma once

// Fast directory reading for measuring whole trees. Directories are opened
// relative to their parent, never by their full path, so neither the length
// of a path nor the depth of a tree is a limit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/EntryIdentity.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Result.h"

namespace platform {

// The entries of one directory in the order the system returned them.
// Names share one buffer; reuse one object for many listings to keep
// allocations out of the walk.
class DirectoryListing {
 public:
  struct Entry {
    std::size_t nameOffset = 0;
    std::uint32_t nameLength = 0;
    // The entry's own type: a link, junction or mounted folder is never a Directory.
    EntryType type = EntryType::File;
    // False when the entry's information could not be read; its size is then 0.
    bool hasInfo = false;
    // The logical size as the listing reports it; 0 for directories.
    std::int64_t size = 0;
    // Last modification in seconds since 1970-01-01 UTC, where the size was read; else 0.
    std::int64_t modified = 0;
    // The space the entry takes on disk, where the size was read and the
    // listing says; else 0. POSIX: st_blocks * 512, for every entry but a
    // directory. Windows: the allocation size the listing carries.
    std::int64_t allocated = 0;
    // How many names the file has; 0 where the listing does not say (Windows'
    // directory listings do not). A file of more than one takes its space
    // once, however many the walk meets.
    std::uint32_t links = 0;
    // Which entry it is, where the size was read and the listing tells.
    std::optional<EntryIdentity> identity;
  };

  void Clear() {
    names_.clear();
    entries_.clear();
    ownAllocated_ = 0;
    ownIdentity_.reset();
  }
  void Add(std::string_view name, EntryType type, bool hasInfo, std::int64_t size, std::int64_t modified = 0) {
    Entry& entry = entries_.emplace_back();
    entry.nameOffset = names_.size();
    entry.nameLength = static_cast<std::uint32_t>(name.size());
    entry.type = type;
    entry.hasInfo = hasInfo;
    entry.size = size;
    entry.modified = modified;
    names_.append(name);
  }

  std::string_view Name(const Entry& entry) const { return {names_.data() + entry.nameOffset, entry.nameLength}; }
  std::vector<Entry>& Entries() { return entries_; }
  const std::vector<Entry>& Entries() const { return entries_; }

  // The space the listed directory itself takes on disk, as its handle saw
  // it when it was opened (POSIX: st_blocks * 512); 0 where unknown.
  std::int64_t OwnAllocated() const { return ownAllocated_; }
  void SetOwnAllocated(std::int64_t bytes) { ownAllocated_ = bytes; }
  // Which directory was listed, as its handle saw it; none where unknown.
  const std::optional<EntryIdentity>& OwnIdentity() const { return ownIdentity_; }
  void SetOwnIdentity(const std::optional<EntryIdentity>& identity) { ownIdentity_ = identity; }

 private:
  std::string names_;
  std::vector<Entry> entries_;
  std::int64_t ownAllocated_ = 0;
  std::optional<EntryIdentity> ownIdentity_;
};

// How many handles a walk may hold open at once: POSIX: the descriptor limit
// (RLIMIT_NOFILE) less the descriptors open now and a reserve for the rest of
// the process; Windows sets no such limit, so it is as good as unbounded.
// Opening may still fail for want of a handle (the error is then of kind
// OutOfHandles) where the rest of the process opens more meanwhile.
std::size_t WalkHandleBudget();

// One directory held open for a walk that several threads share. Each one is
// opened relative to its parent's handle (POSIX: its descriptor) under
// DirectoryWalker's rules:
// below the root no link is followed and no other file system is entered.
// Any number of threads may use one handle at once, as long as no two of them
// complete the same entries of one listing.
class DirectoryWalker;

class DirectoryHandle {
 public:
  // The root, following a link there as the caller named it.
  static Result<DirectoryHandle> OpenRoot(const std::string& path);
  DirectoryHandle(DirectoryHandle&&) noexcept;
  DirectoryHandle& operator=(DirectoryHandle&&) noexcept;
  ~DirectoryHandle();

  // The subdirectory `name`. A directory on another file system fails with
  // OtherFileSystem, anything but a real directory as "not a directory".
  Result<DirectoryHandle> OpenChild(std::string_view name) const;
  const std::string& Path() const;

  // Lists the directory into `listing`, replacing its contents; once per
  // handle. Entries whose size takes a query of their own are left without
  // information, for CompleteEntries; on failure the listing is empty.
  MaybeError ReadEntries(DirectoryListing& listing) const;
  // Reads the information of the entries [begin, end) of a listing of this
  // directory that have none; those it cannot read keep none.
  void CompleteEntries(DirectoryListing& listing, std::size_t begin, std::size_t end) const;

 private:
  friend class DirectoryWalker;
  struct State;
  explicit DirectoryHandle(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A descent from a root directory, one subdirectory at a time. Links are never
// followed below the root, and the descent stays on the root's file system:
// a directory mounted from elsewhere (POSIX: another device or another mount;
// Windows: a mounted folder, which is a reparse point) is never entered. POSIX:
// only a bounded number of system handles stays open however deep the descent
// goes; a directory whose handle was given up is reopened when the walk returns
// to it. Windows, which sets no handle limit a walk could reach, keeps a handle
// per level.
class DirectoryWalker {
 public:
  static constexpr std::size_t kWalkerHandles = 64;
  // A descent holding at most `maxOpen` handles however deep it goes (at
  // least 2), and fewer once the system has none to spare.
  explicit DirectoryWalker(std::string rootPath, std::size_t maxOpen = kWalkerHandles);
  // A descent whose root is the opened `root`, which must outlive it, holding
  // at most `maxOpen` handles of its own however deep it goes.
  DirectoryWalker(const DirectoryHandle& root, std::size_t maxOpen);
  DirectoryWalker(const DirectoryWalker&) = delete;
  DirectoryWalker& operator=(const DirectoryWalker&) = delete;
  ~DirectoryWalker();

  // Enters the root directory (following a link there, as the caller named it).
  MaybeError EnterRoot();
  // Enters the subdirectory `name` of the current directory; nothing changes on
  // failure. A directory on another file system fails with OtherFileSystem.
  MaybeError Enter(std::string_view name);
  // Returns to the parent of the current directory (never above the root).
  void Leave();
  // Directories entered, the root included.
  std::size_t Depth() const;
  // The path of the entry `name` of the current directory, for messages.
  std::string ChildPath(std::string_view name) const;

  // Lists the current directory into `listing`, replacing its contents. On
  // failure the listing is empty: entries read before the failure are dropped.
  MaybeError List(DirectoryListing& listing);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
