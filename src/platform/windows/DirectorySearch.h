#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace platform::windows {

// Lists one directory with the system's fast search (basic information, large
// fetches) and calls `visit` for every entry but "." and "..", in the order
// the system gives them, with the entry's own attributes and listed size.
// `systemPath` is the directory as SystemPath forms it; errors name `path`.
// A path that names a file fails as "not a directory".
MaybeError SearchDirectory(const std::string& path, const std::wstring& systemPath,
                           const std::function<void(std::wstring_view name, DWORD attributes, std::int64_t size)>& visit);

}  // namespace platform::windows
