/*
 * Lists directories by handle and decodes the packed records the system returns. PlanListing comes
 * first, on the root, and settles listing class, fetch size and volume serial; ListingBuffer makes
 * room for that plan, and ListOpenedDirectory refills the buffer until the system reports the end.
 * The plan's class also tells VisitBuffer which record layout to read, so a buffer must be decoded
 * with the plan it was filled under. Opens, fetches and attribute queries go through
 * NtDirectoryCalls, while the root's identity is asked for directly.
 */
#include "platform/windows/NtDirectory.h"

#include <type_traits>

#include "platform/WindowsFileRules.h"
#include "platform/windows/HandleIdentity.h"
#include "platform/windows/RelativeOpen.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE directory, HANDLE event, PIO_APC_ROUTINE apcRoutine,
                                               PVOID apcContext, PIO_STATUS_BLOCK status, PVOID buffer, ULONG size,
                                               FILE_INFORMATION_CLASS listingClass, BOOLEAN singleEntry,
                                               PUNICODE_STRING mask, BOOLEAN restart);

namespace platform::windows {
namespace {

// As a signed NTSTATUS this is negative like the errors below, so the end of a listing must be
// tested for before `status < 0`.
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
constexpr NTSTATUS kInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS kNotSupported = static_cast<NTSTATUS>(0xC00000BB);
constexpr DEVICE_TYPE kNetworkFileSystemDevice = 0x14;  // FILE_DEVICE_NETWORK_FILE_SYSTEM
constexpr ULONG kRemoteDevice = 0x10;                   // FILE_REMOTE_DEVICE

// How file systems say that they do not know a listing class.
bool RefusesClass(NTSTATUS status) {
  return status == kInvalidInfoClass || status == kInvalidParameter || status == kNotImplemented ||
         status == kNotSupported;
}

DWORD ErrorOf(NTSTATUS status) { return ::RtlNtStatusToDosError(status); }

// The fields after EaSize differ from class to class; the rest is shared.
template <typename Record>
DWORD ListedTag(const Record& record) {
  if constexpr (std::is_same_v<Record, FILE_ID_EXTD_DIR_INFO>) {
    return record.ReparsePointTag;
  } else {
    return record.EaSize;  // a reparse point's tag takes the place of its extended attributes' size
  }
}

template <typename Record>
std::optional<EntryIdentity> ListedIdentity(const Record& record, std::optional<std::uint64_t> volume) {
  // A file ID is unique only within its volume, so without the serial there is no identity to
  // give.
  if (!volume) return std::nullopt;
  if constexpr (std::is_same_v<Record, FILE_ID_EXTD_DIR_INFO>) {
    return IdentityFromId128(*volume, record.FileId);
  } else if constexpr (std::is_same_v<Record, FILE_ID_BOTH_DIR_INFO>) {
    return IdentityFromIndex(*volume, static_cast<std::uint64_t>(record.FileId.QuadPart));
  } else {
    return std::nullopt;
  }
}

template <typename Record>
void VisitRecords(const char* bytes, ULONG written, std::optional<std::uint64_t> volume,
                  const std::function<void(const NtDirectoryEntry&)>& visit) {
  if (written == 0) return;
  for (;;) {
    const auto& record = *reinterpret_cast<const Record*>(bytes);
    // FileNameLength counts bytes and the name has no terminator: 10 bytes make 5 characters. The
    // view points into the fetch buffer, so a visitor that keeps the name must copy it.
    std::wstring_view name(record.FileName, record.FileNameLength / sizeof(wchar_t));
    if (name != L"." && name != L"..") {
      const DWORD attributes = record.FileAttributes;
      // Without the reparse attribute, EaSize really is a size and must not be read as a tag.
      const DWORD tag = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ListedTag(record) : 0;
      visit(NtDirectoryEntry{name, attributes, WindowsEntryType(attributes, tag), record.EndOfFile.QuadPart,
                             record.AllocationSize.QuadPart, record.LastWriteTime.QuadPart,
                             ListedIdentity(record, volume)});
    }
    // The offset counts from the start of this record, and 0 marks the last one in the buffer.
    if (record.NextEntryOffset == 0) return;
    bytes += record.NextEntryOffset;
  }
}

void VisitBuffer(const ListingPlan& plan, const char* bytes, ULONG written,
                 const std::function<void(const NtDirectoryEntry&)>& visit) {
  if (plan.listingClass == kIdExtendedDirectoryClass) {
    return VisitRecords<FILE_ID_EXTD_DIR_INFO>(bytes, written, plan.volume, visit);
  }
  if (plan.listingClass == kIdBothDirectoryClass) {
    return VisitRecords<FILE_ID_BOTH_DIR_INFO>(bytes, written, plan.volume, visit);
  }
  // What remains is kFullDirectoryClass, whose records carry no file ID, so these entries have no
  // identity even when the volume is known.
  VisitRecords<FILE_FULL_DIR_INFO>(bytes, written, plan.volume, visit);
}

}  // namespace

const NtDirectoryCalls& SystemNtDirectoryCalls() {
  // Built once, on the first call, and kept until the program ends, so callers may hold on to the
  // reference.
  static const NtDirectoryCalls calls{
      [](HANDLE parent, std::wstring_view name, HANDLE& opened) {
        return OpenRelative(parent, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE, opened);
      },
      [](HANDLE directory, FILE_ATTRIBUTE_TAG_INFORMATION& tag) {
        IO_STATUS_BLOCK status{};
        return ::NtQueryInformationFile(directory, &status, &tag, sizeof tag, FileAttributeTagInformation);
      },
      [](HANDLE directory, FILE_FS_DEVICE_INFORMATION& device) {
        IO_STATUS_BLOCK status{};
        return ::NtQueryVolumeInformationFile(directory, &status, &device, sizeof device, FileFsDeviceInformation);
      },
      [](HANDLE directory, void* buffer, ULONG size, FILE_INFORMATION_CLASS listingClass, bool singleEntry,
         bool restart, ULONG& written) {
        IO_STATUS_BLOCK status{};
        const NTSTATUS result = ::NtQueryDirectoryFile(directory, nullptr, nullptr, nullptr, &status, buffer, size,
                                                       listingClass, singleEntry, nullptr, restart);
        // After a failure the status block need not hold a byte count, so none is reported.
        written = result < 0 ? 0 : static_cast<ULONG>(status.Information);
        return result;
      },
  };
  return calls;
}

ListingPlan PlanListing(const NtDirectoryCalls& calls, HANDLE root) {
  ListingPlan plan;
  FILE_FS_DEVICE_INFORMATION device{};
  // When the device query fails, the plan keeps the larger local fetch size.
  if (calls.queryDevice(root, device) >= 0 &&
      (device.DeviceType == kNetworkFileSystemDevice || (device.Characteristics & kRemoteDevice))) {
    plan.bufferBytes = kNetworkListingBytes;
  }
  // One entry is enough to learn whether the class is known; the listing
  // itself starts over from the first entry.
  const auto probe = ListingBuffer(ListingPlan{kIdExtendedDirectoryClass, kNetworkListingBytes, std::nullopt});
  for (FILE_INFORMATION_CLASS listingClass : {kIdExtendedDirectoryClass, kIdBothDirectoryClass, kFullDirectoryClass}) {
    plan.listingClass = listingClass;
    ULONG written = 0;
    const NTSTATUS status =
        calls.queryDirectory(root, probe.get(), kNetworkListingBytes, listingClass, true, true, written);
    // Only a refusal moves on to the next class; success or any other error keeps the current one,
    // and a later listing reports such an error itself. If all three are refused, the last stays
    // in the plan.
    if (!RefusesClass(status)) break;
  }
  if (EntryIdentity rootIdentity; QueryIdentity(root, rootIdentity) == 0) plan.volume = rootIdentity.volume;
  return plan;
}

DWORD OpenSubdirectory(const NtDirectoryCalls& calls, HANDLE parent, std::wstring_view name, ScopedHandle& opened) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (const NTSTATUS status = calls.openChild(parent, name, handle); status < 0) return ErrorOf(status);
  ScopedHandle directory(handle);
  FILE_ATTRIBUTE_TAG_INFORMATION tag{};
  if (const NTSTATUS status = calls.queryAttributeTag(directory.get(), tag); status < 0) return ErrorOf(status);
  const DWORD reparseTag = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag.ReparseTag : 0;
  if (WindowsEntryType(tag.FileAttributes, reparseTag) != EntryType::Directory) return ERROR_DIRECTORY;
  // Handed over only after both checks pass, so on an error the caller's `opened` is left as it
  // was.
  opened = std::move(directory);
  return 0;
}

std::unique_ptr<std::uint64_t[]> ListingBuffer(const ListingPlan& plan) {
  // Counted in 8-byte elements: 256 KiB gives 32768 of them, 64 KiB gives 8192.
  return std::make_unique_for_overwrite<std::uint64_t[]>(plan.bufferBytes / sizeof(std::uint64_t));
}

DWORD ListOpenedDirectory(const NtDirectoryCalls& calls, HANDLE directory, const ListingPlan& plan,
                          std::uint64_t* buffer, const std::function<void(const NtDirectoryEntry&)>& visit) {
  // The first fetch restarts the scan, so a handle already read from, as the root is by
  // PlanListing's probe, still lists from its first entry. Later fetches carry on where the last
  // one stopped.
  for (bool first = true;; first = false) {
    ULONG written = 0;
    const NTSTATUS status =
        calls.queryDirectory(directory, buffer, plan.bufferBytes, plan.listingClass, false, first, written);
    // A volume's root has no "." and "..", so an empty one lists nothing at all.
    if (status == kNoMoreFiles || (first && status == kNoSuchFile)) return 0;
    if (status < 0) return ErrorOf(status);
    // The next fetch overwrites these records, so they are all visited before the loop goes round.
    VisitBuffer(plan, reinterpret_cast<const char*>(buffer), written, visit);
  }
}

}  // namespace platform::windows
