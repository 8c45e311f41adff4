#pragma once

// A directory held open, so that listing it and removing entries in it act on
// the directory that was opened and checked, whatever its path names by then.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Result.h"

namespace platform {

// Names one file on this machine for as long as it exists: device and inode
// (POSIX), volume serial number and 128-bit file ID (Windows; `fileHigh` is
// its upper half, which ReFS needs to tell files apart).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t fileHigh = 0;

  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

struct DirectoryEntry {
  std::string name;
  EntryType type = EntryType::File;
  // The entry's own size as the listing reports it (links not followed).
  // Meaningful only when infoError is empty; 0 for directories.
  std::int64_t size = 0;
  // The entry's own identity (links not followed), for entries other than
  // directories; empty where the file system keeps no file IDs, and when
  // infoError is set.
  std::optional<FileIdentity> identity;
  // The entry's last modification (POSIX: nanoseconds since 1970; Windows:
  // the last write time in 100-nanosecond ticks) and, on Windows, its
  // attributes; for entries other than directories, when infoError is empty.
  std::int64_t modified = 0;
  std::uint32_t attributes = 0;
  // Set when the entry's information could not be read.
  std::optional<Error> infoError;
};

// How a cleaning location's path may pass through links.
enum class LocationLinks {
  // Followed, except a link inside a sticky world-writable directory (such as
  // /tmp) made by someone who owns neither that directory nor this process:
  // anybody may plant one there. Windows: the same for a junction, symbolic
  // link or mount point in a folder that others may add entries to (such as
  // a drive's root), where the administrators' and the system's are trusted.
  Trusted,
  // As Trusted on the way, but the directory itself is never a link and
  // belongs to this process's user or the administrator: for fixed names in
  // shared directories, which another user could have taken first.
  OwnDirectoryOnly,
};

// Whether opening a location makes the directories it lacks.
enum class MissingDirectories {
  Fail,
  // Each missing directory on the way and the location's own (0755 where
  // permission bits exist) is made inside the one before it as checked and
  // held, so none is made through a link that `links` would refuse.
  Create,
};

class OpenedDirectory {
 public:
  // Opens a cleaning location under `links`. Refusals are errors that say why.
  static Result<OpenedDirectory> OpenLocation(const std::string& path, LocationLinks links,
                                              MissingDirectories missing = MissingDirectories::Fail);
  // Opens the directory `path` names, following links on the way there: a
  // location may well be reached through one. A file fails as "not a
  // directory"; errors are those of "open" on `path`.
  static Result<OpenedDirectory> Open(const std::string& path);
  OpenedDirectory(OpenedDirectory&&) noexcept;
  OpenedDirectory& operator=(OpenedDirectory&&) noexcept;
  ~OpenedDirectory();

  // The identity of the directory opened, to compare with an earlier opening
  // of the same path.
  const FileIdentity& Identity() const;

  // Whether the opened directory is one no cleaning may empty: the root of
  // the file system, a drive or a share, or a folder of the operating system
  // (POSIX: /bin, /boot, /etc, /lib*, /sbin, /usr; Windows: the Windows
  // folder, System32, Program Files). Compared by identity, however the
  // directory was named.
  bool IsProtectedFolder() const;

  // Lists the opened directory one level, sorted by name in ascending byte
  // order. Fails as a whole when it cannot be read to the end.
  Result<std::vector<DirectoryEntry>> List() const;

  // Removes the entry `name` of the opened directory: a file, a link as
  // itself (its target stays), or an empty directory. Sockets, FIFOs and
  // device nodes are never removed. Errors name the path given to Open
  // joined with `name`.
  MaybeError Remove(const std::string& name) const;

  // Removes the file or link `listed`, an entry of a listing of this
  // directory, only while it is still the very entry listed: its identity,
  // type, size and modification time (on Windows its attributes too) are
  // read through the handle it is removed through, and any difference fails
  // with ErrorKind::Changed, the entry left in place. A directory, or
  // whatever the listing knew no identity of, is never removed here.
  // Returns the size the check read.
  Result<std::int64_t> RemoveListed(const DirectoryEntry& listed) const;

  // Writes `contents` to the entry `name` (one path element) of the opened
  // directory, relative to its handle: a new file (0644 where permission
  // bits exist) made where nothing is, or a plain file of this user's alone
  // whose contents are replaced. A link at `name` is never followed, so
  // nothing outside the directory is written. Whatever else is found there
  // is left untouched and is an error "write <path>: ...": a link, a
  // directory, a device or pipe, a file with a second name (a hard link),
  // and on POSIX a file owned by another user. For directories others can
  // write to, such as the simulation directory.
  MaybeError WriteNewOrOwnFile(const std::string& name, std::string_view contents) const;

 private:
  struct Handle;
  explicit OpenedDirectory(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform
