/*
 * Recognises folders by volume serial and file ID rather than by path, so that two spellings of
 * one folder compare equal. ReservedFolderIdentities collects paths from SystemFolder and
 * KnownFolder, climbs from each towards its root and hands each step to IdentityOfFolder, which
 * opens the folder and asks IdentityOfHandle. A folder without an identity is left out and the
 * climb goes on.
 */
#include "platform/windows/FolderIdentity.h"

#include <knownfolders.h>

#include <algorithm>
#include <cstring>

#include "platform/WindowsPath.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace platform::windows {

std::uint64_t Combine(const unsigned char* bytes) {
  std::uint64_t value;
  // A copy needs no alignment of `bytes`. Windows is little-endian, so the first byte is the
  // lowest: 01 followed by seven zeros gives 1.
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

Result<FileIdentity> IdentityOfHandle(HANDLE handle, const std::string& path) {
  FILE_ID_INFO id;
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    return FileIdentity{id.VolumeSerialNumber, Combine(id.FileId.Identifier), Combine(id.FileId.Identifier + 8)};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return SystemError("open", path, ::GetLastError());
  // The index takes the place of the ID's first eight bytes and the rest is 0; high 1 and low 2
  // give 0x100000002.
  return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
}

std::optional<FileIdentity> IdentityOfFolder(const std::wstring& folder) {
  if (folder.empty()) return std::nullopt;
  // CreateFileW opens a directory only with backup semantics; without FILE_FLAG_OPEN_REPARSE_POINT
  // it follows links to their target.
  ScopedHandle handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  auto identity = IdentityOfHandle(handle.get(), {});
  if (!identity) return std::nullopt;
  return identity.value();
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  // The path must be freed whether the call succeeded or not, so it is copied first; freeing null
  // does nothing.
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

std::wstring SystemFolder(UINT (*query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = query(buffer, MAX_PATH + 1);
  // On success the length leaves out the terminator; when the buffer is too small it is the size
  // needed, so anything above MAX_PATH means nothing usable was written.
  return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(buffer, length);
}

bool IsVolumeRoot(HANDLE handle) {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length == 0 || length >= path.size()) return false;
  path.resize(length);
  return IsWindowsVolumeRoot(CleanWindowsPath(ToUtf8(path)));
}

std::vector<FileIdentity> ReservedFolderIdentities() {
  std::vector<std::wstring> folders{SystemFolder(::GetWindowsDirectoryW), SystemFolder(::GetSystemDirectoryW)};
  for (REFKNOWNFOLDERID id :
       {FOLDERID_Windows, FOLDERID_System, FOLDERID_SystemX86, FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86,
        FOLDERID_ProgramData, FOLDERID_UserProfiles, FOLDERID_Public, FOLDERID_Profile, FOLDERID_Desktop,
        FOLDERID_Documents, FOLDERID_Downloads, FOLDERID_Pictures, FOLDERID_Music, FOLDERID_Videos,
        FOLDERID_RoamingAppData, FOLDERID_LocalAppData}) {
    folders.push_back(KnownFolder(id));
  }
  std::vector<FileIdentity> identities;
  for (const std::wstring& folder : folders) {
    // The folder, then each one above it up to its root.
    for (std::string path = ToUtf8(folder); !path.empty();) {
      if (auto identity = IdentityOfFolder(ToWide(path).value_or(L""))) identities.push_back(*identity);
      std::string parent = CleanWindowsPath(JoinWindowsPath(path, ".."));
      if (parent == path) break;
      path = std::move(parent);
    }
  }
  std::sort(identities.begin(), identities.end());
  // Folders share parents, such as the drive's root; unique drops only neighbours that are equal,
  // hence the sort before it.
  identities.erase(std::unique(identities.begin(), identities.end()), identities.end());
  return identities;
}

}  // namespace platform::windows
