#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Result.h"

namespace platform::windows {

// Entries are typed from their attributes and reparse tags as the directory
// lists them (WindowsEntryType): nothing is opened to find a type, so no link
// is followed and no cloud file's data is fetched.

// Receives one entry of an opened directory: its name, its own type, its
// listed size and its file ID on the directory's volume (0 where the file
// system keeps none).
using OpenedEntryVisitor =
    std::function<void(std::wstring_view name, EntryType type, std::int64_t size, std::uint64_t fileId)>;

// The same for a directory already opened with FILE_LIST_DIRECTORY access:
// lists exactly that directory, whatever its path names by now.
MaybeError SearchOpenedDirectory(const std::string& path, HANDLE directory, const OpenedEntryVisitor& visit);

// One entry as its directory lists it.
struct ListedEntry {
  EntryType type;
  std::int64_t size;
};

// The entry `systemPath` names, as its directory lists it. Where that
// directory cannot be searched (a volume's root has none; a directory that
// may be passed but not listed), the entry's attributes alone decide, and a
// reparse point there is a Link. Errors are of `operation` on `path`.
Result<ListedEntry> SearchEntry(std::string_view operation, const std::string& path, const std::wstring& systemPath);

// The type of an entry opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) whose
// attributes are `attributes`; a reparse point's tag comes from the handle.
EntryType OpenedEntryType(HANDLE entry, DWORD attributes);

}  // namespace platform::windows
