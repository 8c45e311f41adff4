/*
 * Runs the file functions against real files in a temporary directory that each test makes for
 * itself. Status and opening return a result holding a value or an error, while creating and
 * writing return only an optional error, so EXPECT_FALSE on those means success.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "platform/FileSystem.h"

namespace {

TEST(GetFileStatus, TellsFilesDirectoriesAndMissingPaths) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "abc");
  EXPECT_TRUE(platform::GetFileStatus("").error().IsNotFound());
  EXPECT_TRUE(platform::GetFileStatus(dir / "missing").error().IsNotFound());
  // A missing parent counts as not found just like a missing last name.
  EXPECT_TRUE(platform::GetFileStatus(dir / "missing/child").error().IsNotFound());
  auto file = platform::GetFileStatus(dir / "file");
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(file.value().isDirectory);
  EXPECT_EQ(file.value().size, 3);
  auto directory = platform::GetFileStatus(dir.path());
  ASSERT_TRUE(directory.ok());
  EXPECT_TRUE(directory.value().isDirectory);
}

TEST(CreateDirectories, CreatesParentsAcceptsExistingAndStopsAtAFile) {
  testsupport::TempDir dir;
  EXPECT_FALSE(platform::CreateDirectories(dir / "a/b/c"));
  auto created = platform::GetFileStatus(dir / "a/b/c");
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(created.value().isDirectory);
  // Creating a directory that exists already is a success; a file at the path or in the middle of
  // it is an error.
  EXPECT_FALSE(platform::CreateDirectories(dir / "a/b/c"));
  dir.WriteFile("file", "");
  EXPECT_TRUE(platform::CreateDirectories(dir / "file"));
  EXPECT_TRUE(platform::CreateDirectories(dir / "file/sub"));
}

TEST(Files, WriteReplacesContentsAndReadsBack) {
  testsupport::TempDir dir;
  ASSERT_FALSE(platform::WriteWholeFile(dir / "f", "longer text"));
  // The second text is shorter on purpose: without truncation the file would read "tester text",
  // which fits the 16-byte buffer and would show.
  ASSERT_FALSE(platform::WriteWholeFile(dir / "f", "test"));
  auto in = platform::InputFile::Open(dir / "f");
  ASSERT_TRUE(in.ok()) << in.error().Message();
  char buffer[16];
  auto count = in.value().Read(buffer);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(std::string(buffer, count.value()), "test");
  // A count of zero with no error marks the end of the file, which read loops rely on to stop.
  EXPECT_EQ(in.value().Read(buffer).value(), 0u);

  auto missing = platform::InputFile::Open(dir / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().IsNotFound());
}

}  // namespace
