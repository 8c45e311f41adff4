#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "OrdinaryUser.h"
#include "TempDir.h"
#include "platform/RemoveTree.h"

namespace fs = std::filesystem;

namespace {

using testsupport::GiveToOrdinaryUser;
using testsupport::RunAsOrdinaryUser;

mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// dir/0/1/2/.../(depth-1) made relative to each level, so the full path may
// exceed what the system accepts in one string. Each level also holds a file "zz".
void MakeChain(const std::string& dir, int depth, const std::string& suffix) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < depth; ++level) {
    std::string name = std::to_string(level) + suffix;
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    int file = ::openat(fd, "zz", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);
}

TEST(RemoveTree, RemovesReadOnlyAndUnreadableEntries) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/plain/a.txt", "a");
  dir.WriteFile("tree/read-only-file.txt", "b");
  dir.WriteFile("tree/read-only-dir/inner/c.txt", "c");
  dir.WriteFile("tree/unreadable-dir/d.txt", "d");
  dir.MakeDirectory("tree/empty");
  fs::permissions(dir / "tree/read-only-file.txt", fs::perms::owner_read);
  fs::permissions(dir / "tree/read-only-dir/inner", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(dir / "tree/read-only-dir", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(dir / "tree/unreadable-dir", fs::perms::none);

  GiveToOrdinaryUser(dir.path());
  RunAsOrdinaryUser user;
  auto error = platform::RemoveTree(dir / "tree");
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
}

TEST(RemoveTree, RemovesLinksAsLinksAndLeavesTargetsAlone) {
  testsupport::TempDir dir;
  dir.WriteFile("outside/keep.txt", "keep");
  dir.WriteFile("outside/sub/read-only.txt", "keep");
  fs::permissions(dir / "outside/sub/read-only.txt", fs::perms::owner_read);
  dir.WriteFile("outside-file.txt", "keep");
  dir.WriteFile("tree/real/x.txt", "x");
  fs::create_directory_symlink(dir / "outside", dir / "tree/dir-link");
  fs::create_directory_symlink(dir / "outside/sub", dir / "tree/real/nested-link");
  fs::create_symlink(dir / "outside-file.txt", dir / "tree/file-link");
  fs::create_symlink(dir / "nowhere", dir / "tree/dangling");
  fs::create_directory_symlink(dir / "outside", dir / "link-as-root");

  GiveToOrdinaryUser(dir.path());
  RunAsOrdinaryUser user;
  EXPECT_FALSE(platform::RemoveTree(dir / "tree"));
  EXPECT_FALSE(platform::RemoveTree(dir / "link-as-root"));

  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link-as-root")));
  EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
  EXPECT_TRUE(fs::exists(dir / "outside-file.txt"));
  // Not even made writable through the link.
  EXPECT_EQ(ModeOf(dir / "outside/sub/read-only.txt"), 0400u);
}

TEST(RemoveTree, PathThatDoesNotExistCountsAsRemoved) {
  testsupport::TempDir dir;
  for (const std::string& path : {dir / "missing", dir / "missing/parent/too", std::string()}) {
    auto error = platform::RemoveTree(path);
    EXPECT_FALSE(error) << "'" << path << "': " << error->Message();
  }
}

TEST(RemoveTree, RemovesAFileOrLinkGivenAsTheRoot) {
  testsupport::TempDir dir;
  dir.WriteFile("file.txt", "x");
  EXPECT_FALSE(platform::RemoveTree(dir / "file.txt"));
  EXPECT_FALSE(fs::exists(dir / "file.txt"));
}

TEST(RemoveTree, DirectorySwappedForALinkIsRemovedAsThatLink) {
  testsupport::TempDir dir;
  dir.WriteFile("outside/precious.txt", "keep");
  dir.WriteFile("tree/a/victim/file.txt", "x");
  dir.WriteFile("tree/b.txt", "x");

  int probes = 0;
  auto swap = [&](const std::string& directory) {
    ++probes;
    if (directory != dir / "tree/a/victim") return;
    fs::remove_all(directory);
    fs::create_directory_symlink(dir / "outside", directory);
  };
  auto error = platform::RemoveTree(dir / "tree", swap);
  EXPECT_FALSE(error) << error->Message();
  EXPECT_EQ(probes, 3);  // tree, tree/a, tree/a/victim
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  EXPECT_TRUE(fs::exists(dir / "outside/precious.txt"));
}

TEST(RemoveTree, GoesOnPastFailuresAndReportsTheFirstWithItsPath) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a directory that its user cannot empty";
  testsupport::TempDir dir;
  dir.WriteFile("tree/a-locked/inside.txt", "x");
  dir.WriteFile("tree/b/file.txt", "x");
  dir.WriteFile("tree/c.txt", "x");

  GiveToOrdinaryUser(dir.path());
  // Left to root: the user can neither change nor empty it.
  ASSERT_EQ(::lchown((dir / "tree/a-locked").c_str(), 0, 0), 0);
  std::optional<platform::Error> error;
  {
    RunAsOrdinaryUser user;
    ASSERT_TRUE(user.switched());
    error = platform::RemoveTree(dir / "tree");
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(), "remove " + (dir / "tree/a-locked/inside.txt") + ": Permission denied");
  EXPECT_TRUE(fs::exists(dir / "tree/a-locked/inside.txt"));
  EXPECT_FALSE(fs::exists(dir / "tree/b"));
  EXPECT_FALSE(fs::exists(dir / "tree/c.txt"));
}

TEST(RemoveTree, DeepTreeBeyondThePathLimitWithBoundedDescriptors) {
  testsupport::TempDir dir;
  dir.MakeDirectory("deep");
  MakeChain(dir / "deep", 300, std::string(60, 'n'));  // about 19,000 characters deep

  const int before = OpenDescriptors();
  int mostOpen = 0;
  auto count = [&](const std::string&) { mostOpen = std::max(mostOpen, OpenDescriptors() - before); };
  auto error = platform::RemoveTree(dir / "deep", count);
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(fs::exists(dir / "deep"));
  EXPECT_LT(mostOpen, 64);
}

TEST(RemoveTree, AncestorMovedAwayDuringADeepRemovalStopsBeforeLeavingTheTree) {
  testsupport::TempDir dir;
  // Every level holds its next level and a file "zz" that sorts after it.
  MakeChain(dir.path(), 150, "");
  dir.WriteFile("outside/zz", "precious");
  const std::string fifth = dir / "0/1/2/3/4";

  auto move = [&](const std::string& directory) {
    if (directory.size() - dir.path().size() < 250) return;  // deep enough that "0/1/2/3" was closed
    if (fs::exists(dir / "outside/4")) return;
    fs::rename(fifth, dir / "outside/4");
  };
  auto error = platform::RemoveTree(dir / "0", move);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(), "remove " + (dir / "0/1/2/3") + ": directory was moved during the removal");
  EXPECT_TRUE(fs::exists(dir / "outside/zz"));
  EXPECT_TRUE(fs::exists(dir / "0/1/2/3/zz"));
}

}  // namespace
