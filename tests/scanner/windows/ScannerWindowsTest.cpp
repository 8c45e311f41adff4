// The scanner on the Windows file system: directory links, names that ignore
// case, and read-only files.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "DirectoryLink.h"
#include "HeldFile.h"
#include "ScanRecorder.h"
#include "TempDir.h"
#include "platform/FileSystem.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Messages;

// The link's size as the system lists it, found without the platform layer.
std::int64_t ListedSize(const std::string& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW(platform::windows::ToWide(path).value().c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  ::FindClose(find);
  return static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

// Under Wine the link is a host link, which a Windows program there must never
// delete (that would act on its target); the test only scans.
TEST(WindowsScan, DirectoryLinkIsMatchedByNameAsAFileAndNeverEntered) {
  testsupport::TempDir dir;
  dir.WriteFile("target/inside.tmp", "0123456789");
  dir.WriteFile("location/plain.tmp", "abc");
  testsupport::DirectoryLink link(dir / "location/dirlink.tmp", dir / "target");
  ASSERT_EQ(link.failure(), "");

  auto run = testsupport::ScanLocations({{dir / "location", "*.tmp"}});
  const std::int64_t linkSize = ListedSize(dir / "location/dirlink.tmp");
  ASSERT_GE(linkSize, 0);
  EXPECT_EQ(testsupport::Shown(run.result.Files),
            (std::vector<testsupport::ShownFile>{{dir / "location/dirlink.tmp", linkSize, 0, "dirlink.tmp"},
                                                 {dir / "location/plain.tmp", 3, 0, "plain.tmp"}}));
  EXPECT_TRUE(run.result.Errors.empty());
  for (const auto& message : run.messages) EXPECT_EQ(message.find("inside.tmp"), std::string::npos) << message;
  EXPECT_TRUE(platform::GetFileStatus(dir / "target/inside.tmp").ok());
}

TEST(WindowsRemoveFiles, ReadOnlyFileIsRemovedAndCounted) {
  testsupport::TempDir dir;
  dir.WriteFile("locked.tmp", "12345");
  dir.WriteFile("plain.tmp", "1");
  ASSERT_TRUE(::SetFileAttributesW(platform::windows::ToWide(dir / "locked.tmp").value().c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

  testsupport::ScanRecorder recorder({{dir.path(), "*.tmp"}});
  auto scanned = recorder.scanner.Scan();
  ASSERT_EQ(scanned.TotalCount, 2);
  auto removed = recorder.scanner.RemoveFiles(scanned);
  EXPECT_EQ(removed.RemovedCount, 2);
  EXPECT_EQ(removed.FreedSize, 6);
  EXPECT_TRUE(removed.Errors.empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A read-only file that resists even without the attribute gets it back.
TEST(WindowsRemoveFiles, ReadOnlyFileThatStaysKeepsItsAttribute) {
  testsupport::TempDir dir;
  dir.WriteFile("held.tmp", "12345");
  const std::wstring held = platform::windows::ToWide(dir / "held.tmp").value();
  ASSERT_TRUE(::SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY));
  const DWORD attributes = ::GetFileAttributesW(held.c_str());
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);

  testsupport::ScanRecorder recorder({{dir.path(), "*.tmp"}});
  auto scanned = recorder.scanner.Scan();
  ASSERT_EQ(scanned.TotalCount, 1);
  auto removed = [&] {
    testsupport::HeldFile holder(dir / "held.tmp");
    return recorder.scanner.RemoveFiles(scanned);
  }();

  const std::string path = dir / "held.tmp";
  EXPECT_EQ(removed.Errors, std::vector<std::string>{"Failed to remove " + path + ": remove " + path + ": " +
                                                     platform::windows::SystemMessage(ERROR_SHARING_VIOLATION)});
  EXPECT_EQ(::GetFileAttributesW(held.c_str()), attributes);
}

// Names ignore case and either slash separates: the same folder under
// another spelling, as the default locations can name it twice, is listed once.
TEST(WindowsScan, SameFolderUnderAnotherSpellingIsListedOnce) {
  testsupport::TempDir dir;
  dir.WriteFile("Loc/a.tmp", "abc");
  std::string shouted = dir / "Loc";
  std::transform(shouted.begin(), shouted.end(), shouted.begin(), [](char c) {
    return c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });

  testsupport::ScanRecorder recorder({{dir / "Loc", "*"}, {shouted, "*"}});
  auto scanned = recorder.scanner.Scan();
  EXPECT_EQ(recorder.messages,
            (Messages{"Scanning: " + (dir / "Loc") + " (*)", "Found: " + (dir / "Loc/a.tmp") + " (3 B)",
                      "Scanning: " + shouted + " (*)", testsupport::ScanComplete(1, "3 B")}));
  auto removed = recorder.scanner.RemoveFiles(scanned);
  EXPECT_EQ(removed.RemovedCount, 1);
  EXPECT_TRUE(removed.Errors.empty());
}

// Drive roots and the system's folders are never listed, however they are written.
TEST(WindowsScan, ProtectedFoldersAreSkippedUnlisted) {
  wchar_t windows[MAX_PATH + 1];
  const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH + 1);
  ASSERT_GT(length, 0u);
  const std::string folder = platform::windows::ToUtf8(std::wstring_view(windows, length));
  std::string lower = folder;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  for (const std::string& location :
       {std::string("C:\\"), std::string("C:/"), folder, lower + "/", folder + "\\system32"}) {
    auto run = testsupport::ScanLocations({{location, "no-such-file"}});
    EXPECT_EQ(run.messages,
              (Messages{"Scanning: " + location + " (no-such-file)", "Skipped: " + location + " is a protected folder",
                        testsupport::ScanComplete(0, "0 B")}));
  }
  testsupport::TempDir dir;
  auto run = testsupport::ScanLocations({{dir.path(), "*"}});
  EXPECT_EQ(run.result.Locations.size(), 1u);
}

}  // namespace
