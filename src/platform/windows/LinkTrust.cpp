/*
 * Decides whether a link may be followed, from who owns it and who may add to its folder.
 * MayPassLink tries the owners first and walks the folder's access list through OthersMayAddTo
 * only when neither matches. ProcessUser supplies the SID to pass as `caller`.
 */
#include "platform/windows/LinkTrust.h"

#include "platform/windows/ScopedHandle.h"

namespace platform::windows {
namespace {

// Rights that let their holder put an entry into a folder, now or after
// changing its access or owner.
constexpr ACCESS_MASK kAddRights =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;

}  // namespace

bool IsTrustedOwner(PSID owner, PSID caller) {
  return ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(owner, WinLocalSystemSid) ||
         (caller != nullptr && ::EqualSid(owner, caller));
}

bool OthersMayAddTo(const FolderSecurity& folder, PSID caller) {
  // A null DACL grants everyone everything, and an unread one is treated alike. A DACL that is
  // present but has no entries grants nothing, so it runs through the loop to false.
  if (!folder.accessKnown || folder.access == nullptr) return true;
  ACL_SIZE_INFORMATION size{};
  if (!::GetAclInformation(folder.access, &size, sizeof size, AclSizeInformation)) return true;
  for (DWORD index = 0; index < size.AceCount; ++index) {
    void* entry = nullptr;
    if (!::GetAce(folder.access, index, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // Denials only narrow what is granted; entries for children alone do not apply here.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    // One shared bit is enough: an entry that grants only reading is skipped, one that grants
    // WRITE_DAC counts.
    if ((allowed->Mask & kAddRights) == 0) continue;
    PSID holder = const_cast<DWORD*>(&allowed->SidStart);
    // "Owner rights" stands for the folder's owner.
    if (IsTrustedOwner(holder, caller) || ::IsWellKnownSid(holder, WinCreatorOwnerRightsSid) ||
        (folder.owner != nullptr && ::EqualSid(holder, folder.owner))) {
      continue;
    }
    return true;
  }
  return false;
}

bool MayPassLink(PSID linkOwner, const FolderSecurity& folder, PSID caller) {
  return IsTrustedOwner(linkOwner, caller) || (folder.owner != nullptr && ::EqualSid(linkOwner, folder.owner)) ||
         !OthersMayAddTo(folder, caller);
}

std::vector<BYTE> ProcessUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  ScopedHandle tokenHandle(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The first call has no buffer and fails, but it reports the size needed; 0 means not even that
  // was learnt.
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  // This SID points into `buffer`, so it is copied out before that buffer goes away.
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<BYTE> user(::GetLengthSid(sid));
  if (!::CopySid(static_cast<DWORD>(user.size()), user.data(), sid)) return {};
  return user;
}

}  // namespace platform::windows
