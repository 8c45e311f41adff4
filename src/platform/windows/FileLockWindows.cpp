/*
 * Holds an exclusive lock on a file for as long as an object lives. LockFileExclusively opens or
 * creates the file, locks it and hands the raw handle to the object, whose destructor closes it;
 * -1, the value of INVALID_HANDLE_VALUE, marks an object that holds nothing.
 */
#include <windows.h>

#include <utility>

#include "platform/FileLock.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"

namespace platform {

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

ExclusiveFileLock& ExclusiveFileLock::operator=(ExclusiveFileLock&& other) noexcept {
  // After the swap `other` holds this object's former lock, which lasts until `other` is
  // destroyed.
  std::swap(handle_, other.handle_);
  return *this;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  // The lock goes with the handle.
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Result<ExclusiveFileLock> LockFileExclusively(const std::string& path) {
  auto systemPath = windows::SystemPath("open", path);
  if (!systemPath) return systemPath.error();
  windows::ScopedHandle file(::CreateFileW(systemPath.value().c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return windows::SystemError("open", path, ::GetLastError());
  // Offset 0 with the greatest length covers the file whatever its size. Without
  // LOCKFILE_FAIL_IMMEDIATELY the call waits for another holder.
  OVERLAPPED whole{};
  if (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return windows::SystemError("lock", path, ::GetLastError());
  }
  return ExclusiveFileLock(reinterpret_cast<std::intptr_t>(file.release()));
}

}  // namespace platform
