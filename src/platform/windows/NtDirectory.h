#pragma once

// Reading a tree's directories through handles: each subdirectory is opened
// relative to its parent's handle and checked through its own, and each is
// listed with large NtQueryDirectoryFile fetches that give every entry's
// attributes, reparse tag, sizes and last write time, so that no entry needs
// a query of its own.

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/EntryIdentity.h"
#include "platform/FileSystem.h"
#include "platform/windows/ScopedHandle.h"

namespace platform::windows {

// The system calls below, one member each, so that tests can make the system
// answer as Windows does where Wine does not (Wine opens a host symbolic link
// as its target and lacks the newest listing class).
struct NtDirectoryCalls {
  // Opens the entry `name` of `parent` as itself, for listing (OpenRelative).
  std::function<NTSTATUS(HANDLE parent, std::wstring_view name, HANDLE& opened)> openChild;
  std::function<NTSTATUS(HANDLE directory, FILE_ATTRIBUTE_TAG_INFORMATION& tag)> queryAttributeTag;
  std::function<NTSTATUS(HANDLE directory, FILE_FS_DEVICE_INFORMATION& device)> queryDevice;
  // One NtQueryDirectoryFile into `buffer` of `size` bytes; `written` bytes came back.
  std::function<NTSTATUS(HANDLE directory, void* buffer, ULONG size, FILE_INFORMATION_CLASS listingClass,
                         bool singleEntry, bool restart, ULONG& written)>
      queryDirectory;
};

// The calls as the system makes them.
const NtDirectoryCalls& SystemNtDirectoryCalls();

// The information classes a listing asks for, the richest first. File systems
// that refuse one (older versions, FAT, network redirectors, Wine) get the next.
inline constexpr auto kIdExtendedDirectoryClass = static_cast<FILE_INFORMATION_CLASS>(60);
inline constexpr auto kIdBothDirectoryClass = static_cast<FILE_INFORMATION_CLASS>(37);
inline constexpr auto kFullDirectoryClass = static_cast<FILE_INFORMATION_CLASS>(2);

// Network redirectors of older systems fail with fetches larger than this.
inline constexpr ULONG kNetworkListingBytes = 64 * 1024;
inline constexpr ULONG kLocalListingBytes = 256 * 1024;

// How a walk lists the directories of one volume: chosen once at its root and
// handed down, as the walk never leaves that volume (a mounted folder is a
// reparse point it does not enter).
struct ListingPlan {
  FILE_INFORMATION_CLASS listingClass = kIdExtendedDirectoryClass;
  ULONG bufferBytes = kLocalListingBytes;
  // The volume's serial number as the root's identity gives it; none where
  // that could not be read, and then no entry has an identity.
  std::optional<std::uint64_t> volume;
};

// The plan for the volume of the opened directory `root`: the first class its
// file system accepts, the fetch size its kind of device takes, and the
// volume's serial number.
ListingPlan PlanListing(const NtDirectoryCalls& calls, HANDLE root);

// Opens the subdirectory `name` of `parent` for listing, relative to
// `parent`'s handle. Anything but a real directory, checked through the new
// handle, is refused with ERROR_DIRECTORY: a file, and a link, junction or
// mounted folder (a reparse point that stands for another name), so that a
// directory swapped for one after it was listed is never entered. Returns 0
// or the Windows error code.
DWORD OpenSubdirectory(const NtDirectoryCalls& calls, HANDLE parent, std::wstring_view name, ScopedHandle& opened);

// One entry as a listing reports it.
struct NtDirectoryEntry {
  std::wstring_view name;
  DWORD attributes;
  EntryType type;  // WindowsEntryType of the attributes and the listed reparse tag
  std::int64_t size;
  std::int64_t allocatedBytes;
  std::int64_t lastWriteTime;  // FILETIME steps
  // As a handle on the entry names it (HandleIdentity); none where the
  // listing class carries no file ID or the plan knows no volume.
  std::optional<EntryIdentity> identity;
};

// Room for the fetches of `plan`, 8-byte aligned as the records are; left
// uninitialised, as every fetch overwrites what it uses.
std::unique_ptr<std::uint64_t[]> ListingBuffer(const ListingPlan& plan);

// Lists the opened directory with `plan` into `buffer` (ListingBuffer's),
// calling `visit` for every entry but "." and "..", in the order the file
// system gives them. Returns 0 or the Windows error code; entries visited
// before an error stay visited.
DWORD ListOpenedDirectory(const NtDirectoryCalls& calls, HANDLE directory, const ListingPlan& plan,
                          std::uint64_t* buffer, const std::function<void(const NtDirectoryEntry&)>& visit);

}  // namespace platform::windows
