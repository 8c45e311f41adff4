/*
 * Exercises listing, identity and removal on real directories made afresh by each test. A
 * directory is opened once and then asked for its entries, its identity or the removal of a name
 * inside it, so the tests compare what the opening reports with what was written through TempDir.
 * Identities are checked from both sides: equal for different paths to one directory, different
 * for separate entries. Removal runs through the path function and the opened directory with the
 * same expectations.
 */
#include "platform/OpenedDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DirectoryLink.h"
#include "TempDir.h"

using platform::EntryType;
using platform::OpenedDirectory;

namespace {

// Keeps the order of the listing, since the tests compare the sort order as well as the names.
std::vector<std::string> Names(const std::vector<platform::DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(OpenedDirectory, ListsOneLevelSortedByBytesWithOwnTypesSizesAndIdentities) {
  testsupport::TempDir dir;
  dir.WriteFile("b.txt", "12345");
  dir.WriteFile("Zeta.txt", "1");  // capitals sort first; Windows names ignore case, so no "B.txt"
  dir.WriteFile(".hidden", "");
  dir.WriteFile("\xc3\xa9t\xc3\xa9.log", "ab");  // "été.log": after every ASCII name
  dir.WriteFile("a-dir/inner.txt", "not listed");

  auto directory = OpenedDirectory::Open(dir.path());
  ASSERT_TRUE(directory.ok()) << directory.error().Message();
  auto listing = directory.value().List();
  ASSERT_TRUE(listing.ok()) << listing.error().Message();
  const auto& entries = listing.value();
  // The order follows the first bytes: 2E for the dot, 5A for "Z", 61 for "a", 62 for "b" and C3
  // for "é". Bytes must compare as unsigned, or C3 would count as negative and come first.
  EXPECT_EQ(Names(entries),
            (std::vector<std::string>{".hidden", "Zeta.txt", "a-dir", "b.txt", "\xc3\xa9t\xc3\xa9.log"}));
  // Stops the test here on a wrong count, because the lines below index the entries directly.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[2].type, EntryType::Directory);
  EXPECT_EQ(entries[3].type, EntryType::File);
  EXPECT_EQ(entries[3].size, 5);
  EXPECT_EQ(entries[4].size, 2);
  for (const auto& entry : entries) EXPECT_FALSE(entry.infoError) << entry.name;

  // Every file has its own identity, on the directory's volume.
  std::vector<platform::FileIdentity> files;
  // Index 2 is a-dir, left out because only the files are compared here.
  for (std::size_t index : {0u, 1u, 3u, 4u}) {
    ASSERT_TRUE(entries[index].identity) << entries[index].name;
    EXPECT_EQ(entries[index].identity->volume, directory.value().Identity().volume);
    // Each identity is compared with all those before it, so every pair of the four files is
    // covered once.
    for (const auto& seen : files) EXPECT_NE(*entries[index].identity, seen) << entries[index].name;
    files.push_back(*entries[index].identity);
  }
  // A second listing through the same opening sees the same entries.
  auto again = directory.value().List();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(Names(again.value()), Names(entries));
}

TEST(OpenedDirectory, FailsOnMissingPathAndOnFileNamingTheGivenPath) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "x");
  auto missing = OpenedDirectory::Open(dir / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().IsNotFound());
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves the system's own wording after it open.
  EXPECT_EQ(missing.error().Message().rfind("open " + (dir / "nope") + ": ", 0), 0u) << missing.error().Message();
  auto file = OpenedDirectory::Open(dir / "file");
  ASSERT_FALSE(file.ok());
  // Opening a file as a directory fails, but not as not found, so callers can tell the two apart.
  EXPECT_FALSE(file.error().IsNotFound());
}

// Another spelling of the path, or a link to the directory, opens the same
// directory; a different one, even with the same contents, does not.
TEST(OpenedDirectory, IdentityBelongsToTheDirectoryNotToItsPath) {
  testsupport::TempDir dir;
  dir.WriteFile("loc/a.tmp", "a");
  dir.WriteFile("twin/a.tmp", "a");
  testsupport::DirectoryLink link(dir / "link", dir / "loc");
  ASSERT_EQ(link.failure(), "");

  auto identity = [](const std::string& path) {
    auto directory = OpenedDirectory::Open(path);
    EXPECT_TRUE(directory.ok()) << path << ": " << directory.error().Message();
    // The lambda returns a value, so it cannot use ASSERT; after a failed opening it returns a
    // default identity instead of touching a value that is not there.
    return directory ? directory.value().Identity() : platform::FileIdentity{};
  };
  const platform::FileIdentity loc = identity(dir / "loc");
  EXPECT_EQ(identity(dir.path() + "/loc/."), loc);
  EXPECT_EQ(identity(dir.path() + "/twin/../loc"), loc);
  EXPECT_EQ(identity(dir / "link"), loc);
  EXPECT_NE(identity(dir / "twin"), loc);
}

// The remove operation by path and through an opened directory alike.
TEST(RemoveEntry, RemovesFilesAndEmptyDirectoriesButNothingBelowADirectory) {
  using Remover = std::function<platform::MaybeError(const testsupport::TempDir& dir, const std::string& name)>;
  const Remover byPath = [](const testsupport::TempDir& dir, const std::string& name) {
    return platform::RemoveEntry(dir / ("loc/" + name));
  };
  const Remover inOpenedDirectory = [](const testsupport::TempDir& dir, const std::string& name) {
    auto directory = OpenedDirectory::Open(dir / "loc");
    // A failed opening is returned as the removal's own error, so both removers can be judged
    // alike.
    return directory ? directory.value().Remove(name) : directory.error();
  };
  for (const Remover& remove : {byPath, inOpenedDirectory}) {
    // Each remover needs a fresh tree, since the first one has already deleted the file and the
    // empty directory.
    testsupport::TempDir dir;
    dir.WriteFile("loc/file", "x");
    dir.MakeDirectory("loc/empty");
    dir.WriteFile("loc/full/keep.txt", "keep");

    EXPECT_FALSE(remove(dir, "file"));
    EXPECT_TRUE(platform::GetFileStatus(dir / "loc/file").error().IsNotFound());
    EXPECT_FALSE(remove(dir, "empty"));
    EXPECT_TRUE(platform::GetFileStatus(dir / "loc/empty").error().IsNotFound());

    auto notEmpty = remove(dir, "full");
    ASSERT_TRUE(notEmpty);
    // A full directory must fail with another kind than a missing entry, and its contents must
    // still be there afterwards.
    EXPECT_FALSE(notEmpty->IsNotFound());
    EXPECT_TRUE(platform::GetFileStatus(dir / "loc/full/keep.txt").ok());

    auto missing = remove(dir, "gone");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->IsNotFound());
    // The opened directory was given only the name "gone", yet its message must carry the full
    // path, as the one by path does.
    EXPECT_EQ(missing->Message().rfind("remove " + (dir / "loc/gone") + ": ", 0), 0u) << missing->Message();
  }
}

}  // namespace
