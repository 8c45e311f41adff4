#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace platform::windows {

// Receives one directory entry: its name, its own attributes, its listed size.
using EntryVisitor = std::function<void(std::wstring_view name, DWORD attributes, std::int64_t size)>;

// Lists one directory with the system's fast search (basic information, large
// fetches) and calls `visit` for every entry but "." and "..", in the order
// the system gives them.
// `systemPath` is the directory as SystemPath forms it; errors name `path`.
// A path that names a file fails as "not a directory".
MaybeError SearchDirectory(const std::string& path, const std::wstring& systemPath, const EntryVisitor& visit);

// Receives one entry of an opened directory: as EntryVisitor, and its file
// ID on the directory's volume (0 where the file system keeps none).
using OpenedEntryVisitor =
    std::function<void(std::wstring_view name, DWORD attributes, std::int64_t size, std::uint64_t fileId)>;

// The same for a directory already opened with FILE_LIST_DIRECTORY access:
// lists exactly that directory, whatever its path names by now.
MaybeError SearchOpenedDirectory(const std::string& path, HANDLE directory, const OpenedEntryVisitor& visit);

}  // namespace platform::windows
