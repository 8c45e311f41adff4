#include "platform/windows/DirectorySearch.h"

#include <vector>

#include "platform/windows/SystemError.h"

namespace platform::windows {

MaybeError SearchDirectory(const std::string& path, const std::wstring& systemPath, const EntryVisitor& visit) {
  std::wstring pattern = systemPath;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';

  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(systemPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      // A drive root has no "." and "..", so an empty one yields no entry at all.
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
      } else {
        error = ERROR_DIRECTORY;  // Wine answers "invalid name" here
      }
    }
    return SystemError("open", path, error);
  }
  do {
    std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const auto size =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    visit(name, data.dwFileAttributes, size);
  } while (::FindNextFileW(find, &data));
  DWORD error = ::GetLastError();
  ::FindClose(find);
  if (error != ERROR_NO_MORE_FILES) return SystemError("readdir", path, error);
  return std::nullopt;
}

MaybeError SearchOpenedDirectory(const std::string& path, HANDLE directory, const OpenedEntryVisitor& visit) {
  // Entries are 8-byte aligned records, several per call.
  std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
  const DWORD bufferSize = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
  for (FILE_INFO_BY_HANDLE_CLASS query = FileIdBothDirectoryRestartInfo;; query = FileIdBothDirectoryInfo) {
    if (!::GetFileInformationByHandleEx(directory, query, buffer.data(), bufferSize)) {
      DWORD error = ::GetLastError();
      if (error == ERROR_NO_MORE_FILES) return std::nullopt;
      return SystemError("readdir", path, error);
    }
    const auto* bytes = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
      std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        visit(name, entry->FileAttributes, entry->EndOfFile.QuadPart,
              static_cast<std::uint64_t>(entry->FileId.QuadPart));
      }
      if (entry->NextEntryOffset == 0) break;
      bytes += entry->NextEntryOffset;
    }
  }
}

}  // namespace platform::windows
