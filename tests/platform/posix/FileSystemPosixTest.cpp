#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "DirectoryLink.h"
#include "TempDir.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;
using platform::EntryType;

namespace {

TEST(PosixListDirectory, LinksAreLinksWithTheirOwnSize) {
  testsupport::TempDir dir;
  dir.WriteFile("b.txt", "12345");
  dir.MakeDirectory("a-dir");
  testsupport::DirectoryLink dirLink(dir / "dirlink", dir / "a-dir");
  ASSERT_EQ(dirLink.failure(), "");
  fs::create_symlink(dir / "b.txt", dir / "filelink");

  auto listing = platform::ListDirectory(dir.path());
  ASSERT_TRUE(listing.ok()) << listing.error().Message();
  const auto& entries = listing.value();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2].name, "dirlink");
  EXPECT_EQ(entries[2].type, EntryType::Link);
  EXPECT_EQ(entries[3].name, "filelink");
  EXPECT_EQ(entries[3].type, EntryType::Link);
  EXPECT_EQ(entries[3].size, static_cast<std::int64_t>(fs::read_symlink(dir / "filelink").string().size()));
}

TEST(PosixFileSystem, MessagesCarryTheSystemReason) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "abc");
  EXPECT_EQ(platform::ListDirectory(dir / "nope").error().Message(),
            "open " + (dir / "nope") + ": No such file or directory");
  EXPECT_EQ(platform::RemoveEntry(dir / "gone")->Message(), "remove " + (dir / "gone") + ": No such file or directory");
  // A file in the way is not "does not exist".
  auto throughFile = platform::GetFileStatus(dir / "file/child");
  ASSERT_FALSE(throughFile.ok());
  EXPECT_FALSE(throughFile.error().IsNotFound());
  EXPECT_EQ(throughFile.error().Message(), "stat " + (dir / "file/child") + ": Not a directory");
}

TEST(PosixRemoveEntry, RemovesALinkAndKeepsItsTarget) {
  testsupport::TempDir dir;
  dir.WriteFile("target/keep.txt", "keep");
  fs::create_directory_symlink(dir / "target", dir / "link");
  EXPECT_FALSE(platform::RemoveEntry(dir / "link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
  EXPECT_TRUE(fs::exists(dir / "target/keep.txt"));
}

TEST(PosixFiles, NewFilesGetPermissionBits0644) {
  testsupport::TempDir dir;
  ASSERT_FALSE(platform::WriteWholeFile(dir / "f", "test"));
  struct stat info;
  ASSERT_EQ(::stat((dir / "f").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777 & ~0022u, 0644u & ~0022u);
}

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
