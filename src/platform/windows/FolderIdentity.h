#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/OpenedDirectory.h"
#include "platform/Result.h"

namespace platform::windows {

// Eight bytes of a file ID as one number.
std::uint64_t Combine(const unsigned char* bytes);

// The volume and 128-bit file ID of an opened file; file systems without
// 128-bit IDs, and Wine, answer the older 64-bit query. Errors are of "open"
// on `path`.
Result<FileIdentity> IdentityOfHandle(HANDLE handle, const std::string& path);

// The identity of the folder `folder` names (links on the way followed), or
// nothing when it cannot be opened.
std::optional<FileIdentity> IdentityOfFolder(const std::wstring& folder);

// A known folder's path, or a system folder's (GetWindowsDirectoryW and the
// like); empty where the system has none.
std::wstring KnownFolder(REFKNOWNFOLDERID id);
std::wstring SystemFolder(UINT (*query)(LPWSTR, UINT));

// Whether `handle`, a directory, is the root of a volume or share.
bool IsVolumeRoot(HANDLE handle);

// The folders of the system and of the user that no cleaning may empty, and
// every folder above each of them, by identity: the Windows and system
// folders, both Program Files, ProgramData, the folder of profiles and the
// public one, and the user's profile, Desktop, Documents, Downloads,
// Pictures, Music, Videos and application data folders.
std::vector<FileIdentity> ReservedFolderIdentities();

}  // namespace platform::windows
