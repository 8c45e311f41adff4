#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TempDir.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;
using platform::EntryType;

namespace {

TEST(ListDirectory, SortsByBytesAndReportsOwnTypes) {
  testsupport::TempDir dir;
  dir.WriteFile("b.txt", "12345");
  dir.WriteFile("B.txt", "1");
  dir.WriteFile(".hidden", "");
  dir.MakeDirectory("a-dir");
  fs::create_directory_symlink(dir / "a-dir", dir / "dirlink");
  fs::create_symlink(dir / "b.txt", dir / "filelink");

  auto listing = platform::ListDirectory(dir.path());
  ASSERT_TRUE(listing.ok()) << listing.error().Message();
  const auto& entries = listing.value();
  ASSERT_EQ(entries.size(), 6u);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B.txt", "a-dir", "b.txt", "dirlink", "filelink"}));
  EXPECT_EQ(entries[2].type, EntryType::Directory);
  EXPECT_EQ(entries[3].type, EntryType::File);
  EXPECT_EQ(entries[3].size, 5);
  EXPECT_EQ(entries[4].type, EntryType::Link);
  EXPECT_EQ(entries[5].type, EntryType::Link);
  // A link's size is its own, not its target's.
  EXPECT_EQ(entries[5].size, static_cast<std::int64_t>(fs::read_symlink(dir / "filelink").string().size()));
}

TEST(ListDirectory, FailsOnMissingPathAndOnFile) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "x");
  auto missing = platform::ListDirectory(dir / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().IsNotFound());
  EXPECT_EQ(missing.error().Message(), "open " + (dir / "nope") + ": No such file or directory");
  auto file = platform::ListDirectory(dir / "file");
  ASSERT_FALSE(file.ok());
  EXPECT_FALSE(file.error().IsNotFound());
}

TEST(GetFileStatus, TellsNotFoundFromOtherFailures) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "abc");
  EXPECT_TRUE(platform::GetFileStatus("").error().IsNotFound());
  EXPECT_TRUE(platform::GetFileStatus(dir / "missing").error().IsNotFound());
  auto throughFile = platform::GetFileStatus(dir / "file/child");
  ASSERT_FALSE(throughFile.ok());
  EXPECT_FALSE(throughFile.error().IsNotFound());
  auto file = platform::GetFileStatus(dir / "file");
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(file.value().isDirectory);
  EXPECT_EQ(file.value().size, 3);
}

TEST(RemoveEntry, RemovesFilesLinksAndEmptyDirectoriesOnly) {
  testsupport::TempDir dir;
  dir.WriteFile("target/keep.txt", "keep");
  fs::create_directory_symlink(dir / "target", dir / "link");
  dir.MakeDirectory("empty");

  EXPECT_FALSE(platform::RemoveEntry(dir / "link"));
  EXPECT_TRUE(fs::exists(dir / "target/keep.txt"));
  EXPECT_FALSE(platform::RemoveEntry(dir / "empty"));
  EXPECT_FALSE(fs::exists(dir / "empty"));

  auto notEmpty = platform::RemoveEntry(dir / "target");
  ASSERT_TRUE(notEmpty);
  EXPECT_TRUE(fs::exists(dir / "target/keep.txt"));
  auto missing = platform::RemoveEntry(dir / "gone");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Message(), "remove " + (dir / "gone") + ": No such file or directory");
}

TEST(CreateDirectories, CreatesParentsAndAcceptsExisting) {
  testsupport::TempDir dir;
  EXPECT_FALSE(platform::CreateDirectories(dir / "a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_FALSE(platform::CreateDirectories(dir / "a/b/c"));
  dir.WriteFile("file", "");
  EXPECT_TRUE(platform::CreateDirectories(dir / "file/sub"));
}

TEST(Files, WriteThenReadBack) {
  testsupport::TempDir dir;
  ASSERT_FALSE(platform::WriteWholeFile(dir / "f", "test"));
  auto in = platform::InputFile::Open(dir / "f");
  ASSERT_TRUE(in.ok());
  char buffer[16];
  auto count = in.value().Read(buffer);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(std::string(buffer, count.value()), "test");
  EXPECT_EQ(in.value().Read(buffer).value(), 0u);
  struct stat info;
  ASSERT_EQ(::stat((dir / "f").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777 & ~0022u, 0644u & ~0022u);
}

}  // namespace

namespace {

TEST(MakeWritable, AddsOwnerWriteOnlyAndNeverFollowsLinks) {
  testsupport::TempDir dir;
  dir.WriteFile("ro", "x");
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0444), 0);
  ASSERT_FALSE(platform::MakeWritable(dir / "ro"));
  struct stat info;
  ASSERT_EQ(::stat((dir / "ro").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  dir.WriteFile("target", "x");
  ASSERT_EQ(::chmod((dir / "target").c_str(), 0400), 0);
  fs::create_symlink(dir / "target", dir / "link");
  EXPECT_TRUE(platform::MakeWritable(dir / "link"));
  ASSERT_EQ(::stat((dir / "target").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0400u);
}

}  // namespace
