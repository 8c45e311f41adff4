#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/FileSystem.h"

using platform::EntryType;

namespace {

std::vector<std::string> Names(const std::vector<platform::DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(ListDirectory, SortsByBytesAndReportsOwnTypesAndSizes) {
  testsupport::TempDir dir;
  dir.WriteFile("b.txt", "12345");
  dir.WriteFile("Zeta.txt", "1");  // capitals sort first; Windows names ignore case, so no "B.txt"
  dir.WriteFile(".hidden", "");
  dir.WriteFile("\xc3\xa9t\xc3\xa9.log", "ab");  // "été.log": after every ASCII name
  dir.WriteFile("a-dir/inner.txt", "not listed");

  auto listing = platform::ListDirectory(dir.path());
  ASSERT_TRUE(listing.ok()) << listing.error().Message();
  const auto& entries = listing.value();
  EXPECT_EQ(Names(entries),
            (std::vector<std::string>{".hidden", "Zeta.txt", "a-dir", "b.txt", "\xc3\xa9t\xc3\xa9.log"}));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[2].type, EntryType::Directory);
  EXPECT_EQ(entries[3].type, EntryType::File);
  EXPECT_EQ(entries[3].size, 5);
  EXPECT_EQ(entries[4].size, 2);
  for (const auto& entry : entries) EXPECT_FALSE(entry.infoError) << entry.name;
}

TEST(ListDirectory, FailsOnMissingPathAndOnFileNamingTheGivenPath) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "x");
  auto missing = platform::ListDirectory(dir / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().IsNotFound());
  EXPECT_EQ(missing.error().Message().rfind("open " + (dir / "nope") + ": ", 0), 0u) << missing.error().Message();
  auto file = platform::ListDirectory(dir / "file");
  ASSERT_FALSE(file.ok());
  EXPECT_FALSE(file.error().IsNotFound());
}

TEST(GetFileStatus, TellsFilesDirectoriesAndMissingPaths) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "abc");
  EXPECT_TRUE(platform::GetFileStatus("").error().IsNotFound());
  EXPECT_TRUE(platform::GetFileStatus(dir / "missing").error().IsNotFound());
  EXPECT_TRUE(platform::GetFileStatus(dir / "missing/child").error().IsNotFound());
  auto file = platform::GetFileStatus(dir / "file");
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(file.value().isDirectory);
  EXPECT_EQ(file.value().size, 3);
  auto directory = platform::GetFileStatus(dir.path());
  ASSERT_TRUE(directory.ok());
  EXPECT_TRUE(directory.value().isDirectory);
}

TEST(RemoveEntry, RemovesFilesAndEmptyDirectoriesButNothingBelowADirectory) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "x");
  dir.MakeDirectory("empty");
  dir.WriteFile("full/keep.txt", "keep");

  EXPECT_FALSE(platform::RemoveEntry(dir / "file"));
  EXPECT_TRUE(platform::GetFileStatus(dir / "file").error().IsNotFound());
  EXPECT_FALSE(platform::RemoveEntry(dir / "empty"));
  EXPECT_TRUE(platform::GetFileStatus(dir / "empty").error().IsNotFound());

  auto notEmpty = platform::RemoveEntry(dir / "full");
  ASSERT_TRUE(notEmpty);
  EXPECT_FALSE(notEmpty->IsNotFound());
  EXPECT_TRUE(platform::GetFileStatus(dir / "full/keep.txt").ok());

  auto missing = platform::RemoveEntry(dir / "gone");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->IsNotFound());
  EXPECT_EQ(missing->Message().rfind("remove " + (dir / "gone") + ": ", 0), 0u) << missing->Message();
}

TEST(CreateDirectories, CreatesParentsAcceptsExistingAndStopsAtAFile) {
  testsupport::TempDir dir;
  EXPECT_FALSE(platform::CreateDirectories(dir / "a/b/c"));
  auto created = platform::GetFileStatus(dir / "a/b/c");
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(created.value().isDirectory);
  EXPECT_FALSE(platform::CreateDirectories(dir / "a/b/c"));
  dir.WriteFile("file", "");
  EXPECT_TRUE(platform::CreateDirectories(dir / "file"));
  EXPECT_TRUE(platform::CreateDirectories(dir / "file/sub"));
}

TEST(Files, WriteReplacesContentsAndReadsBack) {
  testsupport::TempDir dir;
  ASSERT_FALSE(platform::WriteWholeFile(dir / "f", "longer text"));
  ASSERT_FALSE(platform::WriteWholeFile(dir / "f", "test"));
  auto in = platform::InputFile::Open(dir / "f");
  ASSERT_TRUE(in.ok()) << in.error().Message();
  char buffer[16];
  auto count = in.value().Read(buffer);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(std::string(buffer, count.value()), "test");
  EXPECT_EQ(in.value().Read(buffer).value(), 0u);

  auto missing = platform::InputFile::Open(dir / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().IsNotFound());
}

}  // namespace
