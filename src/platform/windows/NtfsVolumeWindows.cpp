#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <vector>

#include "platform/NtfsVolume.h"
#include "platform/windows/ScopedHandle.h"

namespace platform {
namespace {

using windows::ScopedHandle;

// Waits for an overlapped operation that `started` began; true when it
// completed, with `bytes` transferred.
bool Completed(HANDLE handle, OVERLAPPED& operation, BOOL started, DWORD& bytes) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  return GetOverlappedResult(handle, &operation, &bytes, TRUE) != FALSE;
}

// Reads through a volume handle opened for overlapped reads, which takes only
// whole sectors at sector offsets into sector-aligned memory. Each read goes
// through a buffer of its own from a small pool, so that the file table's
// readers, one per analysis thread, each have a read in flight at once.
class VolumeSource : public ntfs::ByteSource {
 public:
  VolumeSource(ScopedHandle handle, std::uint32_t sectorSize, ntfs::ReportedSizes sizes)
      : handle_(std::move(handle)), sectorSize_(sectorSize), sizes_(sizes) {}
  ~VolumeSource() override {
    for (const Buffer& buffer : free_) Release(buffer);
  }
  VolumeSource(const VolumeSource&) = delete;
  VolumeSource& operator=(const VolumeSource&) = delete;

  bool ReadsConcurrently() const override { return true; }
  std::size_t ChunkBytes() const override { return kBufferBytes; }
  std::optional<ntfs::ReportedSizes> SystemSizes() const override { return sizes_; }

  bool Read(std::uint64_t offset, std::span<std::byte> out) override {
    Buffer buffer = Take();
    if (buffer.memory == nullptr || buffer.done == nullptr) {
      Release(buffer);
      return false;
    }
    bool whole = true;
    while (whole && !out.empty()) {
      const std::uint64_t first = offset / sectorSize_ * sectorSize_;
      const std::size_t skip = static_cast<std::size_t>(offset - first);
      const std::size_t wanted = std::min<std::size_t>(out.size(), kBufferBytes - skip);
      const std::size_t bytes = (skip + wanted + sectorSize_ - 1) / sectorSize_ * sectorSize_;
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(first);
      at.OffsetHigh = static_cast<DWORD>(first >> 32);
      at.hEvent = buffer.done;
      DWORD read = 0;
      const BOOL started = ReadFile(handle_.get(), buffer.memory, static_cast<DWORD>(bytes), nullptr, &at);
      whole = Completed(handle_.get(), at, started, read) && read >= skip + wanted;
      if (!whole) break;
      std::memcpy(out.data(), buffer.memory + skip, wanted);
      out = out.subspan(wanted);
      offset += wanted;
    }
    Give(buffer);
    return whole;
  }

 private:
  // A few MiB: the file table is read in chunks of this size.
  static constexpr std::size_t kBufferBytes = 4 << 20;

  struct Buffer {
    std::byte* memory = nullptr;  // page-aligned, so sector-aligned
    HANDLE done = nullptr;        // the event of the read in flight through it
  };

  Buffer Take() {
    {
      const std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        const Buffer buffer = free_.back();
        free_.pop_back();
        return buffer;
      }
    }
    return Buffer{
        static_cast<std::byte*>(VirtualAlloc(nullptr, kBufferBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)),
        CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  }
  static void Release(const Buffer& buffer) {
    if (buffer.memory != nullptr) VirtualFree(buffer.memory, 0, MEM_RELEASE);
    if (buffer.done != nullptr) CloseHandle(buffer.done);
  }
  void Give(const Buffer& buffer) {
    const std::lock_guard lock(mutex_);
    free_.push_back(buffer);
  }

  ScopedHandle handle_;
  std::uint32_t sectorSize_;
  ntfs::ReportedSizes sizes_;
  std::mutex mutex_;
  std::vector<Buffer> free_;  // as many as reads were ever in flight at once
};

// FSCTL_GET_NTFS_VOLUME_DATA through a handle opened for overlapped use.
bool QueryVolumeData(HANDLE handle, NTFS_VOLUME_DATA_BUFFER& data) {
  ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done.valid()) return false;
  OVERLAPPED operation{};
  operation.hEvent = done.get();
  DWORD returned = 0;
  const BOOL started =
      DeviceIoControl(handle, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, sizeof data, &returned, &operation);
  return Completed(handle, operation, started, returned) && returned >= sizeof data;
}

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
  const std::wstring device{L'\\', L'\\', L'.', L'\\', letter, L':'};
  ScopedHandle handle(CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  NtfsVolumeOpening opening;
  opening.ntfsDriveRoot = true;
  if (!handle.valid()) return opening;
  // Answers only for an NTFS volume, and gives the sector size reads must
  // keep to and the sizes the file table's reader checks the boot sector by.
  // A volume that opens but does not answer (Wine's) is no NTFS volume to
  // read, with or without administrator rights.
  NTFS_VOLUME_DATA_BUFFER data{};
  if (!QueryVolumeData(handle.get(), data) || data.BytesPerSector == 0 ||
      (data.BytesPerSector & (data.BytesPerSector - 1)) != 0 || data.BytesPerSector > 4096) {
    return {};
  }
  opening.source =
      std::make_unique<VolumeSource>(std::move(handle), data.BytesPerSector,
                                     ntfs::ReportedSizes{data.BytesPerCluster, data.BytesPerFileRecordSegment});
  return opening;
}

}  // namespace platform
