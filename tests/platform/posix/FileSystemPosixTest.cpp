/*
 * Checks the POSIX behaviour of file system calls on real entries in a temporary directory:
 * listing, status, writing and removal. Some calls take a path, while OpenedDirectory works
 * through a directory opened once. Calls that yield something return a result to test with ok(),
 * whereas removing and writing return an error that is empty on success, hence EXPECT_FALSE for a
 * call that should work.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "DirectoryLink.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "platform/FileSystem.h"
#include "platform/OpenedDirectory.h"

namespace fs = std::filesystem;
using platform::EntryType;

namespace {

TEST(PosixOpenedDirectory, LinksAreLinksWithTheirOwnSize) {
  testsupport::TempDir dir;
  dir.WriteFile("b.txt", "12345");
  dir.MakeDirectory("a-dir");
  testsupport::DirectoryLink dirLink(dir / "dirlink", dir / "a-dir");
  ASSERT_EQ(dirLink.failure(), "");
  fs::create_symlink(dir / "b.txt", dir / "filelink");

  auto directory = platform::OpenedDirectory::Open(dir.path());
  ASSERT_TRUE(directory.ok()) << directory.error().Message();
  auto listing = directory.value().List();
  ASSERT_TRUE(listing.ok()) << listing.error().Message();
  const auto& entries = listing.value();
  // The indexes below rely on the listing being ordered by name: a-dir, b.txt, dirlink, filelink.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2].name, "dirlink");
  EXPECT_EQ(entries[2].type, EntryType::Link);
  EXPECT_EQ(entries[3].name, "filelink");
  EXPECT_EQ(entries[3].type, EntryType::Link);
  // A link's size is the length of the target path it stores, not the 5 bytes of the file it leads
  // to.
  EXPECT_EQ(entries[3].size, static_cast<std::int64_t>(fs::read_symlink(dir / "filelink").string().size()));
}

// The messages are built as operation, path and system reason, and are compared whole, so a change
// to any of the three shows here.
TEST(PosixFileSystem, MessagesCarryTheSystemReason) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "abc");
  EXPECT_EQ(platform::OpenedDirectory::Open(dir / "nope").error().Message(),
            "open " + (dir / "nope") + ": No such file or directory");
  EXPECT_EQ(platform::RemoveEntry(dir / "gone")->Message(), "remove " + (dir / "gone") + ": No such file or directory");
  // A file in the way is not "does not exist".
  auto throughFile = platform::GetFileStatus(dir / "file/child");
  ASSERT_FALSE(throughFile.ok());
  // A caller may treat "not found" as harmless, so a path that runs through a regular file must
  // remain a different error.
  EXPECT_FALSE(throughFile.error().IsNotFound());
  EXPECT_EQ(throughFile.error().Message(), "stat " + (dir / "file/child") + ": Not a directory");
}

// The link leads to a directory with contents, so following it would either fail or endanger
// keep.txt.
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
  // The write bits of group and others are masked out on both sides, as a umask commonly clears
  // them. The rest must match 0644: a mode of 0600 or 0755 would fail.
  EXPECT_EQ(info.st_mode & 0777 & ~0022u, 0644u & ~0022u);
}

// The directory opened is the one acted on: renamed away and replaced by
// another that holds the same names, it is still the one emptied.
TEST(PosixOpenedDirectory, RemovesInTheDirectoryOpenedWhereverItsPathLeadsNow) {
  testsupport::TempDir dir;
  dir.WriteFile("loc/a.tmp", "scanned");
  auto directory = platform::OpenedDirectory::Open(dir / "loc");
  ASSERT_TRUE(directory.ok()) << directory.error().Message();
  // Has to come after Open: the handle stays with the renamed directory, while the old path is
  // free for the newcomer.
  fs::rename(dir / "loc", dir / "moved");
  dir.WriteFile("loc/a.tmp", "newcomer");

  EXPECT_FALSE(directory.value().Remove("a.tmp"));
  EXPECT_FALSE(fs::exists(dir / "moved/a.tmp"));
  EXPECT_TRUE(fs::exists(dir / "loc/a.tmp"));
  // An empty listing shows that List also reads the directory opened; going by the path would find
  // the newcomer's a.tmp.
  auto listing = directory.value().List();
  ASSERT_TRUE(listing.ok());
  EXPECT_TRUE(listing.value().empty());
}

// Both kinds are still listed, so a caller sees them, but removal is refused by type.
TEST(PosixOpenedDirectory, SocketsAndFifosAreOtherAndNeverRemoved) {
  testsupport::TempDir dir;
  ASSERT_EQ(testsupport::MakeSocket(dir / "socket"), "");
  ASSERT_EQ(testsupport::MakeFifo(dir / "fifo"), "");
  auto directory = platform::OpenedDirectory::Open(dir.path());
  ASSERT_TRUE(directory.ok()) << directory.error().Message();
  auto listing = directory.value().List();
  ASSERT_TRUE(listing.ok()) << listing.error().Message();
  ASSERT_EQ(listing.value().size(), 2u);
  for (const auto& entry : listing.value()) {
    EXPECT_EQ(entry.type, EntryType::Other) << entry.name;
    auto error = directory.value().Remove(entry.name);
    ASSERT_TRUE(error) << entry.name;
    EXPECT_EQ(error->Message(), "remove " + (dir / entry.name) + ": a socket, FIFO or device node is never removed");
    // Looks at the entry after the refusal, since an error message alone would not prove that it
    // is still there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / entry.name))) << entry.name;
  }
}

}  // namespace
