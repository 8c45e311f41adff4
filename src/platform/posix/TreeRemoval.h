#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/RemovalTarget.h"
#include "platform/RemoveTree.h"
#include "platform/posix/DirectoryDescent.h"

namespace platform::posix {

// What a removal found of its target, as the removal's outcome reports it.
struct TreeRemovalOutcome {
  std::int64_t freedBytes = 0;  // the files' sizes as checked just before each was unlinked
  MaybeError failure;           // RemovalFailures' summary
};

// What the target must still be for the removal to go ahead: a change is
// reported as "<path>: changed since the analysis; analyze again".
struct ExpectedTarget {
  EntryType type = EntryType::File;
  // Device and inode; a file listed without them is told by the rest.
  std::optional<EntryIdentity> identity;
  // For a file: its size and modification time too; a directory's are never compared.
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> modified;
};

// Removes the entry `name` of the opened directory `parentFd` (named
// `parentPath` in messages) as RemoveTree does, with everything below it.
// With `expected`, the entry is checked first through `parentFd`, and a
// directory once more through the handle it is emptied through.
TreeRemovalOutcome RemoveTreeAt(int parentFd, const std::string& parentPath, const std::string& name,
                                const std::optional<ExpectedTarget>& expected, const RemoveTreeProbe& probe);

// "<path>: changed since the analysis; analyze again"
Error ChangedSinceAnalysis(const std::string& path);

}  // namespace platform::posix
