/*
 * Walks a verbatim path one folder at a time and refuses it at the first link that MayPassLink
 * does not accept. HoldTrustedWay opens each longer prefix of the path without following it, asks
 * IsLink what it is and, for a link, hands the handle to the reader, by default ReadLinkSecurity,
 * whose copied buffers feed the decision. The order matters: a step is created or opened only
 * after the steps before it have been checked and their handles put in `held`.
 */
#include "platform/windows/TrustedWay.h"

#include <aclapi.h>

#include <string_view>
#include <utility>

#include "platform/WindowsFileRules.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/LinkTrust.h"
#include "platform/windows/SystemError.h"

namespace platform::windows {
namespace {

// The system's SIDs point into a descriptor that is freed soon after, so the bytes are copied out.
// A null or invalid SID gives an empty vector, which SidOf turns back into a null pointer.
std::vector<BYTE> CopyOf(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return {};
  const auto* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + ::GetLengthSid(sid));
}

// The pointer borrows the vector's buffer, so the vector must outlive its use and stay unchanged.
PSID SidOf(std::vector<BYTE>& sid) { return sid.empty() ? nullptr : sid.data(); }

// How many characters of the verbatim path `path` its root takes:
// "\\?\C:\", "\\?\UNC\server\share\" or "\\?\Volume{...}\".
std::size_t RootLength(const std::wstring& path) {
  constexpr std::wstring_view kShare = L"\\\\?\\UNC\\";
  std::size_t end = 4;  // after "\\?\"
  // For "\\?\UNC\srv\share\x" the backslash after the server is at 11 and the one after the share
  // at 17, so the root takes 18 characters; "\\?\C:\x" gives 7.
  if (std::wstring_view(path).starts_with(kShare)) {
    const std::size_t server = path.find(L'\\', kShare.size());
    end = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
  } else if (path.size() > 5 && path[5] == L':') {
    end = 6;
  } else {
    end = path.find(L'\\', end);
  }
  // A root without a closing backslash takes the whole path, which leaves no step to check.
  return end == std::wstring::npos ? path.size() : end + 1;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Whether the step `step`, opened as itself as `handle`, is a link.
Result<bool> IsLink(HANDLE handle, const std::wstring& step, const std::string& path) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    return SystemError("open", path, ::GetLastError());
  }
  // The tag has a meaning only when the reparse attribute is set, so it counts as 0 otherwise.
  const DWORD reparseTag = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag.ReparseTag : 0;
  if (WindowsEntryType(tag.FileAttributes, reparseTag) == EntryType::Link) return true;
  auto listed = SearchEntry("open", path, step);
  if (!listed) return listed.error();
  return listed.value().type == EntryType::Link;
}

}  // namespace

// The two reads fail differently: without the link's owner there is no answer but an error, while
// a folder that cannot be read only leaves `folderAccessKnown` false.
Result<LinkSecurity> ReadLinkSecurity(HANDLE link, const std::wstring& folder, const std::string& path) {
  LinkSecurity security;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (DWORD error = ::GetSecurityInfo(link, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                      nullptr, &descriptor)) {
    return SystemError("open", path, error);
  }
  security.linkOwner = CopyOf(owner);
  ::LocalFree(descriptor);
  // Unreadable, the folder counts as one that others may add to.
  ScopedHandle holder(::CreateFileW(folder.c_str(), READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  PACL access = nullptr;
  // Cleared because the first descriptor has been freed; `owner` and `access` will point into the
  // new one and must be copied before it goes too.
  descriptor = nullptr;
  if (holder.valid() &&
      ::GetSecurityInfo(holder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &access, nullptr, &descriptor) == ERROR_SUCCESS) {
    security.folderOwner = CopyOf(owner);
    // A null DACL leaves `folderAccess` empty. A DACL without entries still has its header, so its
    // copy is not empty and the two stay distinct.
    if (access != nullptr) {
      const auto* bytes = reinterpret_cast<const BYTE*>(access);
      security.folderAccess.assign(bytes, bytes + access->AclSize);
    }
    security.folderAccessKnown = true;
    ::LocalFree(descriptor);
  }
  return security;
}

MaybeError HoldTrustedWay(const std::wstring& systemPath, const std::string& path, bool lastAsItself,
                          MissingDirectories missing, std::vector<ScopedHandle>& held, const LinkSecurityReader& read) {
  const std::size_t root = RootLength(systemPath);
  // For "\\?\C:\a\b" the root is 7 and the size 10. With `lastAsItself` the way ends at 8, so only
  // "\\?\C:\a" is checked; otherwise "\\?\C:\a\b" is checked as well.
  const std::size_t wayEnd = lastAsItself ? systemPath.rfind(L'\\') : systemPath.size();
  for (std::size_t start = root; start < wayEnd && wayEnd != std::wstring::npos;) {
    const std::size_t separator = systemPath.find(L'\\', start);
    const std::size_t end = separator == std::wstring::npos ? systemPath.size() : separator;
    const std::wstring step = systemPath.substr(0, end);
    const DWORD asItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    // GetLastError must be read directly after the failed query. Only a missing step is created;
    // one that fails for another reason goes on to the open below, which reports it.
    if (missing == MissingDirectories::Create && ::GetFileAttributesW(step.c_str()) == INVALID_FILE_ATTRIBUTES &&
        IsMissing(::GetLastError()) && !MakeMissingFolder(step)) {
      return SystemError("open", path, ::GetLastError());
    }
    ScopedHandle handle(::CreateFileW(step.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, asItself, nullptr));
    // A folder that may be passed but not listed is still checked, if not held.
    if (!handle.valid() && ::GetLastError() == ERROR_ACCESS_DENIED) {
      handle =
          ScopedHandle(::CreateFileW(step.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, asItself, nullptr));
    }
    if (!handle.valid()) return SystemError("open", path, ::GetLastError());
    auto link = IsLink(handle.get(), step, path);
    if (!link) return link.error();
    if (link.value()) {
      // The folder is the path up to the separator before this step. Directly below the root the
      // trailing backslash stays: "\\?\C:\" names the root directory, "\\?\C:" does not.
      auto security = read(handle.get(), systemPath.substr(0, start == root ? start : start - 1), path);
      if (!security) return security.error();
      LinkSecurity& found = security.value();
      FolderSecurity folder;
      // `folder` only points into the buffers of `security`, which therefore has to live until
      // MayPassLink has returned.
      folder.owner = SidOf(found.folderOwner);
      folder.access = found.folderAccess.empty() ? nullptr : reinterpret_cast<PACL>(found.folderAccess.data());
      folder.accessKnown = found.folderAccessKnown;
      std::vector<BYTE> caller = ProcessUser();
      // A link whose owner is unknown is refused without asking the rule.
      if (found.linkOwner.empty() || !MayPassLink(SidOf(found.linkOwner), folder, SidOf(caller))) {
        return Error("open " + path + ": passes through a link that another user made in a shared folder");
      }
    }
    held.push_back(std::move(handle));
    // After the last step this lies past the end of the path, which ends the loop.
    start = end + 1;
  }
  return std::nullopt;
}

bool MakeMissingFolder(const std::wstring& systemPath) {
  // Something that appeared since the caller looked counts as success; HoldTrustedWay then opens
  // and checks whatever is there.
  return ::CreateDirectoryW(systemPath.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace platform::windows
