#pragma once

// The way to a cleaning location on Windows, checked one folder at a time
// for links that LinkTrust's rule does not let it pass.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/OpenedDirectory.h"
#include "platform/Result.h"
#include "platform/windows/ScopedHandle.h"

namespace platform::windows {

// Who owns a link and the folder holding it, and the folder's access, in
// buffers of their own (an empty owner: unknown).
struct LinkSecurity {
  std::vector<BYTE> linkOwner;
  std::vector<BYTE> folderOwner;
  std::vector<BYTE> folderAccess;  // a DACL; empty with `folderAccessKnown`: none, open to everyone
  bool folderAccessKnown = false;
};

// Reads the security of the link `link` (opened as itself with READ_CONTROL)
// inside the folder `folder`; errors are of "open" on `path`.
using LinkSecurityReader =
    std::function<Result<LinkSecurity>(HANDLE link, const std::wstring& folder, const std::string& path)>;

// The system's answer.
Result<LinkSecurity> ReadLinkSecurity(HANDLE link, const std::wstring& folder, const std::string& path);

// Checks every step of `systemPath` (verbatim) from its root, with
// `lastAsItself` up to the last step's folder only; each is made first
// where it is missing and `missing` says so. A step is a link when its
// handle, opened as itself, or its folder's listing says so (Wine opens a
// host link's target even as itself); a link is passed only when
// MayPassLink allows it by what `read` gives, else the error is "open
// <path>: passes through a link that another user made in a shared
// folder". Each step stays held in `held`, with listing access and without
// delete sharing, so that none can be renamed or replaced until the caller
// has opened the location.
MaybeError HoldTrustedWay(const std::wstring& systemPath, const std::string& path, bool lastAsItself,
                          MissingDirectories missing, std::vector<ScopedHandle>& held,
                          const LinkSecurityReader& read = ReadLinkSecurity);

// Makes the folder `systemPath` unless something is there already; true
// when it is there now. Its parent must be checked and held, so it is made
// nowhere else.
bool MakeMissingFolder(const std::wstring& systemPath);

}  // namespace platform::windows
