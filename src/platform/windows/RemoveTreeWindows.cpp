#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/RemoveTree.h"
#include "platform/WindowsPath.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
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

constexpr DWORD kAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;
constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kAsItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

bool IsGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Windows 10 1809 and later delete past the read-only attribute. The headers
// declare these only for newer targets than ours.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDeleteIgnoringReadOnly = 0x1 | 0x10;  // FILE_DISPOSITION_FLAG_DELETE, _IGNORE_READONLY_ATTRIBUTE

bool SetAttributes(HANDLE entry, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times: left as they are
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof(basic));
}

// Marks an opened entry for deletion; it goes when the handle closes. 0 or
// the system's error. Its attributes are never changed where the system can
// delete past the read-only attribute. Elsewhere that attribute is cleared for
// the deletion and put back where the entry or its file stays: when the
// deletion fails, or when other hard links still name the file, whose
// attributes they share.
DWORD DeleteOpened(HANDLE entry, DWORD attributes, DWORD links) {
  DWORD flags = kDeleteIgnoringReadOnly;
  if (::SetFileInformationByHandle(entry, kFileDispositionInfoEx, &flags, sizeof(flags))) return 0;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && !SetAttributes(entry, attributes & ~FILE_ATTRIBUTE_READONLY)) return ::GetLastError();
  FILE_DISPOSITION_INFO disposition{TRUE};
  const DWORD error = ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof(disposition))
                          ? 0
                          : ::GetLastError();
  if (readOnly && (error != 0 || links > 1)) SetAttributes(entry, attributes);
  return error;
}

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
    return firstError_;
  }

 private:
  struct Directory {
    HANDLE handle;
    DWORD attributes;
    std::string path;
    std::vector<std::string> entries;
    std::size_t next = 0;
  };

  void Note(Error error) {
    if (!firstError_) firstError_ = std::move(error);
  }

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
        ::CreateFileW(entry.value().c_str(), kAccess, kSharing, nullptr, OPEN_EXISTING, kAsItself, nullptr);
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
      }
      ::CloseHandle(handle);
      return;
    }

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
    stack_.push_back(Directory{handle, opened.dwFileAttributes, path, std::move(entries), 0});
  }

  void Leave() {
    Directory& done = stack_.back();
    if (DWORD error = DeleteOpened(done.handle, done.attributes, 1)) Note(SystemError("remove", done.path, error));
    ::CloseHandle(done.handle);
    stack_.pop_back();
  }

  const RemoveTreeProbe& probe_;
  std::vector<Directory> stack_;
  std::optional<Error> firstError_;
};

}  // namespace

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
