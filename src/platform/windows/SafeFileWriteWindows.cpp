#include <windows.h>

#include <string>

#include "platform/Path.h"
#include "platform/SafeFileWrite.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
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

// Whether `file` names an entry directly inside `folder` (both final paths).
bool IsDirectlyIn(const std::wstring& file, std::wstring folder) {
  if (folder.empty()) return false;
  if (folder.back() != L'\\') folder.push_back(L'\\');  // a drive's root ends with one already
  return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
         file.find(L'\\', folder.size()) == std::wstring::npos;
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
  auto filePath = windows::SystemPath("open", path);
  if (!filePath) return filePath.error();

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

  // OPEN_ALWAYS, not CREATE_ALWAYS: what is found there is looked at before
  // anything changes.
  ScopedHandle file = OpenAsItself(filePath.value(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL);
  if (!file.valid()) return SystemError("open", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return SystemError("stat", path, ::GetLastError());
  const bool plainFile =
      windows::OpenedEntryType(file.get(), info.dwFileAttributes) == EntryType::File && info.nNumberOfLinks == 1;
  // And the file must be where it was asked for: directly in that directory.
  if (!plainFile || !IsDirectlyIn(FinalPath(file.get()), folderFinal)) {
    return Error("write " + path + ": not a regular file under this one name");
  }
  MaybeError error = WriteOpened(file.get(), contents, path);
  if (!::CloseHandle(file.release()) && !error) error = SystemError("close", path, ::GetLastError());
  return error;
}

}  // namespace platform
