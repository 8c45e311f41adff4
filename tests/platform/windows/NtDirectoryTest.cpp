/*
 * Checks the native directory reading: which listing class is chosen, how entries are typed,
 * measured and identified, and whether a child opened by name may be entered. Most of these tests
 * take the real table from SystemNtDirectoryCalls, replace one call in it and let the rest reach
 * the file system. PlanListing must come first, since its plan fixes the class and buffer size
 * that ListingBuffer and ListOpenedDirectory then use. The walker tests go through DirectoryWalker
 * instead, which keeps a position: EnterRoot comes before List or Enter, and Leave takes back one
 * Enter. Expected values come from a separate route, the classic search or the handles of a
 * removal.
 */
#include "platform/windows/NtDirectory.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "DirectoryLink.h"
#include "TempDir.h"
#include "platform/DirectoryReader.h"
#include "platform/RemovalTarget.h"
#include "platform/WindowsFileRules.h"
#include "platform/windows/FileTime.h"
#include "platform/windows/Unicode.h"

namespace {

using platform::EntryType;
using platform::windows::ListingPlan;
using platform::windows::NtDirectoryCalls;
using platform::windows::NtDirectoryEntry;
using platform::windows::ScopedHandle;
using platform::windows::SystemNtDirectoryCalls;
using platform::windows::ToUtf8;
using platform::windows::ToWide;

// NTSTATUS is a signed 32-bit type and these values exceed 0x7FFFFFFF, so each needs the cast; the
// results are negative, which is how a status other than success or information reads.
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS kInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr DWORD kMountPointTag = 0xA0000003;
constexpr DWORD kSymbolicLinkTag = 0xA000000C;
constexpr DWORD kCloudTag = 0x9000101A;  // a placeholder holding its own data

// Opens a directory for listing by handle. CreateFileW opens directories only with
// FILE_FLAG_BACKUP_SEMANTICS, and sharing all three kinds of access lets a test rename or replace
// entries while the handle is held. FILE_FLAG_OPEN_REPARSE_POINT is not given, so a link at the
// path itself would be followed.
ScopedHandle OpenDirectory(const std::string& path) {
  return ScopedHandle(::CreateFileW(ToWide(path).value().c_str(),
                                    FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// An entry as a test compares it.
struct Listed {
  EntryType type;
  // Size, modification time and allocation are compared only for files and links; for a directory
  // the expected side holds 0 in all three.
  std::int64_t size;
  std::int64_t modified;
  std::int64_t allocatedBytes;
  // Defaulted, so a field added to Listed takes part in each comparison and has to be filled by
  // SearchedEntries, WalkedEntries and ListedWith alike.
  bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison of entries
// fails; without it the message would show raw bytes.
void PrintTo(const Listed& entry, std::ostream* out) {
  *out << "{type " << static_cast<int>(entry.type) << ", size " << entry.size << ", modified " << entry.modified
       << ", allocated " << entry.allocatedBytes << "}";
}

// A directory as the classic search lists it, and each file's allocation as
// its own handle reports it: a computation apart from the walk's.
std::map<std::string, Listed> SearchedEntries(const std::string& directory) {
  // Keyed by name, so two listings compare equal whatever order the file system returned their
  // entries in.
  std::map<std::string, Listed> entries;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((ToWide(directory).value() + L"\\*").c_str(), &data);
  // A directory that cannot be searched gives an empty map, the same result as one without
  // entries.
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    std::wstring_view name = data.cFileName;
    // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on after a
    // skipped name.
    if (name == L"." || name == L"..") continue;
    // The search puts the reparse tag in dwReserved0 only when the reparse attribute is set;
    // otherwise the field has no defined meaning, so 0 is used.
    const DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
    const EntryType type = platform::WindowsEntryType(data.dwFileAttributes, tag);
    Listed entry{type, 0, 0, 0};
    if (type != EntryType::Directory) {
      // The high half must be widened before the shift, as shifting a 32-bit value by 32 is
      // undefined. A high part of 1 and a low part of 5 give 4294967301 bytes.
      entry.size = static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
      entry.modified = platform::windows::UnixSeconds(data.ftLastWriteTime);
      // Opened with FILE_FLAG_OPEN_REPARSE_POINT so that a link is measured itself and not the
      // directory it leads to. Backup semantics are needed because that link may be a directory
      // entry.
      ScopedHandle file(::CreateFileW((ToWide(directory).value() + L"\\" + std::wstring(name)).c_str(),
                                      FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
      FILE_STANDARD_INFO standard{};
      // If the file cannot be opened or asked, the allocation stays 0.
      if (file.valid() && ::GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard)) {
        entry.allocatedBytes = standard.AllocationSize.QuadPart;
      }
    }
    // The view in name points into data, which the next FindNextFileW overwrites, so the key is
    // converted and stored first.
    entries[ToUtf8(name)] = entry;
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return entries;
}

// Takes the walker's values as they are. Nothing is zeroed for directories here, so a match with
// SearchedEntries also requires the walker to report 0 for their size, time and allocation.
std::map<std::string, Listed> WalkedEntries(const platform::DirectoryListing& listing) {
  std::map<std::string, Listed> entries;
  for (const auto& entry : listing.Entries()) {
    entries[std::string(listing.Name(entry))] = {entry.type, entry.size, entry.modified, entry.allocated};
  }
  return entries;
}

// Walks as the analysis does, entering only what the listing shows as a
// directory, and checks each listing against the search's; returns the
// directories walked, relative to the root.
std::set<std::string> WalkAndCompare(const std::string& root) {
  std::set<std::string> walked;
  platform::DirectoryWalker walker(root);
  // The error results are empty on success, so EXPECT_FALSE means that the step worked.
  EXPECT_FALSE(walker.EnterRoot());
  std::vector<std::string> pending{""};
  // Depth first, entering each directory again from the root: every step is an Enter.
  while (!pending.empty()) {
    // Taking the last path added makes the walk depth first. The empty path stands for the root.
    const std::string relative = pending.back();
    pending.pop_back();
    std::vector<std::string> names;
    // Splits the path at backslashes. For "sub\inner", the first pass takes 0 to 3 as "sub" and
    // moves to 4; the next finds no separator, ends at 9 with "inner" and moves to 10, which ends
    // the loop. The empty root path gives no names, so nothing is entered.
    for (std::size_t start = 0; start < relative.size();) {
      const std::size_t end = std::min(relative.find('\\', start), relative.size());
      names.push_back(relative.substr(start, end - start));
      start = end + 1;
    }
    for (const auto& name : names) EXPECT_FALSE(walker.Enter(name)) << relative;
    platform::DirectoryListing listing;
    EXPECT_FALSE(walker.List(listing)) << relative;
    const std::string path = relative.empty() ? root : root + "\\" + relative;
    EXPECT_EQ(WalkedEntries(listing), SearchedEntries(path)) << path;
    walked.insert(relative);
    for (const auto& entry : listing.Entries()) {
      // The only place that decides what is entered: an entry typed as a link is compared with the
      // search but never added to the pending paths.
      if (entry.type != EntryType::Directory) continue;
      const std::string name(listing.Name(entry));
      pending.push_back(relative.empty() ? name : relative + "\\" + name);
    }
    // One Leave for each Enter above brings the walker back to the root, where Depth is 1. The
    // next path starts from there, so a missed Leave would resolve its names in the wrong
    // directory.
    for (std::size_t level = 0; level < names.size(); ++level) walker.Leave();
    EXPECT_EQ(walker.Depth(), 1u);
  }
  return walked;
}

TEST(WindowsDirectoryWalk, ListsAsTheSearchDoesAndNeverEntersALink) {
  testsupport::TempDir dir;
  dir.WriteFile("root/a.txt", "12345");
  dir.WriteFile("root/big.bin", std::string(70000, 'x'));
  dir.WriteFile("root/sub/inner/deep.txt", "1");
  dir.MakeDirectory("root/sub/empty");
  // Lies outside the root and can be reached only through the link, so a walk that entered the
  // link would return "sub\link" as well.
  dir.WriteFile("target/hidden/never.txt", "123");
  testsupport::DirectoryLink link(dir / "root/sub/link", dir / "target");
  ASSERT_EQ(link.failure(), "");

  // The set has to match exactly: the empty directory must be walked too, and the link must be
  // absent.
  EXPECT_EQ(WalkAndCompare(dir / "root"), (std::set<std::string>{"", "sub", "sub\\inner", "sub\\empty"}));
  auto inRoot = SearchedEntries(dir / "root");
  // These check the search's own figures, so that the comparison above does not rest on two
  // equally wrong listings. Allocation is in whole units of the volume, hence at least the size
  // and not equal to it.
  EXPECT_EQ(inRoot["big.bin"].size, 70000);
  EXPECT_GE(inRoot["big.bin"].allocatedBytes, 70000);
  EXPECT_EQ(SearchedEntries(dir / "root\\sub")["link"].type, EntryType::Link);
}

// What a removal finds at `path`, below `root`, through its own handles.
std::optional<platform::EntryIdentity> ExaminedIdentity(const std::string& root, const std::string& path) {
  // Failing to reach the target, failing to examine it and a target without an identity all give
  // nullopt, so a caller must make sure there is a value before a match means anything.
  auto target = platform::RemovalTarget::Reach(root, path);
  if (!target) return std::nullopt;
  auto found = target.value().Examine();
  return found ? found.value().identity : std::nullopt;
}

// The walk names each file it lists, and each directory through its handle,
// exactly as a removal names what it opens, whichever ID class the volume
// lists with; the two names of a file are one identity.
TEST(WindowsDirectoryWalk, NamesEntriesAsARemovalDoes) {
  testsupport::TempDir dir;
  dir.WriteFile("root/a.txt", "12345");
  dir.WriteFile("root/sub/b.txt", "1");
  const std::string root = dir / "root";
  // Gives a.txt a second name in another directory, so the same identity has to turn up in two
  // separate listings.
  ASSERT_TRUE(::CreateHardLinkW(ToWide(dir / "root\\sub\\second.txt").value().c_str(),
                                ToWide(dir / "root\\a.txt").value().c_str(), nullptr));
  const auto file = ExaminedIdentity(root, dir / "root\\a.txt");
  const auto sub = ExaminedIdentity(root, dir / "root\\sub");
  // Two absent identities would compare equal, so both must exist, and differ, before they serve
  // as expected values.
  ASSERT_TRUE(file && sub);
  ASSERT_NE(file, sub);

  platform::DirectoryWalker walker(root);
  ASSERT_FALSE(walker.EnterRoot());
  platform::DirectoryListing listing;
  ASSERT_FALSE(walker.List(listing));
  EXPECT_EQ(listing.OwnIdentity(), ExaminedIdentity(root, root));
  std::map<std::string, std::optional<platform::EntryIdentity>> named;
  for (const auto& entry : listing.Entries()) named[std::string(listing.Name(entry))] = entry.identity;
  EXPECT_EQ(named["a.txt"], file);
  // Enter takes a name relative to the walker's current directory, here the root. The listing
  // object is then filled anew, while named keeps the identities found in both directories.
  ASSERT_FALSE(walker.Enter("sub"));
  ASSERT_FALSE(walker.List(listing));
  EXPECT_EQ(listing.OwnIdentity(), sub);
  for (const auto& entry : listing.Entries()) named[std::string(listing.Name(entry))] = entry.identity;
  EXPECT_EQ(named["second.txt"], file);
  // A different file must have a different identity; this would fail if every entry were given the
  // same one.
  EXPECT_TRUE(named["b.txt"] && named["b.txt"] != file);

  // The 64-bit IDs of the older class, widened, name the file as the removal does.
  ScopedHandle directory = OpenDirectory(root);
  ASSERT_TRUE(directory.valid());
  NtDirectoryCalls calls = SystemNtDirectoryCalls();
  // Refuses only the extended class, which makes PlanListing settle on the class with 64-bit IDs.
  // Other queries reach the real file system, so the IDs compared are real ones.
  calls.queryDirectory = [](HANDLE handle, void* buffer, ULONG size, FILE_INFORMATION_CLASS listingClass,
                            bool singleEntry, bool restart, ULONG& written) {
    written = 0;
    if (listingClass == platform::windows::kIdExtendedDirectoryClass) return kInvalidInfoClass;
    return SystemNtDirectoryCalls().queryDirectory(handle, buffer, size, listingClass, singleEntry, restart, written);
  };
  const ListingPlan plan = platform::windows::PlanListing(calls, directory.get());
  ASSERT_EQ(plan.listingClass, platform::windows::kIdBothDirectoryClass);
  std::optional<platform::EntryIdentity> listed;
  ASSERT_EQ(
      platform::windows::ListOpenedDirectory(calls, directory.get(), plan, platform::windows::ListingBuffer(plan).get(),
                                             [&listed](const NtDirectoryEntry& entry) {
                                               if (entry.name == L"a.txt") listed = entry.identity;
                                             }),
      0u);
  EXPECT_EQ(listed, file);
}

// A table of answers for the handle of the opened child, as Windows gives
// them where Wine cannot make the entry (Wine opens a host link as its target).
TEST(WindowsSubdirectoryOpen, ChecksThroughTheHandleWhatWasOpened) {
  // The child is a real directory and the open itself is real; only the answer about attributes
  // and tag comes from the table. The expected results therefore show that the decision rests on
  // that answer, and that the tag matters: the cloud folder is accepted although it is a reparse
  // point, while an unknown tag is refused.
  testsupport::TempDir dir;
  dir.MakeDirectory("child");
  ScopedHandle parent = OpenDirectory(dir.path());
  ASSERT_TRUE(parent.valid());
  struct Case {
    const char* name;
    NTSTATUS queryStatus;
    DWORD attributes;
    DWORD tag;
    DWORD expected;
  };
  const DWORD reparseDirectory = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  for (const Case& c : {
           Case{"a real directory", 0, FILE_ATTRIBUTE_DIRECTORY, 0, 0},
           Case{"a junction or mounted folder", 0, reparseDirectory, kMountPointTag, ERROR_DIRECTORY},
           Case{"a directory symbolic link", 0, reparseDirectory, kSymbolicLinkTag, ERROR_DIRECTORY},
           Case{"a reparse point of unknown tag", 0, reparseDirectory, 0, ERROR_DIRECTORY},
           Case{"a cloud placeholder folder", 0, reparseDirectory, kCloudTag, 0},
           Case{"a file", 0, FILE_ATTRIBUTE_ARCHIVE, 0, ERROR_DIRECTORY},
           Case{"a handle that cannot be asked", kAccessDenied, 0, 0, ERROR_ACCESS_DENIED},
       }) {
    NtDirectoryCalls calls = SystemNtDirectoryCalls();
    calls.queryAttributeTag = [&c](HANDLE, FILE_ATTRIBUTE_TAG_INFORMATION& tag) {
      tag.FileAttributes = c.attributes;
      tag.ReparseTag = c.tag;
      return c.queryStatus;
    };
    ScopedHandle child;
    EXPECT_EQ(platform::windows::OpenSubdirectory(calls, parent.get(), L"child", child), c.expected) << c.name;
    // A refused child must leave no handle behind, since a caller could otherwise go on to list
    // it.
    EXPECT_EQ(child.valid(), c.expected == 0) << c.name;
  }
  // With the real calls, a name that does not exist reports the error of the open, and a plain
  // file gives ERROR_DIRECTORY, the same code as a link.
  ScopedHandle missing;
  EXPECT_EQ(platform::windows::OpenSubdirectory(SystemNtDirectoryCalls(), parent.get(), L"missing", missing),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  dir.WriteFile("file.txt", "1");
  EXPECT_EQ(platform::windows::OpenSubdirectory(SystemNtDirectoryCalls(), parent.get(), L"file.txt", missing),
            static_cast<DWORD>(ERROR_DIRECTORY));
}

// The child is listed as a directory, then replaced by a link to a directory
// elsewhere before it is opened. Wine makes the swap; only the handle's
// answers are Windows' (a reparse point there is a junction).
TEST(WindowsSubdirectoryOpen, ADirectorySwappedForAJunctionAfterTheListingIsRefused) {
  testsupport::TempDir dir;
  dir.WriteFile("root/child/mine.txt", "1");
  dir.WriteFile("elsewhere/theirs.txt", "1");
  ScopedHandle root = OpenDirectory(dir / "root");
  ASSERT_TRUE(root.valid());
  const std::wstring childPath = ToWide(dir / "root\\child").value();
  NtDirectoryCalls calls = SystemNtDirectoryCalls();
  // Looks at the path at the moment of each query, so the same table answers truthfully before the
  // swap and reports a junction after it. The real status is passed on either way.
  calls.queryAttributeTag = [&childPath](HANDLE handle, FILE_ATTRIBUTE_TAG_INFORMATION& tag) {
    const NTSTATUS status = SystemNtDirectoryCalls().queryAttributeTag(handle, tag);
    if (::GetFileAttributesW(childPath.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) {
      tag.FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      tag.ReparseTag = kMountPointTag;
    }
    return status;
  };
  const ListingPlan plan = platform::windows::PlanListing(calls, root.get());
  std::vector<std::pair<std::string, EntryType>> listed;
  ASSERT_EQ(platform::windows::ListOpenedDirectory(
                calls, root.get(), plan, platform::windows::ListingBuffer(plan).get(),
                [&listed](const NtDirectoryEntry& entry) { listed.emplace_back(ToUtf8(entry.name), entry.type); }),
            0u);
  // Shows that the listing alone would have let the child be entered; the later refusal can only
  // come from the check at the opening.
  ASSERT_EQ(listed, (std::vector<std::pair<std::string, EntryType>>{{"child", EntryType::Directory}}));
  {
    // Opening succeeds before the swap, so the replaced call does not cause the refusal by itself.
    // The handle closes with this block, so the test holds none on the child when it is moved.
    ScopedHandle beforeSwap;
    ASSERT_EQ(platform::windows::OpenSubdirectory(calls, root.get(), L"child", beforeSwap), 0u);
  }

  ASSERT_TRUE(::MoveFileW(childPath.c_str(), ToWide(dir / "moved").value().c_str()));
  testsupport::DirectoryLink swapped(dir / "root\\child", dir / "elsewhere");
  ASSERT_EQ(swapped.failure(), "");
  ScopedHandle child;
  EXPECT_EQ(platform::windows::OpenSubdirectory(calls, root.get(), L"child", child),
            static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(child.valid());
}

// Lists through the given calls and plan and shapes the entries as SearchedEntries does, with
// zeros for directories. The result of the listing goes into error, and any entries delivered
// before a failure are still returned.
std::map<std::string, Listed> ListedWith(const NtDirectoryCalls& calls, HANDLE directory, const ListingPlan& plan,
                                         DWORD& error) {
  std::map<std::string, Listed> entries;
  error = platform::windows::ListOpenedDirectory(
      calls, directory, plan, platform::windows::ListingBuffer(plan).get(), [&entries](const NtDirectoryEntry& e) {
        // Splits the 64-bit time into the two halves of a FILETIME: the first cast keeps the low
        // 32 bits, the shift brings down the high ones.
        FILETIME written{static_cast<DWORD>(e.lastWriteTime), static_cast<DWORD>(e.lastWriteTime >> 32)};
        const bool directory = e.type == EntryType::Directory;
        entries[ToUtf8(e.name)] = {e.type, directory ? 0 : e.size,
                                   directory ? 0 : platform::windows::UnixSeconds(written),
                                   directory ? 0 : e.allocatedBytes};
      });
  return entries;
}

// Where a file system refuses a listing class the next is taken once for the
// whole walk, and each gives the same entries; any other failure is the
// directory's own and changes nothing.
TEST(WindowsListingPlan, FallsBackClassByClassOnlyWhereAClassIsRefused) {
  testsupport::TempDir dir;
  dir.WriteFile("a.txt", "12345");
  dir.WriteFile("sub/b.txt", "1");
  dir.MakeDirectory("empty");
  testsupport::DirectoryLink link(dir / "link", dir / "sub");
  ASSERT_EQ(link.failure(), "");
  ScopedHandle directory = OpenDirectory(dir.path());
  ASSERT_TRUE(directory.valid());
  const auto expected = SearchedEntries(dir.path());
  // The four are a.txt, sub, empty and link. Checking the count keeps a failed search from making
  // an empty listing look right.
  ASSERT_EQ(expected.size(), 4u);

  struct Case {
    const char* name;
    // Held as numbers because the replaced call records and looks up the class as an int.
    std::set<int> refused;  // classes the file system answers with "invalid class"
    NTSTATUS otherFailure;  // for every class, where not 0
    FILE_INFORMATION_CLASS expected;
  };
  for (const Case& c : {
           Case{"the extended class refused", {60}, 0, platform::windows::kIdBothDirectoryClass},
           Case{"both ID classes refused", {60, 37}, 0, platform::windows::kFullDirectoryClass},
           Case{"access denied is no refusal", {}, kAccessDenied, platform::windows::kIdExtendedDirectoryClass},
       }) {
    std::vector<int> asked;
    NtDirectoryCalls calls = SystemNtDirectoryCalls();
    calls.queryDirectory = [&c, &asked](HANDLE handle, void* buffer, ULONG size, FILE_INFORMATION_CLASS listingClass,
                                        bool singleEntry, bool restart, ULONG& written) {
      asked.push_back(listingClass);
      written = 0;
      // Comes before the refusal check so that the failure applies to whichever class is asked
      // for. As it is not the "invalid class" status, the plan must stay with the extended class.
      if (c.otherFailure != 0) return c.otherFailure;
      if (c.refused.count(listingClass)) return kInvalidInfoClass;
      return SystemNtDirectoryCalls().queryDirectory(handle, buffer, size, listingClass, singleEntry, restart, written);
    };
    const ListingPlan plan = platform::windows::PlanListing(calls, directory.get());
    EXPECT_EQ(plan.listingClass, c.expected) << c.name;
    // Drops the classes tried while planning; what is recorded from here on belongs to the
    // listing, which must ask for the planned class alone and not probe again.
    asked.clear();
    DWORD error = 0;
    const auto listed = ListedWith(calls, directory.get(), plan, error);
    EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [&](int listingClass) {
      return listingClass == plan.listingClass;
    })) << c.name;
    if (c.otherFailure != 0) {
      // The status must come back as a Win32 error code, and no entry may have been delivered.
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.name;
      EXPECT_TRUE(listed.empty()) << c.name;
    } else {
      EXPECT_EQ(error, 0u) << c.name;
      EXPECT_EQ(listed, expected) << c.name;
    }
  }
}

TEST(WindowsListingPlan, FetchesAtMost64KiBFromANetworkVolume) {
  testsupport::TempDir dir;
  dir.WriteFile("a.txt", "1");
  ScopedHandle directory = OpenDirectory(dir.path());
  ASSERT_TRUE(directory.valid());
  for (const bool network : {false, true}) {
    NtDirectoryCalls calls = SystemNtDirectoryCalls();
    // Only the reported kind of device changes; the directory listed is the same local one in both
    // rounds, so a difference in buffer size can come only from the plan.
    calls.queryDevice = [network](HANDLE, FILE_FS_DEVICE_INFORMATION& device) {
      device.DeviceType = network ? 0x14 : 0x8;  // network or disk file system
      device.Characteristics = 0;
      return NTSTATUS{0};
    };
    std::set<ULONG> sizes;
    calls.queryDirectory = [&sizes](HANDLE handle, void* buffer, ULONG size, FILE_INFORMATION_CLASS listingClass,
                                    bool singleEntry, bool restart, ULONG& written) {
      sizes.insert(size);
      return SystemNtDirectoryCalls().queryDirectory(handle, buffer, size, listingClass, singleEntry, restart, written);
    };
    const ListingPlan plan = platform::windows::PlanListing(calls, directory.get());
    // Queries made while planning may use another buffer size, so only those of the listing are
    // kept.
    sizes.clear();
    DWORD error = 0;
    EXPECT_EQ(ListedWith(calls, directory.get(), plan, error).size(), 1u);
    const ULONG expected = network ? 64 * 1024 : platform::windows::kLocalListingBytes;
    // A set with one element means every fetch of the listing used the same size: 65536 bytes for
    // the network, kLocalListingBytes otherwise.
    EXPECT_EQ(sizes, std::set<ULONG>{expected}) << (network ? "network" : "local");
  }
}

// Records as a file system fills them, for entries Wine cannot make: the tag
// of a reparse point is in EaSize in the older classes and in its own field
// in the extended one.
template <typename Record>
class RecordBuffer {
 public:
  // Adds one record after the last, with the name stored in place and without a terminator, since
  // FileNameLength gives its length in bytes.
  void Append(std::wstring_view name, DWORD attributes, DWORD eaSize, DWORD tag) {
    const std::size_t start = bytes_.size();
    // Rounds the record up to a multiple of 8, which keeps the 64-bit fields of the next one
    // aligned. In FILE_FULL_DIR_INFO the name starts at 68, so "." needs 70 bytes and takes 72.
    // The new bytes are zero, so the last record keeps a NextEntryOffset of 0, which marks the end
    // of the chain.
    bytes_.resize(start + (offsetof(Record, FileName) + name.size() * sizeof(wchar_t) + 7) / 8 * 8);
    // The offset counts from the previous record's own start, not from the buffer's. It is set
    // after the resize, because growing the vector may move the records.
    if (start > 0) at(last_).NextEntryOffset = static_cast<DWORD>(start - last_);
    last_ = start;
    Record& record = at(start);
    record.FileAttributes = attributes;
    record.FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    record.EaSize = eaSize;
    record.EndOfFile.QuadPart = 10;
    // Only the extended record has this field, so the line must be discarded at compile time for
    // the other two types.
    if constexpr (std::is_same_v<Record, FILE_ID_EXTD_DIR_INFO>) record.ReparsePointTag = tag;
    std::memcpy(record.FileName, name.data(), name.size() * sizeof(wchar_t));
  }
  const std::vector<char>& bytes() const { return bytes_; }

 private:
  // The reference is good only until the next resize, which is why last_ keeps an offset and not a
  // pointer.
  Record& at(std::size_t offset) { return *reinterpret_cast<Record*>(bytes_.data() + offset); }
  std::vector<char> bytes_;
  std::size_t last_ = 0;
};

template <typename Record>
std::map<std::string, EntryType> TypesFrom(FILE_INFORMATION_CLASS listingClass, bool tagInEaSize) {
  const DWORD reparseDirectory = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  RecordBuffer<Record> records;
  auto add = [&](std::wstring_view name, DWORD attributes, DWORD eaSize, DWORD tag) {
    // Where the class has no tag field, the tag replaces the given EaSize. So "with-attributes"
    // has 64 there only in the extended class, where it must not be taken for a tag.
    records.Append(name, attributes, tagInEaSize ? tag : eaSize, tag);
  };
  // Expected in none of the results: the listing has to drop this name itself.
  add(L".", FILE_ATTRIBUTE_DIRECTORY, 0, 0);
  add(L"junction", reparseDirectory, 0, kMountPointTag);
  add(L"cloud", reparseDirectory, 0, kCloudTag);
  add(L"with-attributes", FILE_ATTRIBUTE_ARCHIVE, 64, 0);
  NtDirectoryCalls calls = SystemNtDirectoryCalls();
  bool filled = false;
  calls.queryDirectory = [&](HANDLE, void* buffer, ULONG size, FILE_INFORMATION_CLASS asked, bool, bool,
                             ULONG& written) {
    written = 0;
    const std::vector<char>& bytes = records.bytes();
    // All records go out in one fetch, and the second call ends the listing. Being asked for
    // another class, or given too small a buffer, ends it at once, which leaves the map empty and
    // fails the comparison.
    if (filled || asked != listingClass || size < bytes.size()) return kNoMoreFiles;
    filled = true;
    std::memcpy(buffer, bytes.data(), bytes.size());
    written = static_cast<ULONG>(bytes.size());
    return NTSTATUS{0};
  };
  std::map<std::string, EntryType> types;
  // Built by hand instead of by PlanListing, so the class under test is used whatever the file
  // system supports.
  const ListingPlan plan{listingClass, platform::windows::kLocalListingBytes, std::nullopt};
  // The replaced query ignores its handle, so none is opened and null is passed.
  EXPECT_EQ(platform::windows::ListOpenedDirectory(
                calls, nullptr, plan, platform::windows::ListingBuffer(plan).get(),
                [&types](const NtDirectoryEntry& entry) { types[ToUtf8(entry.name)] = entry.type; }),
            0u);
  return types;
}

TEST(WindowsListing, TypesReparsePointsByTheTagEachClassReports) {
  // Junction and cloud have the same attributes and differ only in their tag. In the extended
  // class both have 0 in EaSize, so reading the tag from there could not tell them apart.
  const std::map<std::string, EntryType> expected{
      {"junction", EntryType::Link}, {"cloud", EntryType::Directory}, {"with-attributes", EntryType::File}};
  EXPECT_EQ(TypesFrom<FILE_ID_EXTD_DIR_INFO>(platform::windows::kIdExtendedDirectoryClass, false), expected);
  EXPECT_EQ(TypesFrom<FILE_ID_BOTH_DIR_INFO>(platform::windows::kIdBothDirectoryClass, true), expected);
  EXPECT_EQ(TypesFrom<FILE_FULL_DIR_INFO>(platform::windows::kFullDirectoryClass, true), expected);
}

}  // namespace
