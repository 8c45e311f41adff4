#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/NtfsVolume.h"
#include "platform/windows/ScopedHandle.h"

namespace platform {
namespace {

using windows::ScopedHandle;

// Reads through a volume handle, which takes only whole sectors at sector
// offsets into sector-aligned memory: each read goes through one such buffer.
class VolumeSource : public ntfs::ByteSource {
 public:
  VolumeSource(ScopedHandle handle, std::uint32_t sectorSize) : handle_(std::move(handle)), sectorSize_(sectorSize) {
    buffer_ = static_cast<std::byte*>(VirtualAlloc(nullptr, kBufferBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~VolumeSource() override {
    if (buffer_ != nullptr) VirtualFree(buffer_, 0, MEM_RELEASE);
  }
  VolumeSource(const VolumeSource&) = delete;
  VolumeSource& operator=(const VolumeSource&) = delete;

  bool Read(std::uint64_t offset, std::span<std::byte> out) override {
    if (buffer_ == nullptr) return false;
    while (!out.empty()) {
      const std::uint64_t first = offset / sectorSize_ * sectorSize_;
      const std::size_t skip = static_cast<std::size_t>(offset - first);
      const std::size_t wanted = std::min<std::size_t>(out.size(), kBufferBytes - skip);
      const std::size_t bytes = (skip + wanted + sectorSize_ - 1) / sectorSize_ * sectorSize_;
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(first);
      at.OffsetHigh = static_cast<DWORD>(first >> 32);
      DWORD read = 0;
      if (!ReadFile(handle_.get(), buffer_, static_cast<DWORD>(bytes), &read, &at) || read < skip + wanted) {
        return false;
      }
      std::memcpy(out.data(), buffer_ + skip, wanted);
      out = out.subspan(wanted);
      offset += wanted;
    }
    return true;
  }

 private:
  // A few MiB: the file table is read in chunks of this size.
  static constexpr std::size_t kBufferBytes = 4 << 20;
  ScopedHandle handle_;
  std::uint32_t sectorSize_;
  std::byte* buffer_ = nullptr;
};

}  // namespace

NtfsVolumeOpening OpenNtfsVolume(const std::string& root) {
  const bool driveRoot = root.size() == 3 && std::iswalpha(static_cast<wint_t>(root[0])) && root[1] == ':' &&
                         (root[2] == '\\' || root[2] == '/');
  if (!driveRoot) return {};
  const wchar_t letter = static_cast<wchar_t>(root[0]);
  const std::wstring rootPath{letter, L':', L'\\'};
  const UINT type = GetDriveTypeW(rootPath.c_str());
  if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) return {};
  wchar_t fileSystem[MAX_PATH + 1] = {};
  if (!GetVolumeInformationW(rootPath.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH + 1) ||
      std::wcscmp(fileSystem, L"NTFS") != 0) {
    return {};
  }
  NtfsVolumeOpening opening;
  opening.ntfsDriveRoot = true;
  const std::wstring device{L'\\', L'\\', L'.', L'\\', letter, L':'};
  ScopedHandle handle(CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle.valid()) return opening;
  // Answers only for an NTFS volume, and gives the sector size reads must keep to.
  NTFS_VOLUME_DATA_BUFFER data{};
  DWORD returned = 0;
  if (!DeviceIoControl(handle.get(), FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, sizeof data, &returned, nullptr) ||
      data.BytesPerSector == 0 || (data.BytesPerSector & (data.BytesPerSector - 1)) != 0 ||
      data.BytesPerSector > 4096) {
    return opening;
  }
  opening.source = std::make_unique<VolumeSource>(std::move(handle), data.BytesPerSector);
  return opening;
}

}  // namespace platform
