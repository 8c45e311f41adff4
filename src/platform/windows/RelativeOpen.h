#pragma once

#include <windows.h>
#include <winternl.h>

#include <string_view>

namespace platform::windows {

// Opens the entry `name` of the directory `parent` through `parent`'s handle
// (NtCreateFile with RootDirectory), so that nothing on a path is looked up
// again. The entry opens as itself (FILE_OPEN_REPARSE_POINT): a link or
// junction is the reparse point it is, never its target. Shared for reading,
// writing and deletion unless `sharing` says otherwise; synchronous. `options`
// adds create options such as FILE_DIRECTORY_FILE; `disposition` is
// NtCreateFile's (FILE_OPEN_IF creates a file where there is none). On
// failure `opened` is INVALID_HANDLE_VALUE.
NTSTATUS OpenRelative(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG options, HANDLE& opened,
                      ULONG sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      ULONG disposition = FILE_OPEN);

}  // namespace platform::windows
