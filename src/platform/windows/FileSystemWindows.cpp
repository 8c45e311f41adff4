/*
 * Implements status queries, removal, directory creation and plain file input and output on Win32
 * calls. The functions that take a path first turn it into a system path and stop if that fails;
 * later errors carry the operation and the path the caller gave, not the converted one. Queries
 * read the parent directory's listing where they can and open an entry only to follow a link. Open
 * files keep their handle and path together behind a pointer, so that reads, writes and closing
 * can name the file when they fail.
 */
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/WindowsFileRules.h"
#include "platform/WindowsPath.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/WriteAll.h"

namespace platform {
namespace {

using windows::ScopedHandle;
using windows::SystemError;
using windows::SystemPath;

// The system call runs as the argument, so its error code is read before another call can replace
// it.
std::uint32_t Outcome(BOOL succeeded) { return succeeded ? 0 : ::GetLastError(); }

bool IsExistingDirectory(const std::wstring& systemPath) {
  DWORD attributes = ::GetFileAttributesW(systemPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Follows links, unlike GetEntryType: the listing answers for the rest, and only a link costs an
// open. Directories report size 0 either way.
Result<FileStatus> GetFileStatus(const std::string& path) {
  auto file = SystemPath("stat", path);
  if (!file) return file.error();
  // Listed, not opened: a cloud file's data stays in the cloud.
  auto listed = windows::SearchEntry("stat", path, file.value());
  if (!listed) return listed.error();
  if (listed.value().type != EntryType::Link) {
    const bool directory = listed.value().type == EntryType::Directory;
    return FileStatus{directory, directory ? 0 : listed.value().size};
  }

  // A link: opening it reaches what it names.
  ScopedHandle target(::CreateFileW(file.value().c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // A link whose target is gone ends here, as an error and not as a status.
  if (!target.valid()) return SystemError("stat", path, ::GetLastError());
  FILE_STANDARD_INFO info;
  if (!::GetFileInformationByHandleEx(target.get(), FileStandardInfo, &info, sizeof(info))) {
    return SystemError("stat", path, ::GetLastError());
  }
  return FileStatus{info.Directory != FALSE, info.Directory ? 0 : info.EndOfFile.QuadPart};
}

// The type of the entry itself: a link is reported as Link, whether or not its target exists.
Result<EntryType> GetEntryType(const std::string& path) {
  auto entry = SystemPath("lstat", path);
  if (!entry) return entry.error();
  auto listed = windows::SearchEntry("lstat", path, entry.value());
  if (!listed) return listed.error();
  return listed.value().type;
}

MaybeError RemoveEntry(const std::string& path) {
  auto entry = SystemPath("remove", path);
  if (!entry) return entry.error();
  const wchar_t* name = entry.value().c_str();
  // RemoveWindowsEntry decides which of these calls to make and in what order. They share `name`,
  // which points into `entry`, so `entry` must outlive them.
  WindowsRemoveCalls calls{
      [name] { return Outcome(::DeleteFileW(name)); },
      [name] { return Outcome(::RemoveDirectoryW(name)); },
      [name](std::uint32_t& attributes) {
        attributes = ::GetFileAttributesW(name);
        return attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : 0;
      },
      [name](std::uint32_t attributes) { return Outcome(::SetFileAttributesW(name, attributes)); },
  };
  if (std::uint32_t error = RemoveWindowsEntry(calls)) return SystemError("remove", path, error);
  return std::nullopt;
}

// Creates missing parents first, by recursion that ends at an existing ancestor or an empty
// parent. With only C:\a present, C:\a\b\c recurses to C:\a\b and then C:\a, which returns at
// once; b and then c are created on the way back. Parents already made stay if a later step fails.
MaybeError CreateDirectories(const std::string& path) {
  auto directory = SystemPath("mkdir", path);
  if (!directory) return directory.error();
  DWORD attributes = ::GetFileAttributesW(directory.value().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    // Something other than a directory has the name, so nothing can be created there or below it.
    return SystemError("mkdir", path, ERROR_ALREADY_EXISTS);
  }
  std::string parent = WindowsParentPath(CleanWindowsPath(path));
  if (!parent.empty()) {
    // The error names the parent that failed, not the path first asked for.
    if (auto error = CreateDirectories(parent)) return error;
  }
  if (!::CreateDirectoryW(directory.value().c_str(), nullptr)) {
    DWORD error = ::GetLastError();
    // Lost a race with another creator: fine as long as a directory is there now.
    if (error == ERROR_ALREADY_EXISTS && IsExistingDirectory(directory.value())) return std::nullopt;
    return SystemError("mkdir", path, error);
  }
  return std::nullopt;
}

// ---- InputFile ----

struct InputFile::Handle {
  ScopedHandle file;
  std::string path;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;
InputFile::~InputFile() = default;

Result<InputFile> InputFile::Open(const std::string& path) {
  auto file = SystemPath("open", path);
  if (!file) return file.error();
  // A link is followed here, and full sharing lets others write, rename or delete the file while
  // it is being read.
  HANDLE handle =
      ::CreateFileW(file.value().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return SystemError("open", path, ::GetLastError());
  return InputFile(std::unique_ptr<Handle>(new Handle{ScopedHandle(handle), path}));
}

// May return fewer bytes than the buffer holds, and 0 at the end of the file. A moved-from
// InputFile has no handle and must not be read.
Result<std::size_t> InputFile::Read(std::span<char> buffer) {
  DWORD count = 0;
  // ReadFile counts in 32 bits: a 5 GiB buffer is asked to take at most 4,294,967,295 bytes in one
  // call, where a plain cast would wrap to 1 GiB.
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
  if (!::ReadFile(handle_->file.get(), buffer.data(), wanted, &count, nullptr)) {
    return SystemError("read", handle_->path, ::GetLastError());
  }
  return static_cast<std::size_t>(count);
}

// ---- OutputFile ----

struct OutputFile::Handle {
  ScopedHandle file;
  std::string path;
};

OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

Result<OutputFile> OutputFile::Create(const std::string& path, unsigned /*permissions: none on Windows*/) {
  auto file = SystemPath("open", path);
  if (!file) return file.error();
  // CREATE_ALWAYS empties a file that already exists. While this handle is open others may read
  // the file, but not open it for writing or deletion.
  HANDLE handle = ::CreateFileW(file.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return SystemError("open", path, ::GetLastError());
  return OutputFile(std::unique_ptr<Handle>(new Handle{ScopedHandle(handle), path}));
}

MaybeError OutputFile::Write(std::string_view data) {
  return windows::WriteAll(handle_->file.get(), data, handle_->path);
}

MaybeError OutputFile::Close() {
  // Ownership is given up first, so the destructor does not close the handle again, even if
  // CloseHandle fails. Closing explicitly is the way to learn of such a failure.
  HANDLE handle = handle_->file.release();
  if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle)) {
    return SystemError("close", handle_->path, ::GetLastError());
  }
  return std::nullopt;
}

}  // namespace platform
