/*
 * Pins an entry chosen for removal by holding an open handle to its parent directory, then
 * examines, measures or deletes it through that handle and its last name. Reach comes first: it
 * walks down from the root and stores the parent handle, volume and name that the other methods
 * share. Examine yields a state; MeasureDirectory and RemoveIfUnchanged open the entry afresh,
 * compare it with a state passed in, and give up with a changed error when the two differ.
 */
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/RemovalTarget.h"
#include "platform/WindowsPath.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/FileTime.h"
#include "platform/windows/HandleIdentity.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/TreeRemoval.h"
#include "platform/windows/Unicode.h"

// Every step below the root is NtCreateFile relative to the handle of the
// step before, opening the entry itself (FILE_OPEN_REPARSE_POINT), so a
// junction or symbolic link put anywhere on the way is found as what it is
// and never followed; each is checked through the handle that was opened.

namespace platform {

using windows::OpenBelow;
using windows::SystemError;

namespace {

using windows::IsGone;

constexpr DWORD kAllSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Error Changed(const std::string& path) { return Error(path + ": changed since the analysis; analyze again"); }

Error Failure(std::string_view operation, const std::string& path, DWORD error) {
  return SystemError(operation, path, error);  // of kind NotFound where nothing is there
}

// `attributes` and `links` travel with the state because DeleteOpened needs them, to get past a
// read-only attribute and to know whether other hard links share it.
struct Inspected {
  EntryState state;
  DWORD attributes = 0;
  DWORD links = 1;
};

// What the handle `entry` stands for.
DWORD Inspect(HANDLE entry, Inspected& found) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(entry, &information)) return ::GetLastError();
  found.attributes = information.dwFileAttributes;
  found.links = information.nNumberOfLinks;
  found.state.identity = windows::IdentityOfOpened(entry, information);
  found.state.type = windows::OpenedEntryType(entry, information.dwFileAttributes);
  // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 5 give
  // 4294967301.
  found.state.size = found.state.type == EntryType::Directory
                         ? 0
                         : static_cast<std::int64_t>((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                                                     information.nFileSizeLow);
  found.state.modified = windows::UnixSeconds(information.ftLastWriteTime);
  return 0;
}

// The identity counts only when the expected state carries one. For a directory, size and time are
// left out: Inspect sets its size to 0, and adding an entry inside moves its time though it is
// still the same directory. A file must agree in both, so 10 bytes expected against 12 found is a
// mismatch even under one identity.
bool Matches(const EntryState& expected, const EntryState& found) {
  if (expected.type != found.type) return false;
  if (expected.identity && expected.identity != found.identity) return false;
  if (expected.type == EntryType::Directory) return true;
  return expected.size == found.size && expected.modified == found.modified;
}

}  // namespace

// Owns `parent` and closes it on destruction. `name` is the last component in the form the system
// calls take; nothing here is opened by `path`.
struct RemovalTarget::Handle {
  HANDLE parent = INVALID_HANDLE_VALUE;
  std::uint64_t volume = 0;
  std::string path;
  std::wstring name;

  ~Handle() {
    if (parent != INVALID_HANDLE_VALUE) ::CloseHandle(parent);
  }
};

// The move operations and destructor are defaulted in this place because the unique_ptr needs
// Handle complete to destroy it. A moved-from target holds null, so it may only be assigned to or
// destroyed.
RemovalTarget::RemovalTarget(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
RemovalTarget::RemovalTarget(RemovalTarget&&) noexcept = default;
RemovalTarget& RemovalTarget::operator=(RemovalTarget&&) noexcept = default;
RemovalTarget::~RemovalTarget() = default;

const std::string& RemovalTarget::Path() const { return handle_->path; }

Result<RemovalTarget> RemovalTarget::Reach(const std::string& root, const std::string& path) {
  const std::string cleanRoot = CleanWindowsPath(root);
  const std::string cleanPath = CleanWindowsPath(path);
  auto handle = std::make_unique<Handle>();
  handle->path = cleanPath;
  const auto separator = cleanPath.find_last_of("\\:");
  const std::string name = cleanPath.substr(separator == std::string::npos ? 0 : separator + 1);
  if (IsWindowsVolumeRoot(cleanPath) || name.empty() || name == "." || name == "..") {
    return Error("remove " + cleanPath + ": names no entry of a directory, left in place");
  }
  auto wideName = windows::ToWide(name);
  if (!wideName) return Error(cleanPath + " is not a valid path");
  handle->name = *wideName;

  // The root as the user named it (a link there is followed); the target
  // root itself is reached through its parent, opened by its path.
  const std::string start = cleanPath == cleanRoot ? cleanPath.substr(0, separator + 1) : cleanRoot;
  // The comparison drops the joined `x` again, leaving the root with its closing separator. For
  // `C:\data` that is `C:\data\`, so `C:\database\f` is refused.
  const std::string prefix = JoinWindowsPath(cleanRoot, "x");
  if (cleanPath != cleanRoot && cleanPath.compare(0, prefix.size() - 1, prefix, 0, prefix.size() - 1) != 0) {
    return Error(cleanPath + " does not lie in the analysed " + cleanRoot);
  }
  auto system = windows::SystemPath("open", start);
  if (!system) return system.error();
  HANDLE current = ::CreateFileW(system.value().c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES, kAllSharing, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (current == INVALID_HANDLE_VALUE) return Failure("open", start, ::GetLastError());
  Inspected rootFound;
  if (DWORD error = Inspect(current, rootFound)) {
    ::CloseHandle(current);
    return Failure("open", start, error);
  }
  // Directories on the way down, in the measuring and at the removal are compared with this
  // volume, so one mounted from elsewhere is not entered.
  handle->volume = rootFound.state.identity->volume;

  // One name at a time, each a real directory on the root's volume.
  std::size_t begin = cleanPath == cleanRoot ? cleanPath.size() : prefix.size() - 1;
  // With root `C:\data` and path `C:\data\a\b`, `begin` starts at 8 and `separator` is 9: one
  // round opens `a`, sets `begin` to 10 and ends, leaving `current` on the parent of `b`. When the
  // root itself is the target no round runs, as `current` is its parent already.
  while (begin < separator + 1 && cleanPath != cleanRoot) {
    const std::size_t end = cleanPath.find('\\', begin);
    const std::string partial = cleanPath.substr(0, end);
    auto step = windows::ToWide(cleanPath.substr(begin, end - begin));
    DWORD error = 0;
    // The child is opened before its parent's handle closes, so one handle is owned between rounds
    // and an early return leaves no older one open.
    HANDLE next = step ? OpenBelow(current, *step, FILE_TRAVERSE | FILE_READ_ATTRIBUTES, kAllSharing, 0, error)
                       : INVALID_HANDLE_VALUE;
    ::CloseHandle(current);
    if (next == INVALID_HANDLE_VALUE) return step ? Failure("open", partial, error) : Changed(partial);
    Inspected found;
    error = Inspect(next, found);
    // The error is tested first because a failed Inspect leaves the state unfilled.
    if (error != 0 || found.state.type != EntryType::Directory || found.state.identity->volume != handle->volume) {
      ::CloseHandle(next);
      return error != 0 ? Failure("open", partial, error) : Changed(partial);
    }
    current = next;
    begin = end + 1;
  }
  handle->parent = current;
  return RemovalTarget(std::move(handle));
}

// Opens the entry anew on each call, so it reports what bears the name now, a link as a link.
Result<EntryState> RemovalTarget::Examine() const {
  DWORD error = 0;
  HANDLE entry = OpenBelow(handle_->parent, handle_->name, FILE_READ_ATTRIBUTES, kAllSharing, 0, error);
  if (entry == INVALID_HANDLE_VALUE) return Failure("open", handle_->path, error);
  Inspected found;
  error = Inspect(entry, found);
  ::CloseHandle(entry);
  if (error != 0) return Failure("open", handle_->path, error);
  return found.state;
}

Result<std::int64_t> RemovalTarget::MeasureDirectory(const EntryState& found) const {
  DWORD error = 0;
  HANDLE top = OpenBelow(handle_->parent, handle_->name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kAllSharing,
                         FILE_DIRECTORY_FILE, error);
  if (top == INVALID_HANDLE_VALUE) {
    return IsGone(error) ? Failure("open", handle_->path, error) : Result<std::int64_t>(Changed(handle_->path));
  }
  Inspected opened;
  // The handle compared is also the one listed, so nothing can be swapped in between the check and
  // the count.
  if (Inspect(top, opened) != 0 || !Matches(found, opened.state)) {
    ::CloseHandle(top);
    return Changed(handle_->path);
  }
  // Depth first over handles: a junction, a mounted folder or a directory
  // that cannot be read counts nothing, as in the analysis.
  std::int64_t bytes = 0;
  // Owns the handles in it: each is popped, listed, and closed only after its subdirectories have
  // been opened relative to it.
  std::vector<HANDLE> pending{top};
  while (!pending.empty()) {
    HANDLE directory = pending.back();
    pending.pop_back();
    std::vector<std::wstring> subdirectories;
    windows::SearchOpenedDirectory(handle_->path, directory,
                                   [&](std::wstring_view name, EntryType type, std::int64_t size, std::uint64_t) {
                                     if (type == EntryType::Directory) {
                                       subdirectories.emplace_back(name);
                                     } else {
                                       bytes += size;
                                     }
                                   });
    for (const std::wstring& name : subdirectories) {
      HANDLE child = OpenBelow(directory, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kAllSharing,
                               FILE_DIRECTORY_FILE, error);
      if (child == INVALID_HANDLE_VALUE) continue;
      Inspected inside;
      if (Inspect(child, inside) != 0 || inside.state.type != EntryType::Directory ||
          inside.state.identity->volume != handle_->volume) {
        ::CloseHandle(child);
        continue;
      }
      pending.push_back(child);
    }
    ::CloseHandle(directory);
  }
  return bytes;
}

RemovalOutcome RemovalTarget::RemoveIfUnchanged(const EntryState& expected, const RemoveTreeProbe& probe) const {
  const bool directory = expected.type == EntryType::Directory;
  DWORD error = 0;
  // Delete access is asked for at once, so the handle that is checked is the one deleted through.
  // A directory also needs listing access, and its sharing leaves out delete while it is emptied.
  HANDLE entry =
      OpenBelow(handle_->parent, handle_->name, DELETE | FILE_READ_ATTRIBUTES | (directory ? FILE_LIST_DIRECTORY : 0),
                directory ? windows::kRemovalDirectorySharing : kAllSharing, 0, error);
  if (entry == INVALID_HANDLE_VALUE) {
    // Already gone is the wished result: no failure, and no bytes freed.
    if (IsGone(error)) return {};
    return {0, Failure("remove", handle_->path, error)};
  }
  Inspected found;
  error = Inspect(entry, found);
  if (error != 0 || !Matches(expected, found.state) || (directory && found.state.identity->volume != handle_->volume)) {
    ::CloseHandle(entry);
    return {0, error != 0 ? Failure("remove", handle_->path, error) : Changed(handle_->path)};
  }
  if (directory) {
    // Takes over `entry` and closes it, so no CloseHandle follows. A failure can come together
    // with bytes freed from other entries.
    auto outcome = windows::RemoveOpenedTree(handle_->path, entry, found.attributes, probe);
    return {outcome.freedBytes, std::move(outcome.failure)};
  }
  error = windows::DeleteOpened(entry, found.attributes, found.links);
  ::CloseHandle(entry);
  if (error != 0) return {0, Failure("remove", handle_->path, error)};
  return {found.state.size, std::nullopt};
}

}  // namespace platform
