#pragma once

// An entry's identity on Windows, made one way wherever it comes from (a
// handle, a listing's record) so that both compare equal for the same file
// on the same machine.

#include <windows.h>

#include <cstdint>

#include "platform/EntryIdentity.h"

namespace platform::windows {

// A 128-bit file ID, as FileIdInfo and the extended listing give it.
EntryIdentity IdentityFromId128(std::uint64_t volume, const FILE_ID_128& id);

// A 64-bit file index, as the older queries and listings give it, widened as
// a file system that knows only these reports it in 128 bits: upper half 0.
EntryIdentity IdentityFromIndex(std::uint64_t volume, std::uint64_t index);

// The identity of an opened entry whose `information` was read: FileIdInfo's
// volume serial and 128-bit ID where the file system answers it, else the
// 32-bit serial and 64-bit index of `information`.
EntryIdentity IdentityOfOpened(HANDLE entry, const BY_HANDLE_FILE_INFORMATION& information);

// The same, reading what it needs; 0 or the Windows error code.
DWORD QueryIdentity(HANDLE entry, EntryIdentity& identity);

}  // namespace platform::windows
