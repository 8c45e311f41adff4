#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string>

#include "platform/Error.h"
#include "platform/RemoveTree.h"

namespace platform::windows {

// A directory being removed is never shared for deletion, so it cannot be
// renamed or re-pointed while the removal goes through it.
inline constexpr DWORD kRemovalDirectorySharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// An entry that is not there (any more), or whose directory is not.
inline bool IsGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Opens the entry `name` of the directory `parent` relative to that handle,
// as itself: a link or junction opens as the reparse point it is, never
// followed. `disposition` is NtCreateFile's (FILE_OPEN_IF creates a file
// where there is none). INVALID_HANDLE_VALUE with `error` set on failure.
HANDLE OpenBelow(HANDLE parent, const std::wstring& name, ACCESS_MASK access, DWORD sharing, ULONG options,
                 DWORD& error, ULONG disposition = FILE_OPEN);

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
