#include "platform/windows/DirectorySearch.h"

#include <vector>

#include "platform/WindowsFileRules.h"
#include "platform/windows/SystemError.h"

namespace platform::windows {
namespace {

std::int64_t CombineSize(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// The reparse tag a listing reports, which is only meaningful for a reparse point.
DWORD ListedTag(DWORD attributes, DWORD tag) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag : 0; }

// Whether a search for the last element of `systemPath` could match other
// names: wildcards, which no Windows name holds.
bool HasWildcard(const std::wstring& systemPath) {
  const std::size_t lastSeparator = systemPath.find_last_of(L'\\');
  const std::size_t nameStart = lastSeparator == std::wstring::npos ? 0 : lastSeparator + 1;
  return systemPath.find_first_of(L"*?<>\"", nameStart) != std::wstring::npos;
}

}  // namespace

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
        // A reparse point's tag takes the place of its extended attributes' size.
        const DWORD tag = ListedTag(entry->FileAttributes, entry->EaSize);
        visit(name, WindowsEntryType(entry->FileAttributes, tag), entry->EndOfFile.QuadPart,
              static_cast<std::uint64_t>(entry->FileId.QuadPart));
      }
      if (entry->NextEntryOffset == 0) break;
      bytes += entry->NextEntryOffset;
    }
  }
}

Result<ListedEntry> SearchEntry(std::string_view operation, const std::string& path, const std::wstring& systemPath) {
  WIN32_FIND_DATAW data;
  HANDLE find = HasWildcard(systemPath) ? INVALID_HANDLE_VALUE : ::FindFirstFileW(systemPath.c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    ::FindClose(find);
    const DWORD tag = ListedTag(data.dwFileAttributes, data.dwReserved0);
    return ListedEntry{WindowsEntryType(data.dwFileAttributes, tag),
                       CombineSize(data.nFileSizeHigh, data.nFileSizeLow)};
  }
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!::GetFileAttributesExW(systemPath.c_str(), GetFileExInfoStandard, &attributes)) {
    return SystemError(operation, path, ::GetLastError());
  }
  return ListedEntry{WindowsEntryType(attributes.dwFileAttributes, 0),
                     CombineSize(attributes.nFileSizeHigh, attributes.nFileSizeLow)};
}

EntryType OpenedEntryType(HANDLE entry, DWORD attributes) {
  FILE_ATTRIBUTE_TAG_INFO tagInfo{};
  // Where the handle does not say, the tag stays 0: unknown, so a Link.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tagInfo, sizeof(tagInfo))) {
    tagInfo.ReparseTag = 0;
  }
  return WindowsEntryType(attributes, tagInfo.ReparseTag);
}

}  // namespace platform::windows
