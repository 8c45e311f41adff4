// The analysis on several threads against the same analysis on one, in
// cases that need POSIX calls to set up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ForkedChild.h"
#include "OrdinaryUser.h"
#include "TempDir.h"
#include "ThreadCountComparison.h"
#include "posix/DeepChain.h"

namespace fs = std::filesystem;
using testsupport::RunInChild;

namespace {

// Links, special files and unreadable directories, read as an ordinary user,
// and the same tree with its root given through a link.
TEST(ParallelAnalysisPosix, SeveralThreadsGiveWhatOneGivesWithLinksAndUnreadableDirectories) {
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
TEST(ParallelAnalysisPosix, SeveralThreadsGiveWhatOneGivesUnderALowDescriptorLimit) {
  testsupport::TempDir dir;
  const std::string name(60, 'd');  // 300 levels: about 18,000 bytes of path
  dir.MakeDirectory("deep");
  testsupport::MakeDeepChain(dir / "deep", name, 300);
  for (int i = 0; i < 3000; ++i) dir.WriteFile("wide/" + std::to_string(i) + (i % 2 != 0 ? ".a" : ".b"), "12");
  for (int i = 0; i < 200; ++i) dir.WriteFile("wide/sub" + std::to_string(i) + "/f", std::string(7, 'x'));

  const std::string output = testsupport::RunInChild([&] {
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
    std::string lines;
    for (const auto& [root, maxDepth] :
         {std::pair{dir / "deep", 255}, std::pair{dir / "deep", 1000}, std::pair{dir / "wide", 255}}) {
      testsupport::AnalysisOutcome oneThread;
      lines += testsupport::DifferenceFromOneThread(root, maxDepth, oneThread, {2, 3, 8});
      lines += oneThread.counters + "\n";
    }
    return lines;
  });
  // The chain: 300 levels with a file of one byte and a side directory with
  // two bytes each, every one of them listed at both limits.
  EXPECT_EQ(output,
            "601 directories, 600 files, 900 bytes\n"
            "601 directories, 600 files, 900 bytes\n"
            "201 directories, 3200 files, 7400 bytes\n");

  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  testsupport::RemoveDeepChain(fd, "deep/" + name);
  ::close(fd);
}

// Descriptor limits far below what the walk holds by default: every
// analysis gives exactly what one thread gives without the limit, or fails
// for want of descriptors; none leaves part of the tree out and succeeds.
TEST(ParallelAnalysisPosix, ALowDescriptorLimitGivesTheWholeTreeOrAnError) {
  testsupport::TempDir dir;
  // 341 directories four levels deep, and a chain of 30 below one of them.
  std::vector<std::string> level = {"tree"};
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<std::string> next;
    for (const auto& parent : level) {
      dir.WriteFile(parent + "/f" + std::to_string(depth), std::string(static_cast<std::size_t>(depth + 1), 'x'));
      for (const char* sub : {"a", "b", "c", "d"}) next.push_back(parent + "/" + sub);
    }
    level = std::move(next);
  }
  for (const auto& leaf : level) dir.WriteFile(leaf + "/leaf.txt", "12345");
  std::string chain = "tree/a/b/c/d";
  for (int i = 0; i < 30; ++i) dir.WriteFile((chain += "/n") + "/g", "1");
  const std::string root = dir / "tree";
  const testsupport::AnalysisOutcome whole = testsupport::AnalyzeWithThreads(root, 255, 1);
  ASSERT_EQ(whole.error, "");
  ASSERT_EQ(whole.counters, "371 directories, 371 files, 1623 bytes");

  for (rlim_t limit : {8, 16, 32}) {
    const std::string output = RunInChild([&] {
      const rlimit lowered{limit, limit};
      if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return std::string("setrlimit failed");
      std::string lines;
      for (int threads : {1, 2, 64}) {
        const testsupport::AnalysisOutcome outcome = testsupport::AnalyzeWithThreads(root, 255, threads);
        lines += std::to_string(threads) + " threads: ";
        if (!outcome.error.empty()) {
          lines += outcome.error.find("Too many open files") != std::string::npos ? "out of descriptors\n"
                                                                                  : outcome.error + "\n";
        } else {
          lines += outcome.cache == whole.cache && outcome.statistics == whole.statistics &&
                           outcome.counters == whole.counters
                       ? "whole\n"
                       : "differs: " + outcome.counters + "\n";
        }
      }
      return lines;
    });
    SCOPED_TRACE("limit " + std::to_string(limit));
    for (int threads : {1, 2, 64}) {
      const std::string prefix = std::to_string(threads) + " threads: ";
      const auto at = output.find(prefix);
      ASSERT_NE(at, std::string::npos) << output;
      const std::string line = output.substr(at + prefix.size(), output.find('\n', at) - at - prefix.size());
      // Only the lowest limit leaves too few descriptors to walk with at all.
      EXPECT_TRUE(line == "whole" || (limit == 8 && line == "out of descriptors")) << threads << " threads: " << line;
    }
  }
}

}  // namespace
