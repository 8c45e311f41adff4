#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TempDir.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/RemoveTree.h"
#include "platform/windows/Unicode.h"

using platform::windows::ToWide;

namespace {

bool Exists(const std::string& path) { return ::GetFileAttributesW(ToWide(path).value().c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeReadOnly(const std::string& path) {
  const std::wstring wide = ToWide(path).value();
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), ::GetFileAttributesW(wide.c_str()) | FILE_ATTRIBUTE_READONLY));
}

TEST(WindowsRemoveTree, RemovesReadOnlyFilesAndDirectories) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/read-only.txt", "x");
  dir.WriteFile("tree/read-only-dir/inner/file.txt", "x");
  dir.WriteFile("tree/plain/file.txt", "x");
  MakeReadOnly(dir / "tree/read-only.txt");
  MakeReadOnly(dir / "tree/read-only-dir/inner/file.txt");
  MakeReadOnly(dir / "tree/read-only-dir/inner");
  MakeReadOnly(dir / "tree/read-only-dir");

  int probes = 0;
  auto error = platform::RemoveTree(dir / "tree", [&](const std::string&) { ++probes; });
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(Exists(dir / "tree"));
  EXPECT_EQ(probes, 3);  // read-only-dir, inner, plain: the root is not a listed directory
}

TEST(WindowsRemoveTree, RemovesTreesBeyondTheOldPathLimit) {
  testsupport::TempDir dir;
  std::string deep = dir / "tree";
  for (int level = 0; deep.size() < 400; ++level) {
    deep = platform::JoinPath(deep, "a-rather-long-directory-name-" + std::to_string(level));
  }
  ASSERT_FALSE(platform::CreateDirectories(deep));
  ASSERT_FALSE(platform::WriteWholeFile(platform::JoinPath(deep, "junk.log"), "12345"));

  auto error = platform::RemoveTree(dir / "tree");
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(Exists(dir / "tree"));
}

TEST(WindowsRemoveTree, MissingPathOrFileRoot) {
  testsupport::TempDir dir;
  EXPECT_FALSE(platform::RemoveTree(dir / "missing"));
  EXPECT_FALSE(platform::RemoveTree(dir / "missing\\below"));
  EXPECT_FALSE(platform::RemoveTree(""));
  dir.WriteFile("file.txt", "x");
  EXPECT_FALSE(platform::RemoveTree(dir / "file.txt"));
  EXPECT_FALSE(Exists(dir / "file.txt"));
}

TEST(WindowsRemoveTree, FileHeldOpenFailsAloneAndIsNamed) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/a/held.txt", "x");
  dir.WriteFile("tree/a/other.txt", "x");
  dir.WriteFile("tree/b/file.txt", "x");
  // Open as another program would, without letting anyone delete it.
  HANDLE held = ::CreateFileW(ToWide(dir / "tree/a/held.txt").value().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto error = platform::RemoveTree(dir / "tree");
  ::CloseHandle(held);

  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message().rfind("open " + (dir / "tree\\a\\held.txt") + ": ", 0), 0u) << error->Message();
  EXPECT_TRUE(Exists(dir / "tree/a/held.txt"));
  EXPECT_FALSE(Exists(dir / "tree/a/other.txt"));
  EXPECT_FALSE(Exists(dir / "tree/b"));
}

}  // namespace
