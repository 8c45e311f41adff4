// The space on disk an analysis finds on Windows, against each file's
// allocation as its own handle reports it: Windows' listings do not say how
// many names a file has, yet each file counts once, in the directory of its
// name first in path order, however many threads walk.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ExpectedTree.h"
#include "HardLinkTree.h"
#include "ThreadCountComparison.h"

namespace {

std::int64_t Allocated(const std::string& path) {
  HANDLE file =
      ::CreateFileW(testsupport::FromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  FILE_STANDARD_INFO standard{};
  const bool read = ::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard);
  ::CloseHandle(file);
  return read ? standard.AllocationSize.QuadPart : -1;
}

TEST(OnDiskWindows, AHardLinkedFileCountsInTheDirectoryOfItsFirstName) {
  auto tree = testsupport::AnalyzeHardLinkTree();
  ASSERT_EQ(tree->failure, "");
  const std::int64_t file = Allocated(tree->dir / "b/file");
  const std::int64_t other = Allocated(tree->dir / "a/other");
  ASSERT_GT(file, 0);
  ASSERT_GE(other, 0);
  // Windows' listings give directories no space of their own.
  EXPECT_EQ(tree->root->OnDisk, file + 2 * other);
  EXPECT_EQ(tree->a->OnDisk, file + other);
  EXPECT_EQ(tree->b->OnDisk, 0);
  EXPECT_EQ(tree->c->OnDisk, other);
  EXPECT_EQ(tree->d->OnDisk, other);
  // Size still counts every name.
  EXPECT_EQ(tree->root->Size, 3 * 40000 + 2);

  testsupport::AnalysisOutcome oneThread;
  EXPECT_EQ(testsupport::DifferenceFromOneThread(tree->dir.path(), 255, oneThread, {2, 4}), "");
}

}  // namespace
