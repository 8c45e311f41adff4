/*
 * Lists one directory and removes or writes entries in it through a single held handle. Open and
 * OpenLocation both end in a Handle that bundles the directory handle, the path and the identity
 * read from that handle. List stamps its entries with that identity's volume number; RemoveListed
 * later takes such an entry back, opens the name again and deletes it only if the state read from
 * the new handle still equals the listed one. WriteNewOrOwnFile also opens below the held handle,
 * whereas Remove goes by the joined path.
 */
#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/OpenedDirectory.h"
#include "platform/WindowsFileRules.h"
#include "platform/WindowsPath.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/FolderIdentity.h"
#include "platform/windows/LinkTrust.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/TreeRemoval.h"
#include "platform/windows/TrustedWay.h"
#include "platform/windows/Unicode.h"
#include "platform/windows/WriteAll.h"

// The directory stays open without delete sharing for as long as this object
// lives, so it can be neither renamed nor replaced. A listed entry is removed
// through a handle opened relative to the directory's own handle, as itself
// (a link or junction is never followed), and checked through that handle.

namespace platform {

using windows::Combine;
using windows::IdentityOfFolder;
using windows::IdentityOfHandle;
using windows::IsVolumeRoot;
using windows::KnownFolder;
using windows::ScopedHandle;
using windows::SystemError;
using windows::SystemFolder;

namespace {

// Accepts only a name that stands for an entry directly in the directory: a separator would lead
// elsewhere, and a colon would name an alternate data stream, as in `a.txt:x`.
bool IsOneElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

// Lists `directory` with 128-bit file IDs, or with 64-bit ones where the
// system has no such listing.
MaybeError ListWithIdentities(HANDLE directory, const std::string& path, std::uint64_t volume,
                              std::vector<DirectoryEntry>& entries) {
  // 64-bit elements give the buffer the 8-byte alignment that the records cast onto it need; 64
  // KiB makes 8192 of them.
  std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
  const DWORD bufferSize = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
  bool extended = true;
  FILE_INFO_BY_HANDLE_CLASS query = FileIdExtdDirectoryRestartInfo;
  // Each pass fetches one buffer of records. The system keeps the position in the handle, and
  // ERROR_NO_MORE_FILES is the normal end, also when nothing was collected.
  for (;;) {
    if (!::GetFileInformationByHandleEx(directory, query, buffer.data(), bufferSize)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NO_MORE_FILES) return std::nullopt;
      // The fallback is open only while nothing has been collected, so one listing never mixes
      // entries of both record forms. Once `extended` is false, a second refusal is returned as an
      // error.
      if (extended && entries.empty() && (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED)) {
        extended = false;
        query = FileIdBothDirectoryRestartInfo;
        continue;
      }
      return SystemError("readdir", path, error);
    }
    // The restart class rewound the scan, so that a later List on the same handle begins at the
    // first entry again; the plain class continues from there.
    query = extended ? FileIdExtdDirectoryInfo : FileIdBothDirectoryInfo;
    const auto* bytes = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      DirectoryEntry entry;
      DWORD next;
      std::wstring_view name;
      DWORD attributes;
      DWORD tag;
      if (extended) {
        const auto* item = reinterpret_cast<const FILE_ID_EXTD_DIR_INFO*>(bytes);
        next = item->NextEntryOffset;
        // FileNameLength counts bytes and the name has no terminator: 10 bytes make 5 characters.
        name = std::wstring_view(item->FileName, item->FileNameLength / sizeof(wchar_t));
        attributes = item->FileAttributes;
        tag = item->ReparsePointTag;
        entry.size = item->EndOfFile.QuadPart;
        entry.modified = item->LastWriteTime.QuadPart;
        entry.identity = FileIdentity{volume, Combine(item->FileId.Identifier), Combine(item->FileId.Identifier + 8)};
      } else {
        const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
        next = item->NextEntryOffset;
        name = std::wstring_view(item->FileName, item->FileNameLength / sizeof(wchar_t));
        attributes = item->FileAttributes;
        tag = item->EaSize;  // a reparse point's tag takes the place of its extended attributes' size
        entry.size = item->EndOfFile.QuadPart;
        entry.modified = item->LastWriteTime.QuadPart;
        entry.identity = FileIdentity{volume, static_cast<std::uint64_t>(item->FileId.QuadPart), 0};
      }
      if (name != L"." && name != L"..") {
        entry.name = windows::ToUtf8(name);
        // The tag is passed only for a reparse point. For another entry of the 64-bit form, `tag`
        // holds a real extended attributes' size, which must not be taken for a tag.
        entry.type = WindowsEntryType(attributes, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag : 0);
        entry.attributes = attributes;
        // A directory is listed without size, time or identity, so StillListed can never match it
        // and RemoveListed refuses it.
        if (entry.type == EntryType::Directory) {
          entry.size = 0;
          entry.modified = 0;
          entry.identity.reset();
        }
        // File systems without file IDs (FAT) report 0; such an entry is never removed as listed.
        if (entry.identity && entry.identity->file == 0 && entry.identity->fileHigh == 0) entry.identity.reset();
        entries.push_back(std::move(entry));
      }
      // The offset counts from the start of this record, not of the buffer; 0 marks the buffer's
      // last record, after which the outer loop asks for more.
      if (next == 0) break;
      bytes += next;
    }
  }
}

// The state of an opened entry as a listing reports it.
struct OpenedState {
  FileIdentity identity;
  EntryType type;
  std::int64_t size;
  std::int64_t modified;
  DWORD attributes;
  // Not compared with the listing, which records no link count; RemoveListed hands it on to
  // DeleteOpened.
  DWORD links;
};

// Reads everything through the one open handle, so the values describe the opened object even if
// its name has since come to mean another. One failed query gives an error rather than a partly
// filled state.
Result<OpenedState> StateOfHandle(HANDLE entry, const std::string& path) {
  auto identity = IdentityOfHandle(entry, path);
  if (!identity) return identity.error();
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!::GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(entry, FileStandardInfo, &standard, sizeof standard) ||
      !::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) {
    return SystemError("remove", path, ::GetLastError());
  }
  const DWORD reparseTag = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag.ReparseTag : 0;
  return OpenedState{identity.value(),
                     WindowsEntryType(tag.FileAttributes, reparseTag),
                     standard.EndOfFile.QuadPart,
                     basic.LastWriteTime.QuadPart,
                     basic.FileAttributes,
                     standard.NumberOfLinks};
}

// Identity alone would not do: a file rewritten in place keeps its ID, but its size or write time
// moves. Listed with 100 bytes and now holding 120, it no longer matches. An entry listed without
// an identity never matches.
bool StillListed(const DirectoryEntry& listed, const OpenedState& now) {
  return (now.type == EntryType::File || now.type == EntryType::Link) && now.type == listed.type && listed.identity &&
         *listed.identity == now.identity && listed.size == now.size && listed.modified == now.modified &&
         listed.attributes == now.attributes;
}

}  // namespace

struct OpenedDirectory::Handle {
  ScopedHandle directory;
  // Used for messages and for the path that Remove builds; the identity and the listing come from
  // the handle instead.
  std::string path;
  FileIdentity identity;
};

OpenedDirectory::OpenedDirectory(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defaulted below Handle's definition because unique_ptr must see the complete type to delete it.
// A moved-from object has a null handle_, so its other methods must not be called.
OpenedDirectory::OpenedDirectory(OpenedDirectory&&) noexcept = default;
OpenedDirectory& OpenedDirectory::operator=(OpenedDirectory&&) noexcept = default;
OpenedDirectory::~OpenedDirectory() = default;

Result<OpenedDirectory> OpenedDirectory::Open(const std::string& path) {
  auto systemPath = windows::SystemPath("open", path);
  if (!systemPath) return systemPath.error();
  // No FILE_SHARE_DELETE: see above. Links on the way are followed.
  ScopedHandle directory(
      ::CreateFileW(systemPath.value().c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!directory.valid()) return SystemError("open", path, ::GetLastError());
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a directory but does not keep it from opening
  // a plain file, so the attributes decide.
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandleEx(directory.get(), FileBasicInfo, &basic, sizeof basic)) {
    return SystemError("open", path, ::GetLastError());
  }
  if (!(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return SystemError("open", path, ERROR_DIRECTORY);
  auto identity = IdentityOfHandle(directory.get(), path);
  if (!identity) return identity.error();
  return OpenedDirectory(
      std::unique_ptr<Handle>(new Handle{ScopedHandle(directory.release()), path, identity.value()}));
}

// Has the way to the folder checked before opening it. OwnDirectoryOnly then demands a real
// directory with an accepted owner at the end; otherwise Open takes over and follows links.
Result<OpenedDirectory> OpenedDirectory::OpenLocation(const std::string& path, LocationLinks links,
                                                      MissingDirectories missing) {
  auto systemPath = windows::SystemPath("open", path);
  if (!systemPath) return systemPath.error();
  const bool ownOnly = links == LocationLinks::OwnDirectoryOnly;
  // The handles that HoldTrustedWay puts here stay open until this function returns, and so
  // throughout the opening and the checks below.
  std::vector<ScopedHandle> held;
  if (auto refused = windows::HoldTrustedWay(systemPath.value(), path, ownOnly, missing, held))
    return *std::move(refused);
  if (!ownOnly) return Open(path);
  // Comes after the check of the way, so that a refused way returns before this call.
  if (missing == MissingDirectories::Create && !windows::MakeMissingFolder(systemPath.value())) {
    return SystemError("open", path, ::GetLastError());
  }
  // As itself: a junction or link in its place is refused, not followed.
  ScopedHandle directory(::CreateFileW(systemPath.value().c_str(),
                                       FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!directory.valid()) return SystemError("open", path, ::GetLastError());
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandleEx(directory.get(), FileBasicInfo, &basic, sizeof basic)) {
    return SystemError("open", path, ::GetLastError());
  }
  const Error isLink("open " + path + ": a link, not followed here");
  // Tested before the directory flag, because a link to a file lacks that flag and would be
  // reported as no directory instead of as a link.
  if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return isLink;
  if (!(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return SystemError("open", path, ERROR_DIRECTORY);
  // Where the system opens a link's target all the same (Wine), the folder
  // that holds it still lists the link.
  auto listed = windows::SearchEntry("open", path, systemPath.value());
  if (!listed) return listed.error();
  if (listed.value().type != EntryType::Directory) return isLink;
  // Reading the owner needs the READ_CONTROL asked for at the opening. `owner` points into
  // `descriptor`, which may therefore be freed only after IsTrustedOwner has looked at it.
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = ::GetSecurityInfo(directory.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                        nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return SystemError("open", path, error);
  std::vector<BYTE> caller = windows::ProcessUser();
  // data() of an empty vector need not be null, so emptiness is turned into an explicit null.
  const bool trusted = windows::IsTrustedOwner(owner, caller.empty() ? nullptr : caller.data());
  ::LocalFree(descriptor);
  if (!trusted) return Error("open " + path + ": belongs to another user");
  auto identity = IdentityOfHandle(directory.get(), path);
  if (!identity) return identity.error();
  return OpenedDirectory(
      std::unique_ptr<Handle>(new Handle{ScopedHandle(directory.release()), path, identity.value()}));
}

// The reference points into the Handle, so it must not outlive this object.
const FileIdentity& OpenedDirectory::Identity() const { return handle_->identity; }

// Compares identities, not spellings, so another path to the same folder matches too. Only the
// folders themselves count: a subfolder such as `C:\Windows\Temp` gives false.
bool OpenedDirectory::IsProtectedFolder() const {
  if (IsVolumeRoot(handle_->directory.get())) return true;
  const std::wstring folders[] = {SystemFolder(::GetWindowsDirectoryW), SystemFolder(::GetSystemDirectoryW),
                                  KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86)};
  return std::any_of(std::begin(folders), std::end(folders),
                     [this](const std::wstring& folder) { return IdentityOfFolder(folder) == handle_->identity; });
}

Result<std::vector<DirectoryEntry>> OpenedDirectory::List() const {
  std::vector<DirectoryEntry> entries;
  // On an error the entries gathered so far are dropped: a partial listing is never returned as a
  // whole one.
  if (auto error = ListWithIdentities(handle_->directory.get(), handle_->path, handle_->identity.volume, entries)) {
    return *std::move(error);
  }
  // Orders by the names' UTF-8 bytes, whatever order the file system gave: `B.txt` (0x42) comes
  // before `a.txt` (0x61).
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

MaybeError OpenedDirectory::Remove(const std::string& name) const {
  return RemoveEntry(JoinWindowsPath(handle_->path, name));
}

// Opens, compares, then deletes, all through one handle, so a file put under the name after the
// comparison is not the one deleted. Returns the removed entry's size in bytes.
Result<std::int64_t> OpenedDirectory::RemoveListed(const DirectoryEntry& listed) const {
  const std::string path = JoinWindowsPath(handle_->path, listed.name);
  auto name = windows::ToWide(listed.name);
  if (!name) return Error("remove " + path + ": the name is not valid text");
  // The entry itself, relative to the held directory: a link or junction
  // opens as the reparse point it is.
  DWORD openError = 0;
  HANDLE opened = windows::OpenBelow(handle_->directory.get(), *name, DELETE | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, openError);
  if (opened == INVALID_HANDLE_VALUE) return SystemError("remove", path, openError);
  ScopedHandle entry(opened);
  auto now = StateOfHandle(entry.get(), path);
  if (!now) return now.error();
  if (!StillListed(listed, now.value())) {
    // The separate kind lets a caller tell a changed entry from one the system would not remove.
    return Error("remove " + path + ": changed since it was listed", ErrorKind::Changed);
  }
  if (DWORD error = windows::DeleteOpened(entry.get(), now.value().attributes, now.value().links)) {
    return SystemError("remove", path, error);
  }
  return now.value().size;
}

// Opening for writing changes no contents, so a file refused by the checks keeps what it held.
// After the truncation nothing is rolled back: a failed write can leave the file empty or
// incomplete.
MaybeError OpenedDirectory::WriteNewOrOwnFile(const std::string& name, std::string_view contents) const {
  const std::string path = JoinWindowsPath(handle_->path, name);
  const std::optional<std::wstring> wideName = windows::ToWide(name);
  if (!wideName || !IsOneElement(name)) return SystemError("write", path, ERROR_INVALID_NAME);
  // Relative to the held folder and as itself: a new file where nothing is,
  // else what is there, looked at before anything changes.
  DWORD openError = 0;
  // Sharing only reads keeps others from opening the file for writing or deletion between the
  // checks and the write.
  const auto openAs = [&](ULONG disposition) {
    return ScopedHandle(windows::OpenBelow(handle_->directory.get(), *wideName, GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ, FILE_NON_DIRECTORY_FILE, openError, disposition));
  };
  // FILE_CREATE fails where the name exists, and FILE_OPEN never creates. If the entry vanishes
  // between the two, the second error is returned.
  ScopedHandle file = openAs(FILE_CREATE);
  if (!file.valid() && (openError == ERROR_ALREADY_EXISTS || openError == ERROR_FILE_EXISTS)) file = openAs(FILE_OPEN);
  if (!file.valid()) return SystemError("open", path, openError);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return SystemError("stat", path, ::GetLastError());
  // With a second hard link, the write would also change what another name shows, so a link count
  // of 2 is refused.
  if (windows::OpenedEntryType(file.get(), info.dwFileAttributes) != EntryType::File || info.nNumberOfLinks != 1) {
    return Error("write " + path + ": not a regular file under this one name");
  }
  // Without the cut at position 0, 4 new bytes over 10 old ones would leave the last 6 in place.
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get())) {
    return SystemError("truncate", path, ::GetLastError());
  }
  MaybeError error = windows::WriteAll(file.get(), contents, path);
  // Closed by hand so that a failed close can be reported; release() keeps the destructor from
  // closing it again. An earlier write error takes precedence.
  if (!::CloseHandle(file.release()) && !error) error = SystemError("close", path, ::GetLastError());
  return error;
}

}  // namespace platform
