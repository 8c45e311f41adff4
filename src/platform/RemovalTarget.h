#pragma once

// Removal of one entry of an analysed tree: reached from the analysed root,
// checked and removed through handles, so that only what the analysis found
// goes, never something put at its name since.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/EntryIdentity.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/RemoveTree.h"
#include "platform/Result.h"

namespace platform {

// An entry as a check through a handle finds it, links never followed.
struct EntryState {
  // Empty where it is not known: a statistics file saved before identities
  // were kept. Type, size and modification time then decide alone.
  std::optional<EntryIdentity> identity;
  EntryType type = EntryType::Other;
  std::int64_t size = 0;      // a file's own size; 0 for a directory
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC

  friend bool operator==(const EntryState&, const EntryState&) = default;
};

// What a removal freed, and what it left.
struct RemovalOutcome {
  // The sizes of the files removed, each as checked just before its removal.
  std::int64_t freedBytes = 0;
  // Each entry left, up to 20, then "and N more entries were left".
  MaybeError failure;
};

class RemovalTarget {
 public:
  // Reaches `path` from a handle on `root` (a link is followed there only,
  // as the user named the root) one name at a time, never following a link
  // and never leaving the root's file system; the target's parent stays
  // open. `path` must lie below `root`, or be `root` itself, whose parent is
  // then opened by its path. A directory on the way that is no longer one
  // (a link, a file, another file system) fails with "<path>: changed since
  // the analysis; analyze again"; one that is gone with kind NotFound.
  static Result<RemovalTarget> Reach(const std::string& root, const std::string& path);
  RemovalTarget(RemovalTarget&&) noexcept;
  RemovalTarget& operator=(RemovalTarget&&) noexcept;
  ~RemovalTarget();

  const std::string& Path() const;

  // The target as it is now, checked through its parent's handle; kind
  // NotFound when nothing is there.
  Result<EntryState> Examine() const;

  // The bytes of the files below the directory the target is, counted as
  // the analysis counts them: links not followed, other file systems not
  // entered. "changed since the analysis" when the directory there is no
  // longer the one of `found`.
  Result<std::int64_t> MeasureDirectory(const EntryState& found) const;

  // Removes the target while it is still `expected`: the same type and
  // identity, and for a file the same size and modification time, checked
  // through the handle it is removed through. A file goes as itself; a
  // directory with everything below it, as RemoveTree removes it. Anything
  // changed stays, and the failure reads "<path>: changed since the
  // analysis; analyze again". A target that is gone counts as removed.
  RemovalOutcome RemoveIfUnchanged(const EntryState& expected, const RemoveTreeProbe& probe = {}) const;

 private:
  struct Handle;
  explicit RemovalTarget(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform
