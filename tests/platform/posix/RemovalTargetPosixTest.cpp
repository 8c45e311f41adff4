/*
 * Checks that an entry seen earlier is deleted only while it is still the same entry. The usual
 * course is RemovalTarget::Reach from a root to a path, Examine to take an EntryState, a change to
 * the tree, then a fresh Reach and RemoveIfUnchanged with the old state. Either of the last two
 * calls may refuse, so the tests look at the message, the freed bytes and what is left on disk.
 * The test that mounts file systems runs in a forked child and reports through a string.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FileText.h"
#include "ForkedChild.h"
#include "OrdinaryUser.h"
#include "TempDir.h"
#include "platform/RemovalTarget.h"

namespace fs = std::filesystem;

namespace {

using platform::EntryState;
using platform::RemovalTarget;

// A drive as the analysis saw it: "drive/share/proj/.config/settings" and a
// file "drive/share/big.bin"; "other" is a second disk.
struct Drive {
  testsupport::TempDir dir;
  // The contents are chosen for their sizes: "mine" is 4 bytes, and both big.bin files have 64, so
  // size alone cannot tell the two disks apart.
  Drive() {
    dir.WriteFile("drive/share/proj/.config/settings", "mine");
    dir.WriteFile("drive/share/big.bin", std::string(64, 'b'));
    dir.WriteFile("other/.config/settings", "another disk's");
    dir.WriteFile("other/big.bin", std::string(64, 'o'));
  }
  std::string operator/(const std::string& relative) const { return dir / relative; }
};

// Plays the part of the analysis. The target is dropped on return and only the state is kept, so
// whoever removes later has to reach the path again. Meant for paths that exist, since value() is
// called even after a failed EXPECT.
EntryState Seen(const std::string& root, const std::string& path) {
  auto target = RemovalTarget::Reach(root, path);
  EXPECT_TRUE(target) << target.error().Message();
  auto state = target.value().Examine();
  EXPECT_TRUE(state) << state.error().Message();
  return state.value();
}

// Each change made between the analysis and Delete leaves everything where
// it is and says so; the target found as it was goes.
TEST(RemovalTarget, RemovesOnlyWhatIsStillWhatTheAnalysisSaw) {
  struct Case {
    const char* name;
    const char* target;                        // below drive/
    std::function<void(const Drive&)> change;  // after the analysis
    bool changed;                              // else removed
  };
  const std::vector<Case> cases = {
      {"a directory as it was", "share/proj/.config", [](const Drive&) {}, false},
      {"a file as it was", "share/big.bin", [](const Drive&) {}, false},
      {"a directory above it became a link to another disk", "share/proj/.config",
       [](const Drive& d) {
         // The path still resolves afterwards, but through the link to other/.config, which has
         // the same layout.
         fs::rename(d / "drive/share/proj", d / "drive/share/proj-old");
         fs::create_directory_symlink(d / "other", d / "drive/share/proj");
       },
       true},
      {"the drive's own directory became a link", "share/big.bin",
       [](const Drive& d) {
         // The same one level higher: through the link, share/big.bin is the other disk's file of
         // equal size.
         fs::rename(d / "drive/share", d / "drive/share-old");
         fs::create_directory_symlink(d / "other", d / "drive/share");
       },
       true},
      {"another file of the same size renamed over it", "share/big.bin",
       [](const Drive& d) {
         // The rename puts a different inode under the old name, again with 64 bytes.
         d.dir.WriteFile("drive/share/new.bin", std::string(64, 'n'));
         fs::rename(d / "drive/share/new.bin", d / "drive/share/big.bin");
       },
       true},
      {"the same file modified", "share/big.bin",
       [](const Drive& d) {
         // UTIME_OMIT leaves the access time alone. Only the modification time moves, to second
         // 1,000,000,000, while inode and size stay the same.
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, (d / "drive/share/big.bin").c_str(), times, 0), 0);
       },
       true},
      {"an empty directory in its place", "share/big.bin",
       [](const Drive& d) {
         fs::remove(d / "drive/share/big.bin");
         fs::create_directory(d / "drive/share/big.bin");
       },
       true},
      {"another directory in its place", "share/proj/.config",
       [](const Drive& d) {
         // Renaming instead of removing keeps the old inode in use, so the new directory cannot be
         // given the same number.
         fs::rename(d / "drive/share/proj/.config", d / "drive/share/proj/.config-old");
         d.dir.WriteFile("drive/share/proj/.config/new", "new");
       },
       true},
      {"a link in its place", "share/proj/.config",
       [](const Drive& d) {
         fs::rename(d / "drive/share/proj/.config", d / "drive/share/proj/.config-old");
         fs::create_directory_symlink(d / "other/.config", d / "drive/share/proj/.config");
       },
       true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Made anew for each row, since both a change and a removal alter the tree.
    Drive d;
    const std::string root = d / "drive";
    const std::string path = root + "/" + row.target;
    const EntryState seen = Seen(root, path);
    row.change(d);
    // Read after the change and before the removal, so a difference found below can only come from
    // the removal.
    const std::vector<std::string> before = {testsupport::ReadFileText(d / "other/.config/settings"),
                                             testsupport::ReadFileText(d / "other/big.bin")};

    std::string message;
    std::int64_t freed = 0;
    // A link above the target and a change to the target itself may be noticed at different steps,
    // so the text of either one ends up in message.
    auto target = RemovalTarget::Reach(root, path);
    if (!target) {
      message = target.error().Message();
    } else {
      auto outcome = target.value().RemoveIfUnchanged(seen);
      freed = outcome.freedBytes;
      if (outcome.failure) message = outcome.failure->Message();
    }
    if (row.changed) {
      const std::string suffix = ": changed since the analysis; analyze again";
      // Only the root is required at the start, because the entry named can be a directory above
      // the target.
      EXPECT_TRUE(message.ends_with(suffix) && message.starts_with(root)) << message;
      EXPECT_EQ(freed, 0);
      // symlink_status does not follow a link in the last place, so the row that puts a link there
      // is checked for the link itself.
      EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    } else {
      EXPECT_EQ(message, "");
      // 64 for big.bin. For .config it is 4, the bytes of its one file, with nothing added for the
      // directory.
      EXPECT_EQ(freed, seen.type == platform::EntryType::File ? 64 : 4);
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
    EXPECT_EQ(testsupport::ReadFileText(d / "other/.config/settings"), before[0]);
    EXPECT_EQ(testsupport::ReadFileText(d / "other/big.bin"), before[1]);
  }
}

// A tree loaded from the cache keeps no identities: the directory is found
// and measured now, and exactly what was measured goes.
TEST(RemovalTarget, MeasuresADirectoryAsItIsNowWithoutLinksOrOtherFileSystems) {
  Drive d;
  d.dir.WriteFile("drive/share/proj/src/main.c", std::string(100, 'c'));
  fs::create_directory_symlink(d / "other", d / "drive/share/proj/link");
  auto target = RemovalTarget::Reach(d / "drive", d / "drive/share/proj");
  ASSERT_TRUE(target) << target.error().Message();
  auto found = target.value().Examine();
  ASSERT_TRUE(found);
  auto size = target.value().MeasureDirectory(found.value());
  ASSERT_TRUE(size) << size.error().Message();
  // A link's size is the length of the path stored in it, so the link counts with that and not
  // with the files it leads to.
  const auto linkSize = static_cast<std::int64_t>((d / "other").size());
  EXPECT_EQ(size.value(), 4 + 100 + linkSize);
  // The target that was examined and measured is used again without another Reach, and the bytes
  // freed must equal the bytes measured.
  auto outcome = target.value().RemoveIfUnchanged(found.value());
  EXPECT_FALSE(outcome.failure);
  EXPECT_EQ(outcome.freedBytes, size.value());
  EXPECT_TRUE(fs::exists(d / "other/.config/settings"));
}

// A file of an older statistics file has no identity: its type, size and
// modification time decide.
TEST(RemovalTarget, AFileListedWithoutIdentityIsToldByItsSizeAndTime) {
  Drive d;
  const std::string path = d / "drive/share/big.bin";
  EntryState listed = Seen(d / "drive", path);
  listed.identity.reset();
  {
    EntryState otherSize = listed;
    // One more than the real 64, so this removal is refused and the file is still there for the
    // one below.
    otherSize.size = 65;
    auto outcome = RemovalTarget::Reach(d / "drive", path).value().RemoveIfUnchanged(otherSize);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->Message(), path + ": changed since the analysis; analyze again");
  }
  auto outcome = RemovalTarget::Reach(d / "drive", path).value().RemoveIfUnchanged(listed);
  EXPECT_FALSE(outcome.failure);
  EXPECT_FALSE(fs::exists(path));
}

TEST(RemovalTarget, GoneCountsAsRemovedAndPathsOutsideTheRootAreRefused) {
  Drive d;
  const EntryState seen = Seen(d / "drive", d / "drive/share/big.bin");
  // With share gone too, Reach itself fails, and IsNotFound tells this apart from a refusal.
  fs::remove_all(d / "drive/share");
  auto target = RemovalTarget::Reach(d / "drive", d / "drive/share/big.bin");
  ASSERT_FALSE(target);
  EXPECT_TRUE(target.error().IsNotFound());
  // Now the directory above can be reached and only the last name is missing, which counts as
  // success with 0 bytes freed.
  fs::create_directory(d / "drive/share");
  auto outcome = RemovalTarget::Reach(d / "drive", d / "drive/share/big.bin").value().RemoveIfUnchanged(seen);
  EXPECT_FALSE(outcome.failure);
  EXPECT_EQ(outcome.freedBytes, 0);

  // "drive-x/a" starts with the same characters as the root without lying below it, so comparing
  // bare prefixes would let it through; "/" lies above the root.
  for (const std::string& outside : {d / "other/big.bin", d / "drive-x/a", std::string("/")}) {
    auto refused = RemovalTarget::Reach(d / "drive", outside);
    EXPECT_FALSE(refused) << outside;
  }
  EXPECT_TRUE(fs::exists(d / "other/big.bin"));
}

// In a mount namespace of its own: a directory above the target that is now
// another file system (a bind mount of the same disk, a tmpfs) is never
// crossed, as the ordinary user too.
TEST(RemovalTarget, NeverStepsOntoAnotherFileSystemOnTheWay) {
  Drive d;
  d.dir.WriteFile("drive/bound/.config/settings", "mine");
  d.dir.WriteFile("drive/tmpfs/.config/settings", "mine");
  // Both states are taken before the mounts, so they describe the directories that the mounts will
  // cover.
  const EntryState bound = Seen(d / "drive", d / "drive/bound/.config");
  const EntryState tmpfs = Seen(d / "drive", d / "drive/tmpfs/.config");
  testsupport::GiveToOrdinaryUser(d.dir.path());
  const std::string output = testsupport::RunInChild([&]() -> std::string {
    const std::string why = testsupport::MountInPrivateNamespace(d / "other", d / "drive/bound", d / "drive/tmpfs");
    if (!why.empty()) return "skip: " + why;
    ::mkdir((d / "drive/tmpfs/.config").c_str(), 0777);
    // There is no way back to the earlier user, so the mounts and the mkdir come first.
    if (!testsupport::BecomeOrdinaryUserForGood()) return "setuid failed";
    std::string result;
    // A .config exists below both mounts, the bound disk's own and the one just made on the tmpfs.
    // Stepping across would therefore find an entry of the right name and not merely a missing
    // one.
    for (const auto& [relative, seen] : {std::pair{"bound", bound}, std::pair{"tmpfs", tmpfs}}) {
      auto target = RemovalTarget::Reach(d / "drive", d / ("drive/" + std::string(relative) + "/.config"));
      if (!target) {
        result += target.error().Message() + "\n";
        continue;
      }
      auto outcome = target.value().RemoveIfUnchanged(seen);
      result += outcome.failure ? outcome.failure->Message() + "\n" : "removed\n";
    }
    return result;
  });
  if (output.rfind("skip: ", 0) == 0) GTEST_SKIP() << output;
  // Each message names the mounted directory, where the way was cut off, and not the .config below
  // it.
  EXPECT_EQ(output, d / "drive/bound" + ": changed since the analysis; analyze again\n" + d / "drive/tmpfs" +
                        ": changed since the analysis; analyze again\n");
  EXPECT_TRUE(fs::exists(d / "other/.config/settings"));
}

}  // namespace
