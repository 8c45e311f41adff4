#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/Error.h"
#include "platform/RemoveTree.h"

namespace platform::windows {

// Marks an entry opened as itself with DELETE access for deletion; it goes
// when the handle closes. 0 or the system's error.
DWORD DeleteOpened(HANDLE entry, DWORD attributes, DWORD links);

struct TreeRemovalOutcome {
  std::int64_t freedBytes = 0;  // the files' sizes as opened just before each was removed
  MaybeError failure;           // RemovalFailures' summary
};

// Removes the directory `directory` at `path` with everything below it, as
// RemoveTree does; the handle, opened as itself with DELETE and
// FILE_LIST_DIRECTORY access and checked by the caller, is taken over.
TreeRemovalOutcome RemoveOpenedTree(const std::string& path, HANDLE directory, DWORD attributes,
                                    const RemoveTreeProbe& probe);

}  // namespace platform::windows
