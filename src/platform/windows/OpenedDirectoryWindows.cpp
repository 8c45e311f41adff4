#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/OpenedDirectory.h"
#include "platform/WindowsPath.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/Unicode.h"

// Windows has no removal relative to a directory handle. Instead the
// directory stays open without delete sharing for as long as this object
// lives: it can then be neither renamed nor replaced, so its path keeps
// naming the directory opened and checked, and entries go by full path.

namespace platform {

using windows::ScopedHandle;
using windows::SystemError;

struct OpenedDirectory::Handle {
  ScopedHandle directory;
  std::string path;
  FileIdentity identity;
};

OpenedDirectory::OpenedDirectory(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OpenedDirectory::OpenedDirectory(OpenedDirectory&&) noexcept = default;
OpenedDirectory& OpenedDirectory::operator=(OpenedDirectory&&) noexcept = default;
OpenedDirectory::~OpenedDirectory() = default;

Result<OpenedDirectory> OpenedDirectory::Open(const std::string& path) {
  auto systemPath = windows::SystemPath("open", path);
  if (!systemPath) return systemPath.error();
  // No FILE_SHARE_DELETE: see above. Links on the way are followed.
  ScopedHandle directory(::CreateFileW(systemPath.value().c_str(),
                                       FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!directory.valid()) return SystemError("open", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(directory.get(), &info)) return SystemError("open", path, ::GetLastError());
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return SystemError("open", path, ERROR_DIRECTORY);
  FileIdentity identity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return OpenedDirectory(std::unique_ptr<Handle>(new Handle{ScopedHandle(directory.release()), path, identity}));
}

const FileIdentity& OpenedDirectory::Identity() const { return handle_->identity; }

Result<std::vector<DirectoryEntry>> OpenedDirectory::List() const {
  std::vector<DirectoryEntry> entries;
  const std::uint64_t volume = handle_->identity.volume;
  auto error = windows::SearchOpenedDirectory(
      handle_->path, handle_->directory.get(),
      [&entries, volume](std::wstring_view name, EntryType type, std::int64_t size, std::uint64_t fileId) {
        DirectoryEntry entry;
        entry.name = windows::ToUtf8(name);
        entry.type = type;
        if (entry.type != EntryType::Directory) entry.size = size;
        if (fileId != 0) entry.identity = FileIdentity{volume, fileId};
        entries.push_back(std::move(entry));
      });
  if (error) return *std::move(error);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

MaybeError OpenedDirectory::Remove(const std::string& name) const {
  return RemoveEntry(JoinWindowsPath(handle_->path, name));
}

}  // namespace platform
