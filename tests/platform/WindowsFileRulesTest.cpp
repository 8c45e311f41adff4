/*
 * Checks two sets of Windows rules without touching a disk: how attributes and a reparse tag
 * decide an entry's type, and which calls a removal makes for which errors. The first is a plain
 * table of inputs and results. For the second, FakeEntry plays the path: it answers each call from
 * a script, keeps its attributes up to date and logs what was called. The tests compare both the
 * final error and the log, because a wrong order of calls can still end in the right error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WindowsErrorCodes.h"
#include "platform/WindowsFileRules.h"

namespace {

using platform::EntryType;

constexpr std::uint32_t kReadOnly = platform::kWindowsReadOnlyAttribute;
constexpr std::uint32_t kDirectory = platform::kWindowsDirectoryAttribute;
constexpr std::uint32_t kReparsePoint = platform::kWindowsReparsePointAttribute;
// The archive bit is 32 in decimal and read-only adds 1, which is how 32 and 33 come to stand in
// the expected SetAttributes calls further down.
constexpr std::uint32_t kHidden = 0x2, kSystem = 0x4, kArchive = 0x20;
using namespace platform::winerror;

// Reparse tags as the system reports them.
constexpr std::uint32_t kSymbolicLink = 0xA000000C, kMountPoint = 0xA0000003;     // junctions and mounted folders
// These tags lack the bit 0x20000000 that marks a name surrogate, a tag whose entry stands for
// another one. The symbolic link and mount point tags have it: 0xA0000003 contains it, 0x9000001A
// does not.
constexpr std::uint32_t kCloudPlaceholder = 0x9000001A, kCloudRoot = 0x9000601A;  // OneDrive: IO_REPARSE_TAG_CLOUD_*
constexpr std::uint32_t kDeduplicated = 0x80000013, kCompressed = 0x80000017;     // IO_REPARSE_TAG_DEDUP, _WOF
constexpr std::uint32_t kAppExecutionAlias = 0x8000001B, kLinuxSocket = 0x80000023;
constexpr std::uint32_t kProjectedFile = 0x9000001C;     // IO_REPARSE_TAG_PROJFS
// Set on the cloud file to show that data missing from the disk does not change the type.
constexpr std::uint32_t kRecallOnDataAccess = 0x400000;  // a cloud file's data is not on the disk

struct TypeCase {
  const char* name;
  std::uint32_t attributes;
  std::uint32_t reparseTag;
  EntryType expected;
};

void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

class WindowsEntryTypeTest : public testing::TestWithParam<TypeCase> {};

// The surrogate bit alone does not decide every row: the DFS tag 0x8000000A and a missing tag lack
// it and still count as links. The reparse attribute is the precondition, so without it the tag is
// ignored.
TEST_P(WindowsEntryTypeTest, OnlyANameSurrogateIsALink) {
  EXPECT_EQ(platform::WindowsEntryType(GetParam().attributes, GetParam().reparseTag), GetParam().expected);
}

// The type decides whether a directory is walked, so mistakes cost something both ways: a junction
// taken for a directory would lead outside the tree, while a cloud folder taken for a link would
// be left unvisited. With a tag that is no link, the directory attribute alone chooses between
// Directory and File.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsEntryTypeTest,
    testing::Values(TypeCase{"PlainFile", kArchive, 0, EntryType::File},
                    TypeCase{"NoAttributes", 0, 0, EntryType::File},
                    TypeCase{"HiddenSystemReadOnlyFile", kHidden | kSystem | kReadOnly, 0, EntryType::File},
                    TypeCase{"PlainDirectory", kDirectory, 0, EntryType::Directory},
                    TypeCase{"HiddenSystemDirectory", kDirectory | kHidden | kSystem, 0, EntryType::Directory},
                    // A tag on an entry without the reparse attribute means nothing.
                    TypeCase{"StaleTagOnAFile", kArchive, kSymbolicLink, EntryType::File},
                    TypeCase{"StaleTagOnADirectory", kDirectory, kMountPoint, EntryType::Directory},
                    TypeCase{"DirectorySymbolicLink", kDirectory | kReparsePoint, kSymbolicLink, EntryType::Link},
                    TypeCase{"FileSymbolicLink", kArchive | kReparsePoint, kSymbolicLink, EntryType::Link},
                    TypeCase{"Junction", kDirectory | kReparsePoint, kMountPoint, EntryType::Link},
                    TypeCase{"DfsLink", kDirectory | kReparsePoint, 0x8000000A, EntryType::Link},
                    TypeCase{"ReadOnlyJunction", kDirectory | kReparsePoint | kReadOnly, kMountPoint, EntryType::Link},
                    // Unknown tag (Wine reports none): never walked into.
                    TypeCase{"UntaggedDirectory", kDirectory | kReparsePoint, 0, EntryType::Link},
                    TypeCase{"UntaggedFile", kArchive | kReparsePoint, 0, EntryType::Link},
                    TypeCase{"CloudFolder", kDirectory | kReparsePoint, kCloudPlaceholder, EntryType::Directory},
                    TypeCase{"CloudSyncRoot", kDirectory | kReparsePoint | kReadOnly, kCloudRoot, EntryType::Directory},
                    TypeCase{"CloudFile", kArchive | kReparsePoint | kRecallOnDataAccess, kCloudPlaceholder,
                             EntryType::File},
                    TypeCase{"DeduplicatedFile", kArchive | kReparsePoint, kDeduplicated, EntryType::File},
                    TypeCase{"CompressedSystemFile", kArchive | kReparsePoint, kCompressed, EntryType::File},
                    TypeCase{"ProjectedFolder", kDirectory | kReparsePoint, kProjectedFile, EntryType::Directory},
                    // An alias is a small file of its own; nothing walks or deletes through it.
                    TypeCase{"AppExecutionAlias", kArchive | kReparsePoint, kAppExecutionAlias, EntryType::File},
                    TypeCase{"UnixSocket", kArchive | kReparsePoint, kLinuxSocket, EntryType::File}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// A path as the remove operation meets it: how each call ends, and the calls
// made, in order.
struct FakeEntry {
  // Changes during a run: a successful SetAttributes writes here, and a later GetAttributes would
  // report the new value.
  std::uint32_t attributes;
  std::vector<std::uint32_t> deleteFileResults;  // one per call, in order
  std::uint32_t removeDirectoryResult;
  // The defaults of this field and of the log let table rows stop after the third value; a fourth
  // one makes SetAttributes fail.
  std::uint32_t setAttributesResult = 0;
  std::vector<std::string> calls = {};

  // The returned functions hold a pointer to this entry, so it must outlive them and stay where it
  // is. The log and the attributes they change are those of this very object, not of a copy.
  platform::WindowsRemoveCalls Calls() {
    return {
        [this] {
          calls.push_back("DeleteFile");
          // There must be at least one result, because front() on an empty vector is undefined.
          std::uint32_t result = deleteFileResults.front();
          // Used results are dropped but the last one stays and repeats. With {kAccessDenied, 0}
          // the first deletion is refused and every later one succeeds.
          if (deleteFileResults.size() > 1) deleteFileResults.erase(deleteFileResults.begin());
          return result;
        },
        [this] {
          calls.push_back("RemoveDirectory");
          return removeDirectoryResult;
        },
        [this](std::uint32_t& current) {
          calls.push_back("GetAttributes");
          // The attributes go out through the reference, while the return value is the error code,
          // here always success.
          current = attributes;
          return std::uint32_t{0};
        },
        [this](std::uint32_t changed) {
          // Logs the whole new value in decimal, so a row also proves that the other attributes
          // were kept.
          calls.push_back("SetAttributes " + std::to_string(changed));
          // A refused change leaves the attributes as they were, as on a real file.
          if (setAttributesResult == 0) attributes = changed;
          return setAttributesResult;
        },
    };
  }
};

struct RemoveCase {
  const char* name;
  FakeEntry entry;
  std::uint32_t expectedError;
  std::vector<std::string> expectedCalls;
};

void PrintTo(const RemoveCase& c, std::ostream* out) { *out << c.name; }

class RemoveWindowsEntryTest : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveWindowsEntryTest, DecidesLikeTheWindowsRemoveOperation) {
  // The parameter is const and the calls change the entry, so the test works on its own copy and
  // reads the log from that same copy afterwards.
  FakeEntry entry = GetParam().entry;
  EXPECT_EQ(platform::RemoveWindowsEntry(entry.Calls()), GetParam().expectedError);
  EXPECT_EQ(entry.calls, GetParam().expectedCalls);
}

// DeleteFile comes first and RemoveDirectory only after it fails; success in either ends the
// operation. If both fail for different reasons, the attributes tell whose error to report: the
// directory's for a directory, the file's for a file. A read-only file refused with kAccessDenied
// has the attribute cleared and is deleted again. In ReadOnlyFileStillInUse that takes 33 to 32,
// and since the second deletion fails too, 33 is put back so that a failed removal leaves the file
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, RemoveWindowsEntryTest,
    testing::Values(
        RemoveCase{"PlainFile", {kArchive, {0}, kDirectoryNameInvalid}, 0, {"DeleteFile"}},
        RemoveCase{"FileLink", {kArchive | kReparsePoint, {0}, kDirectoryNameInvalid}, 0, {"DeleteFile"}},
        // A junction or directory link goes as a link by the directory removal;
        // nothing below it is looked at.
        RemoveCase{
            "DirectoryLink", {kDirectory | kReparsePoint, {kAccessDenied}, 0}, 0, {"DeleteFile", "RemoveDirectory"}},
        RemoveCase{"EmptyDirectory", {kDirectory, {kAccessDenied}, 0}, 0, {"DeleteFile", "RemoveDirectory"}},
        RemoveCase{"DirectoryWithContents",
                   {kDirectory, {kAccessDenied}, kDirectoryNotEmpty},
                   kDirectoryNotEmpty,
                   {"DeleteFile", "RemoveDirectory", "GetAttributes"}},
        RemoveCase{"ReadOnlyDirectoryLinkIsNoFile",
                   {kDirectory | kReparsePoint | kReadOnly, {kAccessDenied}, kDirectoryNotEmpty},
                   kDirectoryNotEmpty,
                   {"DeleteFile", "RemoveDirectory", "GetAttributes"}},
        RemoveCase{"ReadOnlyFile",
                   {kArchive | kReadOnly, {kAccessDenied, 0}, kDirectoryNameInvalid},
                   0,
                   {"DeleteFile", "RemoveDirectory", "GetAttributes", "SetAttributes 32", "DeleteFile"}},
        RemoveCase{
            "ReadOnlyFileStillInUse",
            {kArchive | kReadOnly, {kAccessDenied, kSharingViolation}, kDirectoryNameInvalid},
            kSharingViolation,
            {"DeleteFile", "RemoveDirectory", "GetAttributes", "SetAttributes 32", "DeleteFile", "SetAttributes 33"}},
        RemoveCase{"ReadOnlyFileWhoseAttributeStays",
                   {kArchive | kReadOnly, {kAccessDenied}, kDirectoryNameInvalid, kAccessDenied},
                   kAccessDenied,
                   {"DeleteFile", "RemoveDirectory", "GetAttributes", "SetAttributes 32"}},
        RemoveCase{"FileInUse",
                   {kArchive, {kSharingViolation}, kDirectoryNameInvalid},
                   kSharingViolation,
                   {"DeleteFile", "RemoveDirectory", "GetAttributes"}},
        // The same reason twice needs no further look.
        RemoveCase{"Missing", {0, {kFileNotFound}, kFileNotFound}, kFileNotFound, {"DeleteFile", "RemoveDirectory"}}),
    [](const testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

// FakeEntry can always read its attributes, so this case needs its own set of calls.
TEST(RemoveWindowsEntry, ReportsTheFileErrorWhenTheAttributesCannotBeRead) {
  std::vector<std::string> calls = {};
  // Each function logs its name through the comma operator and then returns the value after the
  // comma.
  platform::WindowsRemoveCalls failing{
      [&] { return calls.push_back("DeleteFile"), kAccessDenied; },
      [&] { return calls.push_back("RemoveDirectory"), kDirectoryNameInvalid; },
      [&](std::uint32_t&) { return calls.push_back("GetAttributes"), kAccessDenied; },
      [&](std::uint32_t) { return calls.push_back("SetAttributes"), std::uint32_t{0}; },
  };
  // The directory removal's kDirectoryNameInvalid must not come out, as it would only say that the
  // entry is no directory and hide why the deletion failed.
  EXPECT_EQ(platform::RemoveWindowsEntry(failing), kAccessDenied);
  // With unknown attributes nothing may be changed, so SetAttributes must not appear and no second
  // deletion is tried.
  EXPECT_EQ(calls, (std::vector<std::string>{"DeleteFile", "RemoveDirectory", "GetAttributes"}));
}

}  // namespace
