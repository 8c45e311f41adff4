#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Path.h"
#include "platform/RemoveTree.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/Unicode.h"

namespace platform {
namespace {

using windows::SystemError;

// Every entry is opened as itself: a symbolic link, junction or other reparse
// point is opened, and deleted, as the reparse point, never as what it names.
// The share mode leaves out FILE_SHARE_DELETE, so while the removal holds a
// directory open nobody can rename it or swap it for a link, and Windows
// refuses to rename a directory with open entries below it: the paths that
// open the next level keep meaning what they meant. The removal itself lists
// and deletes through its own handles.
constexpr DWORD kAccess = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

bool IsGone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Extended-length paths are taken literally, so a drive root's separator is not doubled.
std::wstring Child(const std::wstring& directory, std::wstring_view name) {
  std::wstring child = directory;
  if (child.back() != L'\\') child += L'\\';
  return child.append(name);
}

class TreeRemover {
 public:
  explicit TreeRemover(const RemoveTreeProbe& probe) : probe_(probe) {}
  TreeRemover(const TreeRemover&) = delete;
  TreeRemover& operator=(const TreeRemover&) = delete;
  ~TreeRemover() {
    for (const Directory& directory : stack_) ::CloseHandle(directory.handle);
  }

  MaybeError Run(const std::wstring& systemPath, const std::string& path) {
    Visit(systemPath, path, false);
    while (!stack_.empty()) {
      Directory& top = stack_.back();
      if (top.next < top.entries.size()) {
        // Copies: visiting may grow the stack and move `top`.
        const Entry entry = top.entries[top.next++];
        Visit(Child(top.systemPath, entry.name), JoinPath(top.path, windows::ToUtf8(entry.name)),
              entry.listedAsDirectory);
      } else {
        Leave();
      }
    }
    return firstError_;
  }

 private:
  struct Entry {
    std::wstring name;
    bool listedAsDirectory = false;
  };
  struct Directory {
    HANDLE handle;
    std::wstring systemPath;
    std::string path;  // for messages
    std::vector<Entry> entries;
    std::size_t next = 0;
  };

  void Note(Error error) {
    if (!firstError_) firstError_ = std::move(error);
  }

  // Marks the opened entry for deletion, which happens when the handle closes.
  void DeleteOnClose(HANDLE handle, const std::string& path) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
      DWORD code = ::GetLastError();
      if (!IsGone(code)) Note(SystemError("remove", path, code));
    }
  }

  void Visit(const std::wstring& systemPath, const std::string& path, bool listedAsDirectory) {
    if (listedAsDirectory && probe_) probe_(path);
    HANDLE handle = ::CreateFileW(systemPath.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING, kFlags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD code = ::GetLastError();
      if (!IsGone(code)) Note(SystemError("open", path, code));
      return;
    }
    FILE_BASIC_INFO basic;
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
      Note(SystemError("stat", path, ::GetLastError()));
      ::CloseHandle(handle);
      return;
    }
    // Read-only entries, files and directories alike, refuse deletion.
    if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
      basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    const bool directory = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                           !(basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!directory) {
      DeleteOnClose(handle, path);
      ::CloseHandle(handle);
      return;
    }
    auto entries = List(handle, path);
    if (!entries) {
      Note(entries.error());
      ::CloseHandle(handle);
      return;
    }
    stack_.push_back(Directory{handle, systemPath, path, std::move(entries.value()), 0});
  }

  // Deletes the finished top directory, now empty unless something below it stayed.
  void Leave() {
    Directory done = std::move(stack_.back());
    stack_.pop_back();
    DeleteOnClose(done.handle, done.path);
    ::CloseHandle(done.handle);
  }

  // The entries of the directory behind `handle`, in name order. Listed
  // through the handle, so it is the very directory that was examined.
  Result<std::vector<Entry>> List(HANDLE handle, const std::string& path) {
    std::vector<Entry> entries;
    std::vector<LONGLONG> buffer(8 * 1024);  // 64 KiB, aligned for the records
    FILE_INFO_BY_HANDLE_CLASS query = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(handle, query, buffer.data(),
                                          static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
      query = FileIdBothDirectoryInfo;
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
      for (;;) {
        const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
        std::wstring_view name(record->FileName, record->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..") {
          const bool listedAsDirectory = (record->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                         !(record->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
          entries.push_back(Entry{std::wstring(name), listedAsDirectory});
        }
        if (record->NextEntryOffset == 0) break;
        bytes += record->NextEntryOffset;
      }
    }
    DWORD code = ::GetLastError();
    if (code != ERROR_NO_MORE_FILES) return SystemError("readdir", path, code);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
  }

  const RemoveTreeProbe& probe_;
  std::vector<Directory> stack_;
  std::optional<Error> firstError_;
};

}  // namespace

MaybeError RemoveTree(const std::string& path, const RemoveTreeProbe& beforeOpeningDirectory) {
  if (path.empty()) return std::nullopt;
  auto systemPath = windows::SystemPath("remove", path);
  if (!systemPath) return systemPath.error();
  std::wstring root = std::move(systemPath.value());
  // A drive root such as \\?\C:\ keeps its separator; nothing else needs one at the end.
  if (root.size() > 7 && root.back() == L'\\') root.pop_back();
  return TreeRemover(beforeOpeningDirectory).Run(root, path);
}

}  // namespace platform
