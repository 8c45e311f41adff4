// Tree removal on Windows. Under Wine a Windows program must never delete a
// link (that acts on its target there), so links are left to the POSIX
// tests and to the entry rules' own tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SystemText.h"
#include "TempDir.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/RemoveTree.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace {

using platform::windows::ToWide;

void SetAttributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(::SetFileAttributesW(ToWide(path).value().c_str(), attributes)) << path;
}

bool Exists(const std::string& path) { return platform::GetFileStatus(path).ok(); }

TEST(WindowsRemoveTree, RemovesReadOnlyFilesAndDirectoriesInNameOrder) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/b/read-only.txt", "b");
  dir.WriteFile("tree/a/inner/c.txt", "c");
  dir.WriteFile("tree/z.txt", "z");
  SetAttributes(dir / "tree/b/read-only.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(dir / "tree/a/inner", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
  SetAttributes(dir / "tree/a", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);

  std::vector<std::string> opened;
  auto error = platform::RemoveTree(dir / "tree", [&](const std::string& path) { opened.push_back(path); });
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(Exists(dir / "tree"));
  EXPECT_EQ(opened, (std::vector<std::string>{dir / "tree", dir / "tree/a", dir / "tree/a/inner", dir / "tree/b"}));
}

TEST(WindowsRemoveTree, MissingPathsCountAsRemovedAndAFileMayBeTheRoot) {
  testsupport::TempDir dir;
  for (const std::string& path : {dir / "missing", dir / "missing/parent/too", std::string()}) {
    auto error = platform::RemoveTree(path);
    EXPECT_FALSE(error) << "'" << path << "': " << error->Message();
  }
  dir.WriteFile("file.txt", "x");
  SetAttributes(dir / "file.txt", FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(platform::RemoveTree(dir / "file.txt"));
  EXPECT_FALSE(Exists(dir / "file.txt"));
}

TEST(WindowsRemoveTree, GoesOnPastAFileInUseAndReportsItFirst) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/a-busy/inside.txt", "x");
  dir.WriteFile("tree/b/file.txt", "x");
  dir.WriteFile("tree/c.txt", "x");
  // Open without delete sharing: nobody can remove it meanwhile.
  HANDLE busy = ::CreateFileW(ToWide(dir / "tree/a-busy/inside.txt").value().c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  auto error = platform::RemoveTree(dir / "tree");
  ::CloseHandle(busy);

  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(), "remove " + (dir / "tree/a-busy/inside.txt") + ": " +
                                  platform::windows::SystemMessage(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(Exists(dir / "tree/a-busy/inside.txt"));
  EXPECT_FALSE(Exists(dir / "tree/b"));
  EXPECT_FALSE(Exists(dir / "tree/c.txt"));
}

TEST(WindowsRemoveTree, DeepTreeBeyondTheOldPathLimit) {
  testsupport::TempDir dir;
  std::string deep = dir / "deep";
  for (int level = 0; deep.size() < 600; ++level) deep = platform::JoinPath(deep, "level-" + std::to_string(level));
  ASSERT_FALSE(platform::CreateDirectories(deep));
  ASSERT_FALSE(platform::WriteWholeFile(platform::JoinPath(deep, "file.txt"), "x"));
  auto error = platform::RemoveTree(dir / "deep");
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(Exists(dir / "deep"));
}

}  // namespace
