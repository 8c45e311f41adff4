/*
 * Runs platform::RemoveTree on real trees and checks what goes, what stays and what the returned
 * error says about the rest. Where permissions matter, a test builds the tree, hands it to an
 * ordinary user and switches to that user, because root is not held back by mode bits. The
 * optional callback receives directory paths during the walk, which lets a test alter the tree
 * midway or count open descriptors. Tests that mount, filter system calls or name the real root
 * work in a forked child and report through a string.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ForkedChild.h"
#include "OrdinaryUser.h"
#include "TempDir.h"
#include "platform/RemoveTree.h"

namespace fs = std::filesystem;

namespace {

using testsupport::GiveToOrdinaryUser;
using testsupport::RunAsOrdinaryUser;

// Uses lstat, so a link is not followed. The mask drops the file type and keeps the permission,
// setuid, setgid and sticky bits.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// "relative mode" for each of `relatives` below `root` that exists, links not followed.
std::string Survivors(const std::string& root, const std::vector<std::string>& relatives) {
  std::string text;
  for (const std::string& relative : relatives) {
    struct stat info;
    // lstat also fails below a directory that the current user may not search, so a missing line
    // proves a removal only if the caller could have seen the entry.
    if (::lstat((root + "/" + relative).c_str(), &info) != 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    text += relative + " " + mode + "\n";
  }
  return text;
}

// Counts lines, as Survivors writes one for each entry found. Tests compare the result with the
// length of their list to be sure that the setup is complete.
std::size_t SurvivorCount(const std::string& root, const std::vector<std::string>& relatives) {
  const std::string text = Survivors(root, relatives);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The iterator's own descriptor is counted too, so only the difference between two calls means
// anything.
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
  // Each round starts with fd open on the directory that receives "zz" and the next level side by
  // side. The last directory made stays empty.
  for (int level = 0; level < depth; ++level) {
    std::string name = std::to_string(level) + suffix;
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    int file = ::openat(fd, "zz", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    // Opened relative to fd, so fd may be closed only afterwards. At no point are more than two of
    // the chain's descriptors open, however deep it gets.
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);
}

// Removing an entry needs write and search permission on its directory, not on the entry. So the
// read-only file can go as it is, while the three restricted directories have to be given more
// rights first.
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

  // Has to come before the switch, since an ordinary user cannot give files away.
  GiveToOrdinaryUser(dir.path());
  // The switch lasts as long as this object; as root the modes set above would not matter.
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
  // A link as the path itself, where the others are met during the walk.
  fs::create_directory_symlink(dir / "outside", dir / "link-as-root");

  GiveToOrdinaryUser(dir.path());
  RunAsOrdinaryUser user;
  EXPECT_FALSE(platform::RemoveTree(dir / "tree"));
  EXPECT_FALSE(platform::RemoveTree(dir / "link-as-root"));

  // A plain exists follows links and would also be false for a link whose target is missing;
  // symlink_status asks about the entry itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link-as-root")));
  EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
  EXPECT_TRUE(fs::exists(dir / "outside-file.txt"));
  // Not even made writable through the link.
  EXPECT_EQ(ModeOf(dir / "outside/sub/read-only.txt"), 0400u);
}

TEST(RemoveTree, PathThatDoesNotExistCountsAsRemoved) {
  testsupport::TempDir dir;
  // A missing name, missing parents and an empty path are all treated alike.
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
  // Called with a directory's path before RemoveTree empties it. For the victim it puts a link to
  // outside in its place, so a walk that trusted what it had seen earlier would go on to delete
  // precious.txt.
  auto swap = [&](const std::string& directory) {
    ++probes;
    if (directory != dir / "tree/a/victim") return;
    fs::remove_all(directory);
    fs::create_directory_symlink(dir / "outside", directory);
  };
  auto error = platform::RemoveTree(dir / "tree", swap);
  EXPECT_FALSE(error) << error->Message();
  // The file b.txt and the link that replaced the victim bring no call.
  EXPECT_EQ(probes, 3);  // tree, tree/a, tree/a/victim
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  EXPECT_TRUE(fs::exists(dir / "outside/precious.txt"));
}

TEST(RemoveTree, GoesOnPastFailuresAndReportsThemWithTheirPaths) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a directory that its user cannot empty";
  testsupport::TempDir dir;
  // By name a-locked comes before b and c.txt, which must still go after the failure.
  dir.WriteFile("tree/a-locked/inside.txt", "x");
  dir.WriteFile("tree/b/file.txt", "x");
  dir.WriteFile("tree/c.txt", "x");

  GiveToOrdinaryUser(dir.path());
  // Left to root: the user can neither change nor empty it.
  ASSERT_EQ(::lchown((dir / "tree/a-locked").c_str(), 0, 0), 0);
  std::optional<platform::Error> error;
  {
    RunAsOrdinaryUser user;
    // If the switch had failed, the removal would run as root, which a-locked does not stop.
    ASSERT_TRUE(user.switched());
    error = platform::RemoveTree(dir / "tree");
  }
  ASSERT_TRUE(error);
  // A single line: a-locked and tree also stay because they are not empty, but that is a
  // consequence and is not reported.
  EXPECT_EQ(error->Message(), "remove " + (dir / "tree/a-locked/inside.txt") + ": Permission denied");
  EXPECT_TRUE(fs::exists(dir / "tree/a-locked/inside.txt"));
  EXPECT_FALSE(fs::exists(dir / "tree/b"));
  EXPECT_FALSE(fs::exists(dir / "tree/c.txt"));
}

TEST(RemoveTree, ReportsEveryEntryLeftUpToTwentyThenCountsTheRest) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make directories that their user cannot empty";
  struct Case {
    int locked;
    std::string lastLine;  // of the report
  };
  for (const Case& row : {Case{3, "c.txt"}, Case{20, "c.txt"}, Case{25, "and 5 more entries were left"}}) {
    SCOPED_TRACE(row.locked);
    testsupport::TempDir dir;
    std::vector<std::string> expected;
    for (int i = 0; i < row.locked; ++i) {
      // The leading zero makes the names sort like the numbers, 02 before 10, so the expected
      // lines can be built in the order of the loop.
      const std::string name = "tree/locked-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      dir.WriteFile(name + "/inside.txt", "x");
      if (expected.size() < 20) expected.push_back("remove " + (dir / name) + "/inside.txt: Permission denied");
    }
    dir.WriteFile("tree/z/c.txt", "x");
    GiveToOrdinaryUser(dir.path());
    // Done after GiveToOrdinaryUser, which would otherwise hand these directories over again.
    for (int i = 0; i < row.locked; ++i) {
      const std::string name = "tree/locked-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      ASSERT_EQ(::lchown((dir / name).c_str(), 0, 0), 0);
    }
    std::optional<platform::Error> error;
    {
      RunAsOrdinaryUser user;
      ASSERT_TRUE(user.switched());
      error = platform::RemoveTree(dir / "tree");
    }
    ASSERT_TRUE(error);
    std::string text;
    for (const std::string& line : expected) text += line + "\n";
    // With 25 locked directories, 20 get lines of their own and the last line counts the other 5.
    // With exactly 20 there is no such line.
    if (row.locked > 20) text += row.lastLine + "\n";
    // The message has no line feed at its end, whereas each expected line has one.
    EXPECT_EQ(error->Message() + "\n", text);
    EXPECT_FALSE(fs::exists(dir / "tree/z"));  // everything else went
  }
}

// Every exit, a stop half-way included, gives each directory whose mode was
// changed its mode back, found through a handle kept for it.
TEST(RemoveTree, AStoppedRemovalPutsBackTheModesItChanged) {
  testsupport::TempDir dir;
  MakeChain(dir.path(), 150, "");
  dir.MakeDirectory("outside");
  // Unreadable: entering it takes the owner's read bit, for as long as the
  // removal is below it.
  ASSERT_EQ(::chmod((dir / "0/1").c_str(), 0300), 0);
  const std::string fifth = dir / "0/1/2/3/4";
  GiveToOrdinaryUser(dir.path());
  // Needed for the mode 0300 to matter, since root could read the directory without changing it.
  RunAsOrdinaryUser user;
  auto move = [&](const std::string& directory) {
    // Each level adds a slash and its number: 20 characters for 0 to 9, then 3 for each further
    // level. The limit is first passed at directory 86, with 20 + 77 * 3 = 251.
    if (directory.size() - dir.path().size() < 250) return;  // deep enough that "0/1/2/3" was closed
    // The move happens once; later calls find it done.
    if (fs::exists(dir / "outside/4")) return;
    fs::rename(fifth, dir / "outside/4");
  };
  auto error = platform::RemoveTree(dir / "0", move);
  ASSERT_TRUE(error);
  // The walk is below 4 when 4 is moved. On the way back up, the directory holding 4 is outside
  // and no longer 0/1/2/3, so the removal stops there.
  EXPECT_EQ(error->Message(), "remove " + (dir / "0/1/2/3") + ": directory was moved during the removal");
  EXPECT_EQ(ModeOf(dir / "0/1"), 0300u);
}

// Without /proc a directory's mode is changed through fchmodat2; where the
// kernel lacks that too, the removal says so instead of passing over it.
TEST(RemoveTree, WithoutProcAModeChangeGoesThroughTheHandleOrFailsWithItsReason) {
  struct Case {
    const char* name;
    bool withoutFchmodat2;
    std::string expected;  // "" for removed
  };
  // Shared by both rows because the expected text contains its path; only the tree is made again
  // for each.
  testsupport::TempDir scratch;
  const std::vector<Case> cases = {
      {"fchmodat2", false, ""},
      {"no fchmodat2", true, "change mode of " + (scratch / "tree/unreadable") + ": Function not implemented"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(scratch / "tree");
    scratch.WriteFile("tree/unreadable/inside.txt", "x");
    scratch.MakeDirectory("bound");
    ASSERT_EQ(::chmod((scratch / "tree/unreadable").c_str(), 0), 0);
    GiveToOrdinaryUser(scratch.path());
    const std::string output = testsupport::RunInChild([&]() -> std::string {
      // The third argument gets a tmpfs, here over /proc, which hides /proc/self/fd. Binding the
      // directory onto itself merely fills the first two arguments.
      const std::string why = testsupport::MountInPrivateNamespace(scratch / "bound", scratch / "bound", "/proc");
      if (!why.empty()) return "skip: " + why;
      if (row.withoutFchmodat2) {
        // Loads the number of the system call and compares it with 452. On a match the jump of 0
        // falls through to the ENOSYS answer, as from a kernel without the call; otherwise the
        // jump of 1 skips to ALLOW.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 452, 0, 1),  // fchmodat2
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        // The kernel accepts a filter only with no_new_privs set or from a process with
        // CAP_SYS_ADMIN, so the flag goes first. A filter cannot be taken off again, which is one
        // more reason to do this in a child.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
          return "skip: no seccomp filter";
        }
      }
      if (!testsupport::BecomeOrdinaryUserForGood()) return "setuid failed";
      auto error = platform::RemoveTree(scratch / "tree");
      return error ? error->Message() : "";
    });
    // Ends the whole test, rows still to come included.
    if (output.rfind("skip: ", 0) == 0) GTEST_SKIP() << output;
    EXPECT_EQ(output, row.expected);
    EXPECT_EQ(fs::exists(scratch / "tree/unreadable/inside.txt"), !row.expected.empty());
    if (!row.expected.empty()) {
      // A mode change that failed must leave the directory exactly as it was.
      EXPECT_EQ(ModeOf(scratch / "tree/unreadable"), 0u);
    }
  }
}

TEST(RemoveTree, NeverChangesTheModeOfAFile) {
  testsupport::TempDir dir;
  dir.WriteFile("outside/read-only.txt", "keep");
  dir.WriteFile("tree/read-only-dir/own.txt", "x");
  fs::permissions(dir / "outside/read-only.txt", fs::perms::owner_read);
  // Hard links share one inode, so a mode changed through a name in the tree would show on
  // outside/read-only.txt, which stays and can be checked.
  ASSERT_EQ(::link((dir / "outside/read-only.txt").c_str(), (dir / "tree/read-only-dir/hard-link").c_str()), 0);
  ASSERT_EQ(::link((dir / "outside/read-only.txt").c_str(), (dir / "tree/hard-link").c_str()), 0);
  // Emptying it takes the owner's write bit on the directory, never on a file.
  fs::permissions(dir / "tree/read-only-dir", fs::perms::owner_read | fs::perms::owner_exec);

  GiveToOrdinaryUser(dir.path());
  RunAsOrdinaryUser user;
  auto error = platform::RemoveTree(dir / "tree");
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  EXPECT_EQ(ModeOf(dir / "outside/read-only.txt"), 0400u);
  // Down from 3: both names in the tree went, and the file kept its own.
  EXPECT_EQ(fs::hard_link_count(dir / "outside/read-only.txt"), 1u);
}

TEST(RemoveTree, AFailedRemovalPutsBackTheModesItChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a directory that its user cannot empty";
  testsupport::TempDir dir;
  dir.WriteFile("tree/a-read-only/b.txt", "x");
  dir.WriteFile("tree/a-read-only/locked/inside.txt", "x");
  dir.WriteFile("tree/c-unreadable/d.txt", "x");
  dir.WriteFile("tree/e-unreadable/locked/inside.txt", "x");
  GiveToOrdinaryUser(dir.path());
  // Left to root: the user can neither change nor empty them.
  ASSERT_EQ(::lchown((dir / "tree/a-read-only/locked").c_str(), 0, 0), 0);
  ASSERT_EQ(::lchown((dir / "tree/e-unreadable/locked").c_str(), 0, 0), 0);
  // Emptying these takes the owner's bits, given back when the removal fails.
  ASSERT_EQ(::chmod((dir / "tree/a-read-only").c_str(), 0500), 0);
  ASSERT_EQ(::chmod((dir / "tree/c-unreadable").c_str(), 0), 0);
  ASSERT_EQ(::chmod((dir / "tree/e-unreadable").c_str(), 0), 0);
  // The root of the tree lacks the write bit as well, so it too must be changed for the removal
  // and given back its 0555.
  ASSERT_EQ(::chmod((dir / "tree").c_str(), 0555), 0);
  // Each locked inside.txt keeps all directories above it in place; "." stands for the tree
  // itself.
  const std::vector<std::string> staying = {".",
                                            "a-read-only",
                                            "a-read-only/locked",
                                            "a-read-only/locked/inside.txt",
                                            "e-unreadable",
                                            "e-unreadable/locked",
                                            "e-unreadable/locked/inside.txt"};
  std::vector<std::string> all = staying;
  all.insert(all.end(), {"a-read-only/b.txt", "c-unreadable", "c-unreadable/d.txt"});
  // Survivors passes silently over names it cannot find, so a misspelt one would later look like
  // an entry removed. This rules that out beforehand.
  ASSERT_EQ(SurvivorCount(dir / "tree", all), all.size());
  // Taken before the removal with the modes included. Comparing it below with the survivors of the
  // full list shows both that these entries kept their modes and that the other three are gone.
  const std::string expected = Survivors(dir / "tree", staying);

  std::optional<platform::Error> error;
  {
    RunAsOrdinaryUser user;
    ASSERT_TRUE(user.switched());
    error = platform::RemoveTree(dir / "tree");
  }
  ASSERT_TRUE(error);
  // Nothing is said of c-unreadable, which could be emptied once its mode was changed.
  EXPECT_EQ(error->Message(), "remove " + (dir / "tree/a-read-only/locked/inside.txt") + ": Permission denied\n" +
                                  "remove " + (dir / "tree/e-unreadable/locked/inside.txt") + ": Permission denied");
  EXPECT_EQ(Survivors(dir / "tree", all), expected);
}

TEST(RemoveTree, NeverCrossesIntoAnotherFileSystem) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/a.txt", "a");
  dir.WriteFile("tree/sub/b.txt", "b");
  dir.MakeDirectory("tree/sub/bound");
  dir.MakeDirectory("tree/tmpfs");
  dir.WriteFile("tree/z.txt", "z");
  dir.WriteFile("elsewhere/keep.txt", "keep");
  GiveToOrdinaryUser(dir.path());
  // The names below bound and tmpfs exist only inside the child, after the mounts.
  const std::vector<std::string> staying = {".",
                                            "sub",
                                            "sub/bound",
                                            "sub/bound/keep.txt",
                                            "sub/bound/read-only",
                                            "sub/bound/read-only/inner.txt",
                                            "tmpfs",
                                            "tmpfs/keep.txt",
                                            "tmpfs/read-only",
                                            "tmpfs/read-only/inner.txt"};
  std::vector<std::string> all = staying;
  all.insert(all.end(), {"a.txt", "sub/b.txt", "z.txt"});

  // Mounted, removed and looked at in a child with a mount namespace of its
  // own: nothing stays mounted out here, whatever happens.
  const std::string output = testsupport::RunInChild([&]() -> std::string {
    const std::string why =
        testsupport::MountInPrivateNamespace(dir / "elsewhere", dir / "tree/sub/bound", dir / "tree/tmpfs");
    if (!why.empty()) return "skip: " + why;
    // A new tmpfs is empty, so its files are written after mounting; bound already shows the
    // keep.txt from elsewhere.
    dir.WriteFile("tree/tmpfs/keep.txt", "keep");
    for (const std::string mounted : {"tree/sub/bound", "tree/tmpfs"}) {
      dir.WriteFile(mounted + "/read-only/inner.txt", "keep");
      GiveToOrdinaryUser(dir / mounted);
      // Read-only, so that emptying them would take a change of mode.
      if (::chmod((dir / mounted + "/read-only").c_str(), 0500) != 0 || ::chmod((dir / mounted).c_str(), 0500) != 0) {
        return "chmod failed";
      }
    }
    // Checked while still the earlier user, so that a failed setup is not mistaken for a removal.
    if (SurvivorCount(dir / "tree", all) != all.size()) return "setup failed";
    const std::string expected = Survivors(dir / "tree", staying);
    if (!testsupport::BecomeOrdinaryUserForGood()) return "setuid failed";
    auto whole = platform::RemoveTree(dir / "tree");
    // The mount point is now given as the path itself and must be refused just like one met during
    // the walk.
    auto mountPoint = platform::RemoveTree(dir / "tree/tmpfs");
    std::string result = (whole ? whole->Message() : "removed") + "\n";
    result += (mountPoint ? mountPoint->Message() : "removed") + "\n";
    const std::string left = Survivors(dir / "tree", all);
    return result + (left == expected ? "all else as it was" : "left:\n" + left + "expected:\n" + expected);
  });
  if (output.rfind("skip: ", 0) == 0) GTEST_SKIP() << output;
  // The first two lines come from the whole tree and the third from the mount point alone. The
  // directories tree and sub stay as well, without lines of their own.
  EXPECT_EQ(output, "remove " + (dir / "tree/sub/bound") +
                        ": is a mount point of another file system, left in place\n"
                        "remove " +
                        (dir / "tree/tmpfs") +
                        ": is a mount point of another file system, left in place\n"
                        "remove " +
                        (dir / "tree/tmpfs") +
                        ": is a mount point of another file system, left in place\n"
                        "all else as it was");
}

TEST(RemoveTree, RefusesTheFileSystemRootAndPathsThatNameNoEntry) {
  testsupport::TempDir dir;
  dir.WriteFile("a/keep.txt", "keep");
  dir.MakeDirectory("a/b");
  GiveToOrdinaryUser(dir.path());
  // In a child, as the ordinary user, and ended before any directory is
  // opened: a refusal that failed would put nothing at risk.
  const std::string output = testsupport::RunInChild([&]() -> std::string {
    // From a/b, the relative paths below stand for real directories, a/b for "." and a for the
    // other two, so accepting one would put keep.txt or b in danger.
    if (!testsupport::BecomeOrdinaryUserForGood() || ::chdir((dir / "a/b").c_str()) != 0) return "setup failed";
    std::string messages;
    // The first four resolve to /, since the root is its own parent, and are reported as "/". The
    // last three end in "." or "..", and the message gives only that last part.
    for (const char* path : {"/", "//", "/..", "/tmp/../..", ".", "..", "../b/.."}) {
      auto error = platform::RemoveTree(path, [](const std::string&) { ::_exit(3); });
      messages += error ? error->Message() + "\n" : std::string(path) + " removed\n";
    }
    return messages;
  });
  EXPECT_EQ(output,
            "remove /: is the root of the file system, left in place\n"
            "remove /: is the root of the file system, left in place\n"
            "remove /: is the root of the file system, left in place\n"
            "remove /: is the root of the file system, left in place\n"
            "remove .: names no entry of a directory, left in place\n"
            "remove ..: names no entry of a directory, left in place\n"
            "remove ..: names no entry of a directory, left in place\n");
  EXPECT_TRUE(fs::exists(dir / "a/keep.txt"));
  EXPECT_TRUE(fs::exists(dir / "a/b"));
}

TEST(RemoveTree, DeepTreeBeyondThePathLimitWithBoundedDescriptors) {
  testsupport::TempDir dir;
  dir.MakeDirectory("deep");
  // 300 names with 60 letters and a slash make 18,300 characters, and their digits add 790. That
  // is far above the 4096 that Linux accepts in one path, so RemoveTree cannot work with full
  // paths.
  MakeChain(dir / "deep", 300, std::string(60, 'n'));  // about 19,000 characters deep

  // Taken first, so that descriptors the test process already holds do not count against the
  // bound.
  const int before = OpenDescriptors();
  int mostOpen = 0;
  auto count = [&](const std::string&) { mostOpen = std::max(mostOpen, OpenDescriptors() - before); };
  auto error = platform::RemoveTree(dir / "deep", count);
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(fs::exists(dir / "deep"));
  // With fewer descriptors than levels, the walk cannot keep every ancestor open and has to get
  // back to some of them on the way up, which is the moment the next test disturbs.
  EXPECT_LE(mostOpen, 64);  // the walker's bound, far below the depth
}

TEST(RemoveTree, AncestorMovedAwayDuringADeepRemovalStopsBeforeLeavingTheTree) {
  testsupport::TempDir dir;
  // Every level holds its next level and a file "zz" that sorts after it.
  MakeChain(dir.path(), 150, "");
  // Has the same name as the file in each level, so a walk that climbed into outside by mistake
  // would find a "zz" there and delete it.
  dir.WriteFile("outside/zz", "precious");
  const std::string fifth = dir / "0/1/2/3/4";

  auto move = [&](const std::string& directory) {
    if (directory.size() - dir.path().size() < 250) return;  // deep enough that "0/1/2/3" was closed
    if (fs::exists(dir / "outside/4")) return;
    // Everything below 4, the walk's present place included, now hangs below outside.
    fs::rename(fifth, dir / "outside/4");
  };
  auto error = platform::RemoveTree(dir / "0", move);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(), "remove " + (dir / "0/1/2/3") + ": directory was moved during the removal");
  EXPECT_TRUE(fs::exists(dir / "outside/zz"));
  // Sorted after 4, this file was still waiting when the removal stopped, and it must not be
  // touched afterwards.
  EXPECT_TRUE(fs::exists(dir / "0/1/2/3/zz"));
}

}  // namespace
