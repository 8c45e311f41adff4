// File-system cases that need POSIX calls to set up: links, permissions,
// paths longer than the system's limit, a low descriptor limit and mounts.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ExpectedTree.h"
#include "ForkedChild.h"
#include "OrdinaryUser.h"
#include "TempDir.h"
#include "ThreadCountComparison.h"
#include "diskanalyzer/Analyzer.h"

namespace fs = std::filesystem;
using diskanalyzer::AnalyzeDisk;
using testsupport::RunInChild;

namespace {

TEST(AnalyzeDiskPosix, CountsLinksAndSpecialFilesByTheirOwnSize) {
  testsupport::TempDir dir;
  dir.WriteFile("data/file", std::string(50, 'x'));
  dir.WriteFile("outside/big", std::string(5000, 'y'));
  dir.MakeDirectory("tree/sub");
  dir.WriteFile("tree/sub/f", "12");
  fs::create_directory_symlink("..", dir / "tree/sub/loop");      // a loop back up
  fs::create_directory_symlink(dir / "outside", dir / "tree/far");  // a large directory elsewhere
  fs::create_symlink(dir / "data/file", dir / "tree/file-link");
  ASSERT_EQ(::mkfifo((dir / "tree/pipe").c_str(), 0600), 0);

  const std::string root = dir / "tree";
  auto result = AnalyzeDisk(root, 255);
  const auto& tree = *result.value();
  EXPECT_EQ(testsupport::Describe(testsupport::Snapshot(tree)),
            testsupport::Describe(testsupport::ExpectTree(root, 255)));
  const std::int64_t linkSizes = 2 + static_cast<std::int64_t>((dir / "outside").size() + (dir / "data/file").size());
  EXPECT_EQ(tree.Size, 2 + linkSizes);
  ASSERT_EQ(tree.Children.size(), 1u);
  EXPECT_EQ(tree.Children[0]->Path, root + "/sub");
}

TEST(AnalyzeDiskPosix, UnreadableDirectoriesCountAsEmptyAndTheRestGoesOn) {
  testsupport::TempDir dir;
  dir.WriteFile("fine/a", "1234");
  dir.WriteFile("locked/secret", std::string(300, 's'));  // cannot be listed at all
  dir.WriteFile("names-only/hidden", std::string(70, 'h'));  // listed, but nothing in it can be queried
  dir.WriteFile("z/after", "12");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir / "locked").c_str(), 0000);
  ::chmod((dir / "names-only").c_str(), 0444);

  const std::string output = testsupport::RunInChild([&] {
    if (!testsupport::BecomeOrdinaryUserForGood()) return std::string("setuid failed");
    std::string calls;
    auto result = AnalyzeDisk(dir.path(), 255, [&](const std::string& path, std::int64_t size) {
      if (path.find("locked") != std::string::npos) calls += path + " " + std::to_string(size) + "\n";
    });
    return testsupport::Describe(testsupport::Snapshot(*result.value())) + "calls:\n" + calls;
  });
  const auto expected = testsupport::ExpectTree(dir.path(), 255, {dir / "locked", dir / "names-only"});
  EXPECT_EQ(expected.size, 6);
  // The locked directory reports itself once on entry and never again.
  EXPECT_EQ(output, testsupport::Describe(expected) + "calls:\n" + dir / "locked" + " 0\n");
}

TEST(AnalyzeDiskPosix, DirectoriesMountedFromElsewhereCountAsEmpty) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/a", "1234");
  dir.WriteFile("tree/sub/f", "12");
  dir.MakeDirectory("tree/sub/bound");
  dir.MakeDirectory("tree/tmpfs");
  dir.WriteFile("elsewhere/big", std::string(5000, 'b'));
  const std::string root = dir / "tree";

  const std::string output = RunInChild([&]() -> std::string {
    // A bind mount keeps the device of its source: only the mount tells it apart.
    const std::string why =
        testsupport::MountInPrivateNamespace(dir / "elsewhere", dir / "tree/sub/bound", dir / "tree/tmpfs");
    if (!why.empty()) return "skip: " + why;
    dir.WriteFile("tree/tmpfs/inside/big", std::string(3000, 't'));
    testsupport::AnalysisOutcome oneThread;
    return testsupport::Describe(testsupport::Snapshot(*AnalyzeDisk(root, 255).value())) +
           testsupport::DifferenceFromOneThread(root, 255, oneThread);
  });
  if (output.rfind("skip: ", 0) == 0) GTEST_SKIP() << output;
  // Out here the mount points are the empty directories they were.
  const auto expected = testsupport::ExpectTree(root, 255);
  EXPECT_EQ(expected.size, 6);
  EXPECT_EQ(output, testsupport::Describe(expected));
}

// A root that cannot be read at all fails the analysis with the system's
// reason, instead of measuring as an empty drive.
TEST(AnalyzeDiskPosix, ARootThatCannotBeOpenedFailsTheAnalysis) {
  testsupport::TempDir dir;
  dir.WriteFile("locked/secret", "12345");
  dir.WriteFile("file", "x");
  fs::create_symlink(dir / "loop-b", dir / "loop-a");
  fs::create_symlink(dir / "loop-a", dir / "loop-b");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir / "locked").c_str(), 0000);

  const char* names[] = {"missing", "locked", "loop-a", "file"};
  const std::string output = testsupport::RunInChild([&] {
    if (!testsupport::BecomeOrdinaryUserForGood()) return std::string("setuid failed");
    std::string lines;
    for (const char* name : names) {
      for (int maxDepth : {255, 0}) {
        auto result = AnalyzeDisk(dir / name, maxDepth);
        lines += (result.ok() ? "measured " + std::to_string(result.value()->Size) : result.error().Message()) + "\n";
      }
    }
    return lines;
  });
  std::string expected;
  for (const auto& [name, reason] : {std::pair{names[0], "No such file or directory"},
                                     std::pair{names[1], "Permission denied"},
                                     std::pair{names[2], "Too many levels of symbolic links"},
                                     std::pair{names[3], "Not a directory"}}) {
    const std::string path = dir / name;
    const std::string line = "failed to analyze " + path + ": open " + path + ": " + reason + "\n";
    expected += line + line;  // at both depth limits
  }
  EXPECT_EQ(output, expected);
}

void WriteAt(int dirFd, const char* name, std::string_view contents) {
  int file = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  ::close(file);
}

// Makes a chain of `depth` directories named `name` below `root`, opened
// relative to each other since the full paths are too long for the system.
// Every level gets a file of one byte and a side directory, after the chain
// in name order, with a file of two bytes.
void MakeDeepChain(const std::string& root, const std::string& name, int depth) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < depth && fd >= 0; ++level) {
    WriteAt(fd, "file", "1");
    ASSERT_EQ(::mkdirat(fd, "zz-side", 0755), 0);
    int side = ::openat(fd, "zz-side", O_RDONLY | O_DIRECTORY);
    WriteAt(side, "f", "12");
    ::close(side);
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(fd);
}

// Removes what MakeDeepChain made; TempDir's clean-up works by full paths.
void RemoveDeepChain(int parentFd, const std::string& name) {
  int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return;
  RemoveDeepChain(fd, name);
  int side = ::openat(fd, "zz-side", O_RDONLY | O_DIRECTORY);
  ::unlinkat(side, "f", 0);
  ::close(side);
  ::unlinkat(fd, "zz-side", AT_REMOVEDIR);
  ::unlinkat(fd, "file", 0);
  ::close(fd);
  ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

TEST(AnalyzeDiskPosix, DeepTreesBeyondThePathAndDescriptorLimits) {
  testsupport::TempDir dir;
  const std::string name(60, 'd');  // 300 levels: about 18,000 bytes of path
  constexpr int kDepth = 300;
  dir.MakeDirectory("deep");
  MakeDeepChain(dir / "deep", name, kDepth);

  const std::string output = testsupport::RunInChild([&] {
    // Far fewer descriptors than levels.
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
    std::string lines;
    for (int maxDepth : {0, 40, 255, 1000}) {
      auto result = AnalyzeDisk(dir / "deep", maxDepth);
      const diskanalyzer::DirInfo* node = result.value().get();
      int levels = 0;
      std::size_t longest = 0;
      // The chain sorts before the side directory.
      for (; !node->Children.empty() && fs::path(node->Children.front()->Path).filename() == name; ++levels) {
        node = node->Children.front().get();
        longest = std::max(longest, node->Path.size());
      }
      lines += std::to_string(maxDepth) + ": " + std::to_string(result.value()->Size) + " bytes, " +
               std::to_string(levels) + " levels, longest path " + std::to_string(longest) + "\n";
    }
    return lines;
  });

  const std::size_t base = (dir / "deep").size();
  auto pathAt = [&](int level) { return std::to_string(base + static_cast<std::size_t>(level) * (name.size() + 1)); };
  // Each level holds 1 + 2 bytes; the innermost chain directory is empty.
  EXPECT_EQ(output, "0: 900 bytes, 0 levels, longest path 0\n"
                    "40: 900 bytes, 40 levels, longest path " + pathAt(40) + "\n"
                    "255: 900 bytes, 255 levels, longest path " + pathAt(255) + "\n"
                    "1000: 900 bytes, 299 levels, longest path " + pathAt(299) + "\n");

  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  RemoveDeepChain(fd, "deep/" + name);
  ::close(fd);
}

// Links, special files and unreadable directories, read as an ordinary user,
// and the same tree with its root given through a link.
TEST(AnalyzeDiskPosix, SeveralThreadsGiveWhatOneGivesWithLinksAndUnreadableDirectories) {
  testsupport::TempDir dir;
  dir.WriteFile("outside/big", std::string(5000, 'y'));
  for (int i = 0; i < 30; ++i) {
    const std::string sub = "tree/d" + std::to_string(i);
    dir.WriteFile(sub + "/f.txt", std::string(static_cast<std::size_t>(i), 'f'));
    dir.WriteFile(sub + "/locked/secret", std::string(300, 's'));
    dir.WriteFile(sub + "/names-only/hidden.bin", std::string(70, 'h'));
    fs::create_directory_symlink("..", dir / (sub + "/loop"));
    fs::create_directory_symlink(dir / "outside", dir / (sub + "/far"));
    fs::create_symlink(dir / "outside/big", dir / (sub + "/file-link"));
    ASSERT_EQ(::mkfifo((dir / (sub + "/pipe")).c_str(), 0600), 0);
    ::chmod((dir / (sub + "/locked")).c_str(), 0000);
    ::chmod((dir / (sub + "/names-only")).c_str(), 0444);
  }
  fs::create_directory_symlink(dir / "tree", dir / "root-link");
  ::chmod(dir.path().c_str(), 0755);

  const std::string output = RunInChild([&] {
    if (!testsupport::BecomeOrdinaryUserForGood()) return std::string("setuid failed");
    std::string lines;
    for (const std::string& root : {dir / "tree", dir / "root-link"}) {
      testsupport::AnalysisOutcome oneThread;
      lines += testsupport::DifferenceFromOneThread(root, 255, oneThread);
      lines += oneThread.counters + "\n";
    }
    return lines;
  });
  // Listed: the root, each d<i> and its "names-only" ("locked" cannot be).
  // Files: per d<i> its file, the pipe, three links and the file in
  // "names-only", which counts without information.
  const std::string counts = "61 directories, 180 files, ";
  EXPECT_EQ(output.substr(0, counts.size()), counts) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
}

// Deep trees with long paths under a low descriptor limit, and a wide one,
// whose listing several threads complete.
TEST(AnalyzeDiskPosix, SeveralThreadsGiveWhatOneGivesUnderALowDescriptorLimit) {
  testsupport::TempDir dir;
  const std::string name(60, 'd');  // 300 levels: about 18,000 bytes of path
  dir.MakeDirectory("deep");
  MakeDeepChain(dir / "deep", name, 300);
  for (int i = 0; i < 3000; ++i) dir.WriteFile("wide/" + std::to_string(i) + (i % 2 != 0 ? ".a" : ".b"), "12");
  for (int i = 0; i < 200; ++i) dir.WriteFile("wide/sub" + std::to_string(i) + "/f", std::string(7, 'x'));

  const std::string output = testsupport::RunInChild([&] {
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
    std::string lines;
    for (const auto& [root, maxDepth] : {std::pair{dir / "deep", 255}, std::pair{dir / "deep", 1000},
                                         std::pair{dir / "wide", 255}}) {
      testsupport::AnalysisOutcome oneThread;
      lines += testsupport::DifferenceFromOneThread(root, maxDepth, oneThread, {2, 3, 8});
      lines += oneThread.counters + "\n";
    }
    return lines;
  });
  // The chain: 300 levels with a file of one byte and a side directory with
  // two bytes each, every one of them listed at both limits.
  EXPECT_EQ(output, "601 directories, 600 files, 900 bytes\n"
                    "601 directories, 600 files, 900 bytes\n"
                    "201 directories, 3200 files, 7400 bytes\n");

  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  RemoveDeepChain(fd, "deep/" + name);
  ::close(fd);
}

TEST(GetAvailableDrives, RootFirstThenMountPointsInOrder) {
  const auto drives = diskanalyzer::GetAvailableDrives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives.front(), "/");
  EXPECT_TRUE(std::is_sorted(drives.begin() + 1, drives.end()));
}

}  // namespace
