#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/RemovalFailures.h"
#include "platform/RemoveTree.h"
#include "platform/WindowsDisposition.h"
#include "platform/WindowsFileRules.h"
#include "platform/WindowsPath.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/RelativeOpen.h"
#include "platform/windows/TreeRemoval.h"
#include "platform/windows/Unicode.h"

// Every entry is opened as itself (a link or junction is never followed) and
// removed through that handle, so what gets removed is exactly what was
// looked at. Below the top, each entry is opened relative to the handle of
// the directory being emptied, which stays open without delete sharing, so
// nothing on the way can be renamed or re-pointed under the removal; paths
// are built for messages only. That is one handle per level of the descent.
// A folder mounted from another volume is a reparse point, so it goes as
// itself and nothing of the volume is touched.

namespace platform {
namespace {

using windows::SystemError;

// Only the rights deleting needs: a file that the folder's delete-child
// right lets the user remove opens with these even where its own access list
// grants nothing more.
constexpr DWORD kFileAccess = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kDirectoryAccess = kFileAccess | FILE_LIST_DIRECTORY;
// A file may be held by a scanner or indexer that shares delete; a directory
// being emptied is never shared for deletion (kRemovalDirectorySharing).
constexpr DWORD kFileSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kAsItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kRetryPauseMilliseconds = 50;

using windows::IsGone;

// Windows 10 1809 and later: the name goes at once, even while another
// program holds the file, and past the read-only attribute. The headers
// declare these only for newer targets than ours.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
// FILE_DISPOSITION_FLAG_DELETE, _POSIX_SEMANTICS, _IGNORE_READONLY_ATTRIBUTE
constexpr DWORD kDeletePosixIgnoringReadOnly = 0x1 | 0x2 | 0x10;

DWORD AccessFor(bool directory) { return directory ? kDirectoryAccess : kFileAccess; }
DWORD SharingFor(bool directory) { return directory ? windows::kRemovalDirectorySharing : kFileSharing; }

DWORD LastErrorUnless(BOOL done) { return done ? 0 : ::GetLastError(); }

DWORD SetAttributes(HANDLE entry, DWORD attributes) {
  // The entry's handle holds no right to change attributes: a second one
  // asks for it, for this file system that cannot delete past them.
  HANDLE writable = ::ReOpenFile(entry, FILE_WRITE_ATTRIBUTES, kFileSharing, kAsItself);
  if (writable == INVALID_HANDLE_VALUE) return ::GetLastError();
  FILE_BASIC_INFO basic{};  // zero times: left as they are
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  const DWORD error = LastErrorUnless(::SetFileInformationByHandle(writable, FileBasicInfo, &basic, sizeof(basic)));
  ::CloseHandle(writable);
  return error;
}

// The old class clears a read-only attribute for the deletion and puts it
// back where the entry or its file stays: when the deletion fails, or when
// other hard links still name the file, whose attributes they share.
DWORD MarkClassic(HANDLE entry, DWORD attributes, DWORD links) {
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) {
    if (DWORD error = SetAttributes(entry, attributes & ~FILE_ATTRIBUTE_READONLY)) return error;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  const DWORD error =
      LastErrorUnless(::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof(disposition)));
  if (readOnly && (error != 0 || links > 1)) SetAttributes(entry, attributes);
  return error;
}

}  // namespace

namespace windows {

HANDLE OpenBelow(HANDLE parent, const std::wstring& name, ACCESS_MASK access, DWORD sharing, ULONG options,
                 DWORD& error, ULONG disposition) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS result =
      OpenRelative(parent, name, access, options | FILE_OPEN_FOR_BACKUP_INTENT, handle, sharing, disposition);
  error = result < 0 ? ::RtlNtStatusToDosError(result) : 0;
  return handle;
}

DWORD DeleteOpened(HANDLE entry, DWORD attributes, DWORD links) {
  const WindowsDispositionCalls calls{
      [entry] {
        DWORD flags = kDeletePosixIgnoringReadOnly;
        return LastErrorUnless(::SetFileInformationByHandle(entry, kFileDispositionInfoEx, &flags, sizeof(flags)));
      },
      [entry, attributes, links] { return MarkClassic(entry, attributes, links); },
      [] { ::Sleep(kRetryPauseMilliseconds); },
  };
  return MarkWindowsEntryForDeletion(calls, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
}

}  // namespace windows

namespace {

using windows::DeleteOpened;

class TreeRemover {
 public:
  explicit TreeRemover(const RemoveTreeProbe& probe) : probe_(probe) {}
  TreeRemover(const TreeRemover&) = delete;
  TreeRemover& operator=(const TreeRemover&) = delete;
  ~TreeRemover() {
    for (const Directory& directory : stack_) ::CloseHandle(directory.handle);
  }

  MaybeError Run(const std::string& path) {
    VisitTop(path);
    return Finish();
  }

  // The directory `directory` at `path`, opened and checked by the caller,
  // which hands the handle over.
  windows::TreeRemovalOutcome RunOpened(const std::string& path, HANDLE directory, DWORD attributes) {
    if (probe_) probe_(path);
    Descend(path, directory, attributes);
    MaybeError failure = Finish();
    return {freed_, std::move(failure)};
  }

 private:
  struct Entry {
    std::wstring name;
    bool directory;  // as the listing had it
  };
  struct Directory {
    HANDLE handle;
    DWORD attributes;
    std::string path;
    std::vector<Entry> entries;
    std::size_t next = 0;
  };

  MaybeError Finish() {
    while (!stack_.empty()) {
      Directory& top = stack_.back();
      if (top.next < top.entries.size()) {
        // Copies: visiting may grow the stack and move `top`.
        const Entry entry = top.entries[top.next++];
        const HANDLE parent = top.handle;
        VisitBelow(parent, entry, JoinWindowsPath(top.path, windows::ToUtf8(entry.name)));
      } else {
        Leave();
      }
    }
    return failures_.Summary();
  }

  void Note(Error error) { failures_.Add(std::move(error)); }

  // The top of the removal, found by its path.
  void VisitTop(const std::string& path) {
    auto entry = windows::SystemPath("remove", path);
    if (!entry) return Note(entry.error());
    auto listed = windows::SearchEntry("remove", path, entry.value());
    if (!listed) {
      if (!listed.error().IsNotFound()) Note(listed.error());
      return;
    }
    const bool directory = listed.value().type == EntryType::Directory;
    if (directory && probe_) probe_(path);
    HANDLE handle = ::CreateFileW(entry.value().c_str(), AccessFor(directory), SharingFor(directory), nullptr,
                                  OPEN_EXISTING, kAsItself, nullptr);
    Take(handle, handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0, directory, path);
  }

  // An entry of the directory being emptied, opened relative to its handle.
  void VisitBelow(HANDLE parent, const Entry& entry, const std::string& path) {
    if (entry.directory && probe_) probe_(path);
    DWORD error = 0;
    HANDLE handle =
        windows::OpenBelow(parent, entry.name, AccessFor(entry.directory), SharingFor(entry.directory), 0, error);
    Take(handle, error, entry.directory, path);
  }

  // Removes what `handle` opened if it is no directory, else enters it to be
  // removed when left. What is there now decides, should the entry have been
  // swapped since it was listed: a link in place of a directory goes as that
  // link; a directory in place of a file is left.
  void Take(HANDLE handle, DWORD openError, bool openedAsDirectory, const std::string& path) {
    if (handle == INVALID_HANDLE_VALUE) {
      if (!IsGone(openError)) Note(SystemError(openedAsDirectory ? "open" : "remove", path, openError));
      return;
    }
    BY_HANDLE_FILE_INFORMATION opened;
    if (!::GetFileInformationByHandle(handle, &opened)) {
      Note(SystemError("stat", path, ::GetLastError()));
      ::CloseHandle(handle);
      return;
    }
    if (windows::OpenedEntryType(handle, opened.dwFileAttributes) != EntryType::Directory) {
      if (DWORD error = DeleteOpened(handle, opened.dwFileAttributes, opened.nNumberOfLinks)) {
        Note(SystemError("remove", path, error));
      } else {
        freed_ += (static_cast<std::int64_t>(opened.nFileSizeHigh) << 32) | opened.nFileSizeLow;
      }
      ::CloseHandle(handle);
      return;
    }
    if (!openedAsDirectory) {
      Note(Error("remove " + path + ": changed since it was listed, left in place", ErrorKind::Changed));
      ::CloseHandle(handle);
      return;
    }
    Descend(path, handle, opened.dwFileAttributes);
  }

  // Lists the opened directory and takes it on the stack, handle and all.
  void Descend(const std::string& path, HANDLE handle, DWORD attributes) {
    std::vector<Entry> entries;
    auto listing = windows::SearchOpenedDirectory(
        path, handle, [&entries](std::wstring_view name, EntryType type, std::int64_t, std::uint64_t) {
          entries.push_back(Entry{std::wstring(name), type == EntryType::Directory});
        });
    if (listing) {
      Note(*std::move(listing));
      ::CloseHandle(handle);
      return;
    }
    // Name order keeps the removal order, and so its first failure, reproducible.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    stack_.push_back(Directory{handle, attributes, path, std::move(entries), 0});
  }

  void Leave() {
    Directory& done = stack_.back();
    if (DWORD error = DeleteOpened(done.handle, done.attributes, 1)) Note(SystemError("remove", done.path, error));
    ::CloseHandle(done.handle);
    stack_.pop_back();
  }

  const RemoveTreeProbe& probe_;
  std::vector<Directory> stack_;
  std::int64_t freed_ = 0;
  RemovalFailures failures_;
};

}  // namespace

windows::TreeRemovalOutcome windows::RemoveOpenedTree(const std::string& path, HANDLE directory, DWORD attributes,
                                                      const RemoveTreeProbe& probe) {
  return TreeRemover(probe).RunOpened(path, directory, attributes);
}

MaybeError RemoveTree(const std::string& path, const RemoveTreeProbe& beforeOpeningDirectory) {
  if (path.empty()) return std::nullopt;
  // Refused before anything is looked at.
  const std::string cleaned = CleanWindowsPath(path);
  if (IsWindowsVolumeRoot(cleaned)) return Error("remove " + cleaned + ": is the root of a volume, left in place");
  const std::string_view name = std::string_view(cleaned).substr(cleaned.find_last_of("\\:") + 1);
  if (name == "." || name == "..") return Error("remove " + cleaned + ": names no entry of a directory, left in place");
  return TreeRemover(beforeOpeningDirectory).Run(cleaned);
}

}  // namespace platform
