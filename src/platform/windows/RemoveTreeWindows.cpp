#include <windows.h>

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
#include "platform/windows/TreeRemoval.h"
#include "platform/windows/Unicode.h"

// Every entry is opened as itself (a link or junction is never followed) and
// removed through that handle, so what gets removed is exactly what was
// looked at. Each directory being emptied stays open without delete sharing,
// which keeps it from being renamed or replaced, so the paths below it name
// what the removal listed. That is one handle per level of the descent; the
// system's path limit (32,767 characters) bounds the depth. A folder mounted
// from another volume is a reparse point, so it goes as itself and nothing of
// the volume is touched.

namespace platform {
namespace {

using windows::SystemError;

// Only the rights deleting needs: a file that the folder's delete-child
// right lets the user remove opens with these even where its own access list
// grants nothing more.
constexpr DWORD kFileAccess = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kDirectoryAccess = kFileAccess | FILE_LIST_DIRECTORY;
// A file may be held by a scanner or indexer that shares delete; a directory
// being emptied is never shared for deletion, so it cannot be renamed away.
constexpr DWORD kFileSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kDirectorySharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kAsItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kRetryPauseMilliseconds = 50;

bool IsGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Windows 10 1809 and later: the name goes at once, even while another
// program holds the file, and past the read-only attribute. The headers
// declare these only for newer targets than ours.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
// FILE_DISPOSITION_FLAG_DELETE, _POSIX_SEMANTICS, _IGNORE_READONLY_ATTRIBUTE
constexpr DWORD kDeletePosixIgnoringReadOnly = 0x1 | 0x2 | 0x10;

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
    Visit(path);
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
  MaybeError Finish() {
    while (!stack_.empty()) {
      Directory& top = stack_.back();
      if (top.next < top.entries.size()) {
        // A copy: visiting may grow the stack and move `top`.
        std::string entryPath = JoinWindowsPath(top.path, top.entries[top.next++]);
        Visit(entryPath);
      } else {
        Leave();
      }
    }
    return failures_.Summary();
  }

  struct Directory {
    HANDLE handle;
    DWORD attributes;
    std::string path;
    std::vector<std::string> entries;
    std::size_t next = 0;
  };

  void Note(Error error) { failures_.Add(std::move(error)); }

  // Removes a non-directory at once; a directory is entered and removed when left.
  void Visit(const std::string& path) {
    auto entry = windows::SystemPath("remove", path);
    if (!entry) return Note(entry.error());
    auto listed = windows::SearchEntry("remove", path, entry.value());
    if (!listed) {
      if (!listed.error().IsNotFound()) Note(listed.error());
      return;
    }
    const bool directory = listed.value().type == EntryType::Directory;
    if (directory && probe_) probe_(path);

    HANDLE handle =
        ::CreateFileW(entry.value().c_str(), directory ? kDirectoryAccess : kFileAccess,
                      directory ? kDirectorySharing : kFileSharing, nullptr, OPEN_EXISTING, kAsItself, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (DWORD error = ::GetLastError(); !IsGone(error)) Note(SystemError(directory ? "open" : "remove", path, error));
      return;
    }
    BY_HANDLE_FILE_INFORMATION opened;
    if (!::GetFileInformationByHandle(handle, &opened)) {
      Note(SystemError("stat", path, ::GetLastError()));
      ::CloseHandle(handle);
      return;
    }
    // What is there now decides, should the entry have been swapped since it
    // was looked at: a link in place of a directory goes as that link.
    if (windows::OpenedEntryType(handle, opened.dwFileAttributes) != EntryType::Directory) {
      if (DWORD error = DeleteOpened(handle, opened.dwFileAttributes, opened.nNumberOfLinks)) {
        Note(SystemError("remove", path, error));
      } else {
        freed_ += (static_cast<std::int64_t>(opened.nFileSizeHigh) << 32) | opened.nFileSizeLow;
      }
      ::CloseHandle(handle);
      return;
    }
    Descend(path, handle, opened.dwFileAttributes);
  }

  // Lists the opened directory and takes it on the stack, handle and all.
  void Descend(const std::string& path, HANDLE handle, DWORD attributes) {
    std::vector<std::string> entries;
    auto listing = windows::SearchOpenedDirectory(
        path, handle, [&entries](std::wstring_view name, EntryType, std::int64_t, std::uint64_t) {
          entries.push_back(windows::ToUtf8(name));
        });
    if (listing) {
      Note(*std::move(listing));
      ::CloseHandle(handle);
      return;
    }
    // Name order keeps the removal order, and so its first failure, reproducible.
    std::sort(entries.begin(), entries.end());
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
