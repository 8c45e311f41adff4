#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/OpenedDirectory.h"
#include "platform/Path.h"
#include "platform/WindowsReplace.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/WriteAll.h"

namespace platform {
namespace {

using windows::ScopedHandle;
using windows::SystemError;
using windows::SystemPath;

// Attempts at a fresh name before giving up; each has 36^10 to choose from.
constexpr int kNameAttempts = 16;

// Removes the new files of earlier saves of `name` that were killed before
// they could clean up. A save that is still writing keeps its file open
// without delete sharing, so the deletion fails for it.
void removeAbandoned(const std::string& directoryPath, const std::string& name) {
  const std::string prefix = TemporaryNamePrefix(name);
  auto directory = OpenedDirectory::Open(directoryPath);
  if (!directory) return;
  auto listing = directory.value().List();
  if (!listing) return;
  for (const auto& entry : listing.value()) {
    if (entry.type != EntryType::File || entry.name.substr(0, prefix.size()) != prefix) continue;
    (void)directory.value().Remove(entry.name);
  }
}

// Windows 10: a rename whose flags ask for POSIX semantics. The headers
// declare the class, and the flags in place of ReplaceIfExists, only for
// newer targets than ours.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
// FILE_RENAME_FLAG_REPLACE_IF_EXISTS, _POSIX_SEMANTICS
constexpr DWORD kReplacePosix = 0x1 | 0x2;
struct RenameInformation {
  union {
    BOOLEAN replaceIfExists;  // FileRenameInfo
    DWORD flags;              // FileRenameInfoEx
  };
  HANDLE rootDirectory;
  DWORD fileNameLength;
  WCHAR fileName[1];
};

// Renames the file open as `file` (with DELETE access) to the full path
// `target`; 0 or the system's error code.
DWORD RenameOpened(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, DWORD flags, const std::wstring& target) {
  const std::size_t size = offsetof(RenameInformation, fileName) + (target.size() + 1) * sizeof(WCHAR);
  std::vector<std::max_align_t> storage((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  auto* info = new (storage.data()) RenameInformation{};
  if (kind == kFileRenameInfoEx) {
    info->flags = flags;
  } else {
    info->replaceIfExists = flags != 0;
  }
  info->fileNameLength = static_cast<DWORD>(target.size() * sizeof(WCHAR));
  std::memcpy(info->fileName, target.c_str(), (target.size() + 1) * sizeof(WCHAR));
  return ::SetFileInformationByHandle(file, kind, info, static_cast<DWORD>(size)) ? 0 : ::GetLastError();
}

}  // namespace

MaybeError WriteFileAtomically(const std::string& path, const std::function<MaybeError(const FileWriter&)>& produce,
                               const std::function<void()>& pause) {
  const std::string name(LastPathElement(path));
  auto target = SystemPath("open", path);
  if (!target) return target.error();
  if (name.empty()) return SystemError("open", path, ERROR_DIRECTORY);
  const std::string directoryPath = name.size() == path.size() ? "." : path.substr(0, path.size() - name.size());
  removeAbandoned(directoryPath, name);

  std::string temporaryPath;
  std::wstring temporary;
  ScopedHandle file;
  DWORD openError = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts && openError == ERROR_FILE_EXISTS; ++attempt) {
    temporaryPath = JoinPath(directoryPath, NewTemporaryName(name));
    auto systemPath = SystemPath("open", temporaryPath);
    if (!systemPath) return systemPath.error();
    temporary = std::move(systemPath.value());
    // Without delete sharing: another save cannot take it for abandoned.
    // With the right to delete it, so that it is renamed through this handle.
    file = ScopedHandle(::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    openError = file.valid() ? 0 : ::GetLastError();
  }
  if (openError != 0) return SystemError("open", temporaryPath, openError);

  MaybeError error = produce([&](std::string_view data) { return windows::WriteAll(file.get(), data, temporaryPath); });
  if (!error && !::FlushFileBuffers(file.get())) error = SystemError("flush", temporaryPath, ::GetLastError());
  // Renamed while still open, so that a save starting meanwhile cannot take
  // it for abandoned. Its contents are on the disk, so closing it afterwards
  // has nothing left to report.
  if (!error) {
    const std::wstring& to = target.value();
    const WindowsReplaceCalls calls{
        [&] { return RenameOpened(file.get(), kFileRenameInfoEx, kReplacePosix, to); },
        [&] { return RenameOpened(file.get(), FileRenameInfo, TRUE, to); },
        [&] {
          file = ScopedHandle();  // a rename by name needs it closed
          return ::MoveFileExW(temporary.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                     ? DWORD{0}
                     : ::GetLastError();
        },
        pause,
    };
    if (const DWORD code = ReplaceWindowsFile(calls)) error = SystemError("rename", temporaryPath, code);
  }
  file = ScopedHandle();  // closed before it can be deleted
  if (error) (void)::DeleteFileW(temporary.c_str());
  return error;
}

MaybeError ReadRegularFile(const std::string& path, const std::function<void(const FileReader&)>& consume) {
  auto systemPath = SystemPath("open", path);
  if (!systemPath) return systemPath.error();
  // The link itself is opened, so that it can be refused.
  ScopedHandle file(::CreateFileW(systemPath.value().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return SystemError("open", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return SystemError("open", path, ::GetLastError());
  if (windows::OpenedEntryType(file.get(), info.dwFileAttributes) != EntryType::File) {
    return Error("open " + path + ": not a regular file");
  }
  consume([&](std::span<char> buffer) -> Result<std::size_t> {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
    if (!::ReadFile(file.get(), buffer.data(), wanted, &count, nullptr)) {
      return SystemError("read", path, ::GetLastError());
    }
    return static_cast<std::size_t>(count);
  });
  return std::nullopt;
}

Result<std::string> UserTempDirectory(std::string_view name) {
  const std::string path = JoinPath(TempDirectory(), name);
  if (auto error = CreateDirectories(path)) return *std::move(error);
  return path;
}

}  // namespace platform
