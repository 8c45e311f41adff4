/*
 * Gives the rest of the program its view of the process environment, the temporary directory and
 * the build's platform names. Text crosses from UTF-8 to UTF-16 and back here, and a name that
 * cannot be converted counts as unset when read and as a failure when set. The check for reserved
 * temporary directories goes from cheap to costly: names are compared first, and the directory is
 * opened and identified only when they do not match.
 */
#include <windows.h>
#include <userenv.h>

#include <algorithm>
#include <vector>

#include "platform/Environment.h"
#include "platform/HomeDirectory.h"
#include "platform/TempDirectoryGuard.h"
#include "platform/windows/FolderIdentity.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/WindowsFolder.h"
#include "platform/windows/TempPath.h"
#include "platform/windows/Unicode.h"

namespace platform {

std::optional<std::string> GetEnvironment(const std::string& name) {
  std::optional<std::wstring> wideName = windows::ToWide(name);
  if (!wideName) return std::nullopt;
  std::wstring value(64, L'\0');
  // Usually one or two rounds. A value of 100 characters does not fit in 64, so the first call
  // returns 101 and the second, given 101, returns 100. A value that grows in between just takes
  // another round.
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    // The last error was cleared just before, so a stale code cannot make an empty value look
    // unset.
    DWORD length = ::GetEnvironmentVariableW(wideName->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero is also the length of a variable that is set but empty.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return windows::ToUtf8(value);
    }
    value.resize(length);  // too small: `length` counts the terminating NUL
  }
}

bool SetEnvironment(const std::string& name, const std::string& value) {
  std::optional<std::wstring> wideName = windows::ToWide(name);
  std::optional<std::wstring> wideValue = windows::ToWide(value);
  // An empty value goes in as an empty string, not as null, which would delete the variable.
  return wideName && wideValue && ::SetEnvironmentVariableW(wideName->c_str(), wideValue->c_str());
}

std::string TempDirectory() {
  // GetTempPath2W exists from Windows 11 and recent Windows 10 builds on.
  FARPROC preferred = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W");
  // `preferred` is null where the export does not exist, and is handed on that way beside the
  // older function.
  return windows::TempDirectoryFrom(
      reinterpret_cast<windows::TempPathFunction>(reinterpret_cast<void (*)()>(preferred)), ::GetTempPathW);
}

bool IsReservedTempDirectory(const std::string& directory) {
  std::vector<std::string> reserved{windows::WindowsFolder(), HomeDirectory()};
  std::wstring profiles(MAX_PATH, L'\0');
  DWORD size = static_cast<DWORD>(profiles.size());
  if (::GetProfilesDirectoryW(profiles.data(), &size)) reserved.push_back(windows::ToUtf8(profiles.c_str()));
  if (IsReservedWindowsTempDirectory(directory, reserved)) return true;
  // Spelt otherwise (a short 8.3 name, another case, a link to it), the
  // folder is still the one it is.
  auto systemPath = windows::SystemPath("open", directory);
  if (!systemPath) return false;
  // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so a link leads to its target; a directory can
  // only be opened with FILE_FLAG_BACKUP_SEMANTICS.
  windows::ScopedHandle opened(::CreateFileW(systemPath.value().c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened.valid()) return false;
  if (windows::IsVolumeRoot(opened.get())) return true;
  auto identity = windows::IdentityOfHandle(opened.get(), directory);
  if (!identity) return false;
  const std::vector<FileIdentity> folders = windows::ReservedFolderIdentities();
  // The binary search relies on ReservedFolderIdentities returning its list sorted.
  return std::binary_search(folders.begin(), folders.end(), identity.value());
}

const char* OperatingSystemName() { return "windows"; }

const char* ArchitectureName() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#else
  return "386";
#endif
}

}  // namespace platform
