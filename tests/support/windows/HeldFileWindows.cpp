/*
 * Keeps a file open through one read handle whose share mode decides what others may do with it
 * meanwhile.
 */
#include <windows.h>

#include <stdexcept>

#include "HeldFile.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace testsupport {

HeldFile::HeldFile(const std::string& path, Sharing sharing)
    : handle_(::CreateFileW(
          platform::windows::ToWide(path).value_or(L"").c_str(), GENERIC_READ,
          sharing == Sharing::WithDelete ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ,
          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  // A throwing constructor runs no destructor, and here there is no handle to close.
  if (handle_ == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot hold " + path + ": " + platform::windows::SystemMessage(::GetLastError()));
  }
}

HeldFile::~HeldFile() { Release(); }

void HeldFile::Release() {
  if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  // Marks the handle as closed, so a second Release, such as the destructor's, does nothing.
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace testsupport
