#include <windows.h>

#include <optional>
#include <string>

#include "platform/Path.h"
#include "platform/SafeFileWrite.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/TreeRemoval.h"
#include "platform/windows/Unicode.h"
#include "platform/windows/WriteAll.h"

namespace platform {
namespace {

using windows::ScopedHandle;
using windows::SystemError;

bool IsOneElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

// The entry itself, never what a link or junction there points to.
ScopedHandle OpenAsItself(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
  HANDLE handle =
      ::CreateFileW(path.c_str(), access, sharing, nullptr, disposition, flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return ScopedHandle(handle);
}

// The path the system resolves an open handle to; empty when it cannot say.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);  // too small: `length` counts the terminating NUL
  }
}

// Whether two paths name the same place, the way the file system compares
// names: without regard to case.
bool SamePath(const std::wstring& one, const std::wstring& other) {
  return ::CompareStringOrdinal(one.c_str(), static_cast<int>(one.size()), other.c_str(),
                                static_cast<int>(other.size()), TRUE) == CSTR_EQUAL;
}

MaybeError WriteOpened(HANDLE file, std::string_view contents, const std::string& path) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
    return SystemError("truncate", path, ::GetLastError());
  }
  return windows::WriteAll(file, contents, path);
}

}  // namespace

MaybeError WriteNewOrOwnFile(const std::string& directory, const std::string& name, std::string_view contents) {
  const std::string path = JoinPath(directory, name);
  if (!IsOneElement(name)) return SystemError("write", path, ERROR_INVALID_NAME);
  auto directoryPath = windows::SystemPath("open", directory);
  if (!directoryPath) return directoryPath.error();
  const std::optional<std::wstring> wideName = windows::ToWide(name);
  if (!wideName) return SystemError("write", path, ERROR_INVALID_NAME);

  // Held open without delete sharing, the directory cannot be renamed or
  // replaced while the file is made (with listing access: a handle with
  // attribute access alone takes no part in sharing).
  ScopedHandle folder = OpenAsItself(directoryPath.value(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!folder.valid()) return SystemError("open", directory, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION folderInfo;
  if (!::GetFileInformationByHandle(folder.get(), &folderInfo)) return SystemError("stat", directory, ::GetLastError());
  // A link opened as itself shows as one; where the system opens its target
  // instead (Wine), the place it resolves to gives it away.
  const std::wstring folderFinal = FinalPath(folder.get());
  if (windows::OpenedEntryType(folder.get(), folderInfo.dwFileAttributes) != EntryType::Directory ||
      !SamePath(folderFinal, directoryPath.value())) {
    return Error("open " + directory + ": not a directory of its own (a link or junction)");
  }

  // Relative to the folder held open, as itself; opened or created, not
  // replaced: what is found there is looked at before anything changes.
  DWORD openError = 0;
  ScopedHandle file(windows::OpenBelow(folder.get(), *wideName, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                       FILE_NON_DIRECTORY_FILE, openError, FILE_OPEN_IF));
  if (!file.valid()) return SystemError("open", path, openError);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return SystemError("stat", path, ::GetLastError());
  const bool plainFile =
      windows::OpenedEntryType(file.get(), info.dwFileAttributes) == EntryType::File && info.nNumberOfLinks == 1;
  if (!plainFile) {
    return Error("write " + path + ": not a regular file under this one name");
  }
  MaybeError error = WriteOpened(file.get(), contents, path);
  if (!::CloseHandle(file.release()) && !error) error = SystemError("close", path, ::GetLastError());
  return error;
}

}  // namespace platform
