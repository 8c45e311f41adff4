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

#include "DeepChain.h"
#include "ExpectedTree.h"
#include "ForkedChild.h"
#include "OrdinaryUser.h"
#include "TempDir.h"
#include "ThreadCountComparison.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/FileStatistics.h"
#include "diskanalyzer/UnreadableDirectories.h"
#include "platform/RemovalTarget.h"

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
  fs::create_directory_symlink("..", dir / "tree/sub/loop");        // a loop back up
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
  dir.WriteFile("locked/secret", std::string(300, 's'));     // cannot be listed at all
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

// Each directory that cannot be opened is noted once with its reason, at any
// depth limit and with any number of threads; one that can be listed is not.
TEST(AnalyzeDiskPosix, UnreadableDirectoriesAreNotedWithTheirReason) {
  testsupport::TempDir dir;
  dir.WriteFile("fine/a", "1234");
  dir.WriteFile("fine/inner/locked/secret", "1");
  dir.WriteFile("locked/secret", std::string(300, 's'));
  dir.WriteFile("names-only/hidden", std::string(70, 'h'));
  ::chmod(dir.path().c_str(), 0755);
  for (const char* locked : {"locked", "fine/inner/locked"}) ::chmod((dir / locked).c_str(), 0000);
  ::chmod((dir / "names-only").c_str(), 0444);

  const std::string output = testsupport::RunInChild([&] {
    if (!testsupport::BecomeOrdinaryUserForGood()) return std::string("setuid failed");
    std::string lines;
    for (const auto& [maxDepth, threads] : {std::pair{255, 1}, std::pair{255, 3}, std::pair{1, 1}, std::pair{0, 2}}) {
      diskanalyzer::UnreadableDirectories unreadable;
      diskanalyzer::AnalysisControl control;
      control.threads = threads;
      control.unreadable = &unreadable;
      auto result = AnalyzeDisk(dir.path(), maxDepth, {}, control);
      lines += std::to_string(result.value()->Size) + ", " + std::to_string(unreadable.Count()) + ":";
      for (const auto& directory : unreadable.Sorted()) lines += " " + directory.Path + " (" + directory.Reason + ")";
      lines += "\n";
    }
    return lines;
  });
  const std::string inner = dir / "fine/inner/locked";
  const std::string locked = dir / "locked";
  const std::string once = "4, 2: " + inner + " (open " + inner + ": Permission denied) " + locked + " (open " +
                           locked + ": Permission denied)\n";
  EXPECT_EQ(output, once + once + once + once);
}

// Delete tells a listed file from one put at its name since by what the
// walk saw: each largest file carries the identity a check through a handle
// finds, at any depth limit and thread count, and a file of the same size
// and time put in its place has another.
TEST(AnalyzeDiskPosix, LargestFilesCarryTheIdentityACheckThroughAHandleFinds) {
  testsupport::TempDir dir;
  for (int i = 0; i < 12; ++i)
    dir.WriteFile("d" + std::to_string(i % 3) + "/sub/f" + std::to_string(i), std::string(i + 1, 'f'));
  for (int maxDepth : {255, 1}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE("depth " + std::to_string(maxDepth) + ", " + std::to_string(threads) + " threads");
      diskanalyzer::AnalysisControl control;
      control.threads = threads;
      diskanalyzer::FileStatistics statistics;
      ASSERT_TRUE(AnalyzeDisk(dir.path(), maxDepth, {}, control, &statistics).ok());
      const auto files = statistics.Largest.Sorted();
      ASSERT_EQ(files.size(), 12u);
      for (const auto& file : files) {
        auto now = platform::RemovalTarget::Reach(dir.path(), file.Path).value().Examine();
        ASSERT_TRUE(now.ok()) << file.Path;
        ASSERT_TRUE(file.Identity.has_value()) << file.Path;
        EXPECT_EQ(file.Identity, now.value().identity) << file.Path;
        EXPECT_EQ(file.Modified, now.value().modified) << file.Path;
      }
    }
  }

  diskanalyzer::FileStatistics before;
  ASSERT_TRUE(AnalyzeDisk(dir.path(), 255, {}, {}, &before).ok());
  const diskanalyzer::LargeFile listed = before.Largest.Sorted().front();
  const std::string replacement = dir / "replacement";
  dir.WriteFile("replacement", std::string(static_cast<std::size_t>(listed.Size), 'r'));
  const timespec times[2] = {{listed.Modified, 0}, {listed.Modified, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, replacement.c_str(), times, 0), 0);
  fs::rename(replacement, listed.Path);
  diskanalyzer::FileStatistics after;
  ASSERT_TRUE(AnalyzeDisk(dir.path(), 255, {}, {}, &after).ok());
  const diskanalyzer::LargeFile relisted = after.Largest.Sorted().front();
  ASSERT_EQ(relisted.Path, listed.Path);
  EXPECT_EQ(relisted.Size, listed.Size);
  EXPECT_EQ(relisted.Modified, listed.Modified);
  EXPECT_NE(relisted.Identity, listed.Identity);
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
  for (const auto& [name, reason] :
       {std::pair{names[0], "No such file or directory"}, std::pair{names[1], "Permission denied"},
        std::pair{names[2], "Too many levels of symbolic links"}, std::pair{names[3], "Not a directory"}}) {
    const std::string path = dir / name;
    const std::string line = "failed to analyze " + path + ": open " + path + ": " + reason + "\n";
    expected += line + line;  // at both depth limits
  }
  EXPECT_EQ(output, expected);
}

TEST(AnalyzeDiskPosix, DeepTreesBeyondThePathAndDescriptorLimits) {
  testsupport::TempDir dir;
  const std::string name(60, 'd');  // 300 levels: about 18,000 bytes of path
  constexpr int kDepth = 300;
  dir.MakeDirectory("deep");
  testsupport::MakeDeepChain(dir / "deep", name, kDepth);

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
  EXPECT_EQ(output,
            "0: 900 bytes, 0 levels, longest path 0\n"
            "40: 900 bytes, 40 levels, longest path " +
                pathAt(40) +
                "\n"
                "255: 900 bytes, 255 levels, longest path " +
                pathAt(255) +
                "\n"
                "1000: 900 bytes, 299 levels, longest path " +
                pathAt(299) + "\n");

  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  testsupport::RemoveDeepChain(fd, "deep/" + name);
  ::close(fd);
}

TEST(GetAvailableDrives, RootFirstThenMountPointsInOrder) {
  const auto drives = diskanalyzer::GetAvailableDrives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives.front(), "/");
  EXPECT_TRUE(std::is_sorted(drives.begin() + 1, drives.end()));
}

}  // namespace
