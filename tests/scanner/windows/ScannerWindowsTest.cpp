// The scanner on the Windows file system: directory links and read-only files.
#include <windows.h>

#include <gtest/gtest.h>

#include "DirectoryLink.h"
#include "ScanRecorder.h"
#include "TempDir.h"
#include "platform/FileSystem.h"
#include "platform/windows/Unicode.h"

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
  EXPECT_EQ(run.result.Files,
            (std::vector<scanner::FileInfo>{{dir / "location/dirlink.tmp", linkSize}, {dir / "location/plain.tmp", 3}}));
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
  auto listing = platform::ListDirectory(dir.path());
  ASSERT_TRUE(listing.ok());
  EXPECT_TRUE(listing.value().empty());
}

}  // namespace
