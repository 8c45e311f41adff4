#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/OpenedDirectory.h"
#include "platform/WindowsDisposition.h"
#include "platform/WindowsFileRules.h"
#include "platform/WindowsPath.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/Unicode.h"

// The directory stays open without delete sharing for as long as this object
// lives, so it can be neither renamed nor replaced. A listed entry is removed
// through a handle opened relative to the directory's own handle, as itself
// (a link or junction is never followed), and checked through that handle.

namespace platform {

using windows::ScopedHandle;
using windows::SystemError;

namespace {

// Windows 10 1809 and later; the headers declare it only for newer targets.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
// FILE_DISPOSITION_FLAG_DELETE, _POSIX_SEMANTICS, _IGNORE_READONLY_ATTRIBUTE
constexpr DWORD kDeletePosixIgnoringReadOnly = 0x1 | 0x2 | 0x10;

DWORD LastErrorUnless(BOOL done) { return done ? 0 : ::GetLastError(); }

std::uint64_t Combine(const unsigned char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The volume and 128-bit file ID of an opened file; file systems without
// 128-bit IDs, and Wine, answer the older 64-bit query.
Result<FileIdentity> IdentityOfHandle(HANDLE handle, const std::string& path) {
  FILE_ID_INFO id;
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    return FileIdentity{id.VolumeSerialNumber, Combine(id.FileId.Identifier), Combine(id.FileId.Identifier + 8)};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return SystemError("open", path, ::GetLastError());
  return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
}

// Lists `directory` with 128-bit file IDs, or with 64-bit ones where the
// system has no such listing.
MaybeError ListWithIdentities(HANDLE directory, const std::string& path, std::uint64_t volume,
                              std::vector<DirectoryEntry>& entries) {
  std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
  const DWORD bufferSize = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
  bool extended = true;
  FILE_INFO_BY_HANDLE_CLASS query = FileIdExtdDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(directory, query, buffer.data(), bufferSize)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NO_MORE_FILES) return std::nullopt;
      if (extended && entries.empty() && (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED)) {
        extended = false;
        query = FileIdBothDirectoryRestartInfo;
        continue;
      }
      return SystemError("readdir", path, error);
    }
    query = extended ? FileIdExtdDirectoryInfo : FileIdBothDirectoryInfo;
    const auto* bytes = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      DirectoryEntry entry;
      DWORD next;
      std::wstring_view name;
      DWORD attributes;
      DWORD tag;
      if (extended) {
        const auto* item = reinterpret_cast<const FILE_ID_EXTD_DIR_INFO*>(bytes);
        next = item->NextEntryOffset;
        name = std::wstring_view(item->FileName, item->FileNameLength / sizeof(wchar_t));
        attributes = item->FileAttributes;
        tag = item->ReparsePointTag;
        entry.size = item->EndOfFile.QuadPart;
        entry.modified = item->LastWriteTime.QuadPart;
        entry.identity = FileIdentity{volume, Combine(item->FileId.Identifier), Combine(item->FileId.Identifier + 8)};
      } else {
        const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
        next = item->NextEntryOffset;
        name = std::wstring_view(item->FileName, item->FileNameLength / sizeof(wchar_t));
        attributes = item->FileAttributes;
        tag = item->EaSize;  // a reparse point's tag takes the place of its extended attributes' size
        entry.size = item->EndOfFile.QuadPart;
        entry.modified = item->LastWriteTime.QuadPart;
        entry.identity = FileIdentity{volume, static_cast<std::uint64_t>(item->FileId.QuadPart), 0};
      }
      if (name != L"." && name != L"..") {
        entry.name = windows::ToUtf8(name);
        entry.type = WindowsEntryType(attributes, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag : 0);
        entry.attributes = attributes;
        if (entry.type == EntryType::Directory) {
          entry.size = 0;
          entry.modified = 0;
          entry.identity.reset();
        }
        // File systems without file IDs (FAT) report 0; such an entry is never removed as listed.
        if (entry.identity && entry.identity->file == 0 && entry.identity->fileHigh == 0) entry.identity.reset();
        entries.push_back(std::move(entry));
      }
      if (next == 0) break;
      bytes += next;
    }
  }
}

// The identity of the folder `folder` names, or nothing.
std::optional<FileIdentity> IdentityOfFolder(const std::wstring& folder) {
  if (folder.empty()) return std::nullopt;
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
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

std::wstring SystemFolder(UINT (*query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = query(buffer, MAX_PATH + 1);
  return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(buffer, length);
}

// Whether `handle`, a directory, is the root of a volume or share.
bool IsVolumeRoot(HANDLE handle) {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length == 0 || length >= path.size()) return false;
  path.resize(length);
  auto text = windows::ToUtf8(path);
  return IsWindowsVolumeRoot(CleanWindowsPath(text));
}

// Whether `owner` is this process's user, the administrators or the system.
bool IsOwnOrSystemOwner(PSID owner) {
  if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(owner, WinLocalSystemSid)) return true;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  ScopedHandle tokenHandle(token);
  std::vector<std::uint64_t> buffer(64);
  DWORD size = 0;
  if (!::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * 8), &size)) {
    return false;
  }
  return ::EqualSid(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, owner);
}

// The state of an opened entry as a listing reports it.
struct OpenedState {
  FileIdentity identity;
  EntryType type;
  std::int64_t size;
  std::int64_t modified;
  DWORD attributes;
};

Result<OpenedState> StateOfHandle(HANDLE entry, const std::string& path) {
  auto identity = IdentityOfHandle(entry, path);
  if (!identity) return identity.error();
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!::GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(entry, FileStandardInfo, &standard, sizeof standard) ||
      !::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) {
    return SystemError("remove", path, ::GetLastError());
  }
  const DWORD reparseTag = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag.ReparseTag : 0;
  return OpenedState{identity.value(), WindowsEntryType(tag.FileAttributes, reparseTag), standard.EndOfFile.QuadPart,
                     basic.LastWriteTime.QuadPart, basic.FileAttributes};
}

bool StillListed(const DirectoryEntry& listed, const OpenedState& now) {
  return (now.type == EntryType::File || now.type == EntryType::Link) && now.type == listed.type && listed.identity &&
         *listed.identity == now.identity && listed.size == now.size && listed.modified == now.modified &&
         listed.attributes == now.attributes;
}

DWORD SetAttributes(HANDLE entry, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times: left as they are
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return LastErrorUnless(::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic));
}

// Marks the opened entry for deletion; it goes when the handle closes. Where
// only the classic mark works, a read-only attribute is cleared for it and
// put back should the entry stay.
DWORD MarkForDeletion(HANDLE entry, DWORD attributes) {
  const WindowsDispositionCalls calls{
      [entry] {
        DWORD flags = kDeletePosixIgnoringReadOnly;
        return LastErrorUnless(::SetFileInformationByHandle(entry, kFileDispositionInfoEx, &flags, sizeof flags));
      },
      [entry, attributes] {
        const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (readOnly) {
          if (DWORD error = SetAttributes(entry, attributes & ~FILE_ATTRIBUTE_READONLY)) return error;
        }
        FILE_DISPOSITION_INFO disposition{TRUE};
        const DWORD error =
            LastErrorUnless(::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition));
        if (readOnly && error != 0) SetAttributes(entry, attributes);
        return error;
      },
      [] {},
  };
  return MarkWindowsEntryForDeletion(calls, false);
}

}  // namespace

struct OpenedDirectory::Handle {
  ScopedHandle directory;
  std::string path;
  FileIdentity identity;
};

OpenedDirectory::OpenedDirectory(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OpenedDirectory::OpenedDirectory(OpenedDirectory&&) noexcept = default;
OpenedDirectory& OpenedDirectory::operator=(OpenedDirectory&&) noexcept = default;
OpenedDirectory::~OpenedDirectory() = default;

Result<OpenedDirectory> OpenedDirectory::Open(const std::string& path) {
  auto systemPath = windows::SystemPath("open", path);
  if (!systemPath) return systemPath.error();
  // No FILE_SHARE_DELETE: see above. Links on the way are followed.
  ScopedHandle directory(
      ::CreateFileW(systemPath.value().c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!directory.valid()) return SystemError("open", path, ::GetLastError());
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandleEx(directory.get(), FileBasicInfo, &basic, sizeof basic)) {
    return SystemError("open", path, ::GetLastError());
  }
  if (!(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return SystemError("open", path, ERROR_DIRECTORY);
  auto identity = IdentityOfHandle(directory.get(), path);
  if (!identity) return identity.error();
  return OpenedDirectory(
      std::unique_ptr<Handle>(new Handle{ScopedHandle(directory.release()), path, identity.value()}));
}

Result<OpenedDirectory> OpenedDirectory::OpenLocation(const std::string& path, LocationLinks links) {
  if (links == LocationLinks::Trusted) return Open(path);
  auto systemPath = windows::SystemPath("open", path);
  if (!systemPath) return systemPath.error();
  // As itself: a junction or link in its place is refused, not followed.
  ScopedHandle directory(::CreateFileW(systemPath.value().c_str(),
                                       FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!directory.valid()) return SystemError("open", path, ::GetLastError());
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandleEx(directory.get(), FileBasicInfo, &basic, sizeof basic)) {
    return SystemError("open", path, ::GetLastError());
  }
  if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Error("open " + path + ": a link, not followed here");
  if (!(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return SystemError("open", path, ERROR_DIRECTORY);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = ::GetSecurityInfo(directory.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                        nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return SystemError("open", path, error);
  const bool trusted = IsOwnOrSystemOwner(owner);
  ::LocalFree(descriptor);
  if (!trusted) return Error("open " + path + ": belongs to another user");
  auto identity = IdentityOfHandle(directory.get(), path);
  if (!identity) return identity.error();
  return OpenedDirectory(
      std::unique_ptr<Handle>(new Handle{ScopedHandle(directory.release()), path, identity.value()}));
}

const FileIdentity& OpenedDirectory::Identity() const { return handle_->identity; }

bool OpenedDirectory::IsProtectedFolder() const {
  if (IsVolumeRoot(handle_->directory.get())) return true;
  const std::wstring folders[] = {SystemFolder(::GetWindowsDirectoryW), SystemFolder(::GetSystemDirectoryW),
                                  KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86)};
  return std::any_of(std::begin(folders), std::end(folders),
                     [this](const std::wstring& folder) { return IdentityOfFolder(folder) == handle_->identity; });
}

Result<std::vector<DirectoryEntry>> OpenedDirectory::List() const {
  std::vector<DirectoryEntry> entries;
  if (auto error = ListWithIdentities(handle_->directory.get(), handle_->path, handle_->identity.volume, entries)) {
    return *std::move(error);
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

MaybeError OpenedDirectory::Remove(const std::string& name) const {
  return RemoveEntry(JoinWindowsPath(handle_->path, name));
}

Result<std::int64_t> OpenedDirectory::RemoveListed(const DirectoryEntry& listed) const {
  const std::string path = JoinWindowsPath(handle_->path, listed.name);
  auto wideName = windows::ToWide(listed.name);
  if (!wideName) return Error("remove " + path + ": the name is not valid text");
  std::wstring& name = *wideName;
  UNICODE_STRING objectName;
  objectName.Buffer = name.data();
  objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, handle_->directory.get(), nullptr);
  IO_STATUS_BLOCK status;
  HANDLE opened = nullptr;
  // The entry itself, relative to the held directory: a link or junction
  // opens as the reparse point it is.
  const NTSTATUS result =
      ::NtCreateFile(&opened, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, &attributes, &status,
                     nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                     FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(result)) return SystemError("remove", path, ::RtlNtStatusToDosError(result));
  ScopedHandle entry(opened);
  auto now = StateOfHandle(entry.get(), path);
  if (!now) return now.error();
  if (!StillListed(listed, now.value())) {
    return Error("remove " + path + ": changed since it was listed", ErrorKind::Changed);
  }
  if (DWORD error = MarkForDeletion(entry.get(), now.value().attributes)) return SystemError("remove", path, error);
  return now.value().size;
}

}  // namespace platform
