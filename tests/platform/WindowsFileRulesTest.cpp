#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WindowsFileRules.h"

namespace {

using platform::EntryType;

constexpr std::uint32_t kReadOnly = platform::kWindowsReadOnlyAttribute;
constexpr std::uint32_t kDirectory = platform::kWindowsDirectoryAttribute;
constexpr std::uint32_t kReparsePoint = platform::kWindowsReparsePointAttribute;
constexpr std::uint32_t kHidden = 0x2, kSystem = 0x4, kArchive = 0x20;
constexpr std::uint32_t kAccessDenied = 5, kFileNotFound = 2, kDirectoryNotEmpty = 145, kDirectoryNameInvalid = 267;
constexpr std::uint32_t kSharingViolation = 32;

TEST(WindowsEntryType, AnyReparsePointIsALinkNeverADirectory) {
  EXPECT_EQ(platform::WindowsEntryType(kDirectory | kReparsePoint), EntryType::Link);  // junction, directory link
  EXPECT_EQ(platform::WindowsEntryType(kReparsePoint | kArchive), EntryType::Link);    // file link, placeholder
  EXPECT_EQ(platform::WindowsEntryType(kDirectory), EntryType::Directory);
  EXPECT_EQ(platform::WindowsEntryType(kDirectory | kHidden | kSystem), EntryType::Directory);
  EXPECT_EQ(platform::WindowsEntryType(kArchive), EntryType::File);
  EXPECT_EQ(platform::WindowsEntryType(kHidden | kSystem | kReadOnly), EntryType::File);
  EXPECT_EQ(platform::WindowsEntryType(0), EntryType::File);
}

// A path as the remove operation meets it: how each call ends, and the calls
// made, in order.
struct FakeEntry {
  std::uint32_t attributes;
  std::vector<std::uint32_t> deleteFileResults;  // one per call, in order
  std::uint32_t removeDirectoryResult;
  std::uint32_t setAttributesResult = 0;
  std::vector<std::string> calls = {};

  platform::WindowsRemoveCalls Calls() {
    return {
        [this] {
          calls.push_back("DeleteFile");
          std::uint32_t result = deleteFileResults.front();
          if (deleteFileResults.size() > 1) deleteFileResults.erase(deleteFileResults.begin());
          return result;
        },
        [this] {
          calls.push_back("RemoveDirectory");
          return removeDirectoryResult;
        },
        [this](std::uint32_t& current) {
          calls.push_back("GetAttributes");
          current = attributes;
          return std::uint32_t{0};
        },
        [this](std::uint32_t changed) {
          calls.push_back("SetAttributes " + std::to_string(changed));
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
  FakeEntry entry = GetParam().entry;
  EXPECT_EQ(platform::RemoveWindowsEntry(entry.Calls()), GetParam().expectedError);
  EXPECT_EQ(entry.calls, GetParam().expectedCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveWindowsEntryTest,
    testing::Values(
        RemoveCase{"PlainFile", {kArchive, {0}, kDirectoryNameInvalid}, 0, {"DeleteFile"}},
        RemoveCase{"FileLink", {kArchive | kReparsePoint, {0}, kDirectoryNameInvalid}, 0, {"DeleteFile"}},
        // A junction or directory link goes as a link by the directory removal;
        // nothing below it is looked at.
        RemoveCase{"DirectoryLink",
                   {kDirectory | kReparsePoint, {kAccessDenied}, 0},
                   0,
                   {"DeleteFile", "RemoveDirectory"}},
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
        RemoveCase{"ReadOnlyFileStillInUse",
                   {kArchive | kReadOnly, {kAccessDenied, kSharingViolation}, kDirectoryNameInvalid},
                   kSharingViolation,
                   {"DeleteFile", "RemoveDirectory", "GetAttributes", "SetAttributes 32", "DeleteFile",
                    "SetAttributes 33"}},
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

TEST(RemoveWindowsEntry, ReportsTheFileErrorWhenTheAttributesCannotBeRead) {
  std::vector<std::string> calls = {};
  platform::WindowsRemoveCalls failing{
      [&] { return calls.push_back("DeleteFile"), kAccessDenied; },
      [&] { return calls.push_back("RemoveDirectory"), kDirectoryNameInvalid; },
      [&](std::uint32_t&) { return calls.push_back("GetAttributes"), kAccessDenied; },
      [&](std::uint32_t) { return calls.push_back("SetAttributes"), std::uint32_t{0}; },
  };
  EXPECT_EQ(platform::RemoveWindowsEntry(failing), kAccessDenied);
  EXPECT_EQ(calls, (std::vector<std::string>{"DeleteFile", "RemoveDirectory", "GetAttributes"}));
}

}  // namespace
