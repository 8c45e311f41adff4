/*
 * Builds an EntryIdentity from a 128-bit file ID where the file system gives one, else from the
 * 64-bit index. Both handle queries try QueryId128 first, so that they settle on the same form for
 * the same file.
 */
#include "platform/windows/HandleIdentity.h"

#include <cstring>

namespace platform::windows {
namespace {

bool QueryId128(HANDLE entry, EntryIdentity& identity) {
  FILE_ID_INFO wide;
  if (!::GetFileInformationByHandleEx(entry, FileIdInfo, &wide, sizeof wide)) return false;
  identity = IdentityFromId128(wide.VolumeSerialNumber, wide.FileId);
  return true;
}

}  // namespace

EntryIdentity IdentityFromId128(std::uint64_t volume, const FILE_ID_128& id) {
  std::uint64_t halves[2];
  static_assert(sizeof(halves) == sizeof(id.Identifier));
  std::memcpy(halves, id.Identifier, sizeof halves);
  // The ID's second eight bytes are its upper half and go first. When they are zero, the result
  // equals IdentityFromIndex of the lower half.
  return EntryIdentity{volume, halves[1], halves[0]};
}

EntryIdentity IdentityFromIndex(std::uint64_t volume, std::uint64_t index) { return EntryIdentity{volume, 0, index}; }

EntryIdentity IdentityOfOpened(HANDLE entry, const BY_HANDLE_FILE_INFORMATION& information) {
  EntryIdentity identity;
  if (QueryId128(entry, identity)) return identity;
  return IdentityFromIndex(information.dwVolumeSerialNumber,
                           (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow);
}

DWORD QueryIdentity(HANDLE entry, EntryIdentity& identity) {
  if (QueryId128(entry, identity)) return 0;
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(entry, &information)) return ::GetLastError();
  identity = IdentityOfOpened(entry, information);
  return 0;
}

}  // namespace platform::windows
