#pragma once

// Whether a cleaning location may pass a link (junction, symbolic link,
// mount point) on its way. Anybody may make a link wherever they may make a
// folder, as at the root of a drive; such a link is passed only when it
// belongs to this process's user, the administrators or the system, or to
// the owner of the folder that holds it. In a folder that nobody else may
// add to, a link is passed whoever owns it (the rule the POSIX kernel keeps
// for sticky shared directories, with "others may add" for "sticky and
// world-writable").

#include <windows.h>

#include <vector>

namespace platform::windows {

// Whether `owner` is `caller`, the administrators or the system: whoever can
// reach a location's files anyway.
bool IsTrustedOwner(PSID owner, PSID caller);

// The security of the folder holding a link, as far as it could be read.
struct FolderSecurity {
  PSID owner = nullptr;   // null when it could not be read
  PACL access = nullptr;  // the folder's DACL; null and known: open to everyone
  bool accessKnown = false;
};

// Whether anyone but `caller`, the administrators, the system and the
// folder's owner may add a file or folder to the folder (or give themselves
// that right). When the folder's access cannot be read, anyone may.
bool OthersMayAddTo(const FolderSecurity& folder, PSID caller);

// Whether a location may pass a link owned by `linkOwner` inside the folder
// described by `folder`, for a process of the user `caller`.
bool MayPassLink(PSID linkOwner, const FolderSecurity& folder, PSID caller);

// This process's user SID, in a buffer of its own; empty when the token
// cannot be read.
std::vector<BYTE> ProcessUser();

}  // namespace platform::windows
