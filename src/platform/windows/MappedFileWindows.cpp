#include <windows.h>

#include "platform/MappedFile.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace platform {

using windows::ScopedHandle;

Result<MappedFile> MappedFile::Open(const std::string& path) {
  const auto wide = windows::ToWide(path);
  if (!wide) return Error("cannot open " + path + ": not a valid name");
  ScopedHandle file(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return windows::SystemError("cannot open", path, GetLastError());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return windows::SystemError("cannot map", path, GetLastError());
  if (size.QuadPart <= 0) return windows::SystemError("cannot map", path, ERROR_FILE_INVALID);
  if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) {
    return windows::SystemError("cannot map", path, ERROR_NOT_ENOUGH_MEMORY);
  }
  const ScopedHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.valid()) return windows::SystemError("cannot map", path, GetLastError());
  // The view keeps the file and its mapping: both handles may close.
  const void* data = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
  if (data == nullptr) return windows::SystemError("cannot map", path, GetLastError());
  return MappedFile(static_cast<const std::byte*>(data), static_cast<std::size_t>(size.QuadPart));
}

void MappedFile::Unmap() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  data_ = nullptr;
}

void MappedFile::Release(std::span<const std::byte> bytes) const {
  // Unlocking pages that were never locked takes them out of the working set
  // (the call then reports ERROR_NOT_LOCKED, as documented); the file's cache keeps them.
  VirtualUnlock(const_cast<std::byte*>(bytes.data()), bytes.size());
}

}  // namespace platform
