// The analysis on several threads against the same analysis on one.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "DirectoryLink.h"
#include "TempDir.h"
#include "ThreadCountComparison.h"
#include "diskanalyzer/Analyzer.h"
#include "platform/Environment.h"

using diskanalyzer::AnalyzeDisk;
using testsupport::AnalysisOutcome;
using testsupport::DifferenceFromOneThread;

namespace {

// What a generated tree should count, to check the one-thread walk as well.
struct Totals {
  int directories = 1;  // the tree's root
  int files = 0;
  std::int64_t bytes = 0;
  bool linked = false;  // a link's own size depends on the system: bytes are left out

  std::string Counts() const {
    const std::string counts = std::to_string(directories) + " directories, " + std::to_string(files) + " files, ";
    return linked ? counts : counts + std::to_string(bytes) + " bytes";
  }
};

void Write(const testsupport::TempDir& dir, Totals& totals, const std::string& relative, std::size_t size) {
  dir.WriteFile(relative, std::string(size, 'x'));
  ++totals.files;
  totals.bytes += static_cast<std::int64_t>(size);
}

// One directory wide enough to be split among threads: thousands of files
// (many of one size, so that the largest files tie) and of subdirectories,
// some empty, some nested, some holding only empty files.
Totals MakeWideTree(const testsupport::TempDir& dir, std::optional<testsupport::DirectoryLink>&) {
  Totals totals;
  for (int i = 0; i < 2500; ++i) {
    const std::size_t size = i % 7 == 0 ? 4000 : static_cast<std::size_t>(i % 500);
    Write(dir, totals, "wide/f" + std::to_string(i) + (i % 3 != 0 ? ".dat" : ".Log"), size);
  }
  for (int i = 0; i < 1200; ++i) {
    const std::string sub = "wide/d" + std::to_string(i);
    totals.directories += 1;
    if (i % 4 == 0) {
      dir.MakeDirectory(sub);
    } else if (i % 4 == 1) {
      Write(dir, totals, sub + "/empty", 0);
    } else {
      Write(dir, totals, sub + "/inner/deeper/g" + std::to_string(i), static_cast<std::size_t>(i));
      totals.directories += 2;
    }
  }
  return totals;
}

// A chain of 40 levels, each with a file and a side directory, and a link to
// a large directory elsewhere (where links can be made).
Totals MakeDeepTree(const testsupport::TempDir& dir, std::optional<testsupport::DirectoryLink>& link) {
  Totals totals;
  dir.WriteFile("elsewhere/big", std::string(5000, 'b'));
  std::string level = "deep";
  for (int i = 0; i < 40; ++i) {
    Write(dir, totals, level + "/file", static_cast<std::size_t>(i + 1));
    Write(dir, totals, level + "/side/s", 3);
    totals.directories += 2;
    level += "/c";
  }
  dir.MakeDirectory(level);  // empty, counted with the last level
  link.emplace(dir / "deep/c/c/far", dir / "elsewhere");
  if (link->failure().empty()) {
    ++totals.files;
    totals.linked = true;
  }
  return totals;
}

TEST(ParallelAnalysis, GivesWhatOneThreadGivesAtEveryDepthLimit) {
  struct Case {
    const char* name;
    Totals (*make)(const testsupport::TempDir&, std::optional<testsupport::DirectoryLink>&);
  };
  const Case cases[] = {
      {"wide", MakeWideTree},
      {"deep", MakeDeepTree},
  };
  for (const Case& row : cases) {
    testsupport::TempDir dir;
    std::optional<testsupport::DirectoryLink> link;
    const Totals totals = row.make(dir, link);
    const std::string root = dir / row.name;
    for (int maxDepth : {255, 3, 1, 0}) {
      SCOPED_TRACE(std::string(row.name) + ", maximum depth " + std::to_string(maxDepth));
      AnalysisOutcome oneThread;
      EXPECT_EQ(DifferenceFromOneThread(root, maxDepth, oneThread), "");
      EXPECT_EQ(oneThread.error, "");
      EXPECT_NE(oneThread.statistics, "");
      EXPECT_NE(oneThread.progress, "");
      EXPECT_EQ(oneThread.counters.substr(0, totals.Counts().size()), totals.Counts());
    }
  }
}

TEST(ParallelAnalysis, AMissingRootFailsAsWithOneThread) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "x");
  for (const char* name : {"not-there", "file"}) {
    for (int maxDepth : {255, 0}) {
      SCOPED_TRACE(std::string(name) + ", maximum depth " + std::to_string(maxDepth));
      AnalysisOutcome oneThread;
      EXPECT_EQ(DifferenceFromOneThread(dir / name, maxDepth, oneThread), "");
      EXPECT_NE(oneThread.error, "");
    }
  }
}

// On one thread and on several: the stop comes from outside or from inside
// the walk, while it measures or while it sums below the depth limit.
TEST(AnalyzeDisk, AStopRequestEndsTheWalkAsCancelled) {
  testsupport::TempDir dir;
  for (int i = 0; i < 200; ++i) dir.WriteFile(std::to_string(i) + "/sub/f", "1");
  struct Case {
    const char* name;
    int maxDepth;
    int reportsBeforeStop;  // the stop comes from inside the walk, at this report
  };
  for (int threads : {1, 4}) {
    for (const Case& row : {Case{"before it starts", 255, 0}, Case{"while measuring", 255, 3},
                            Case{"while summing below the limit", 0, 1}, Case{"below the limit", 1, 3}}) {
      SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(threads) + " threads");
      std::atomic<bool> stop{row.reportsBeforeStop == 0};
      std::atomic<int> reports{0};
      diskanalyzer::AnalysisCounters counters;
      diskanalyzer::AnalysisControl control{&stop, &counters};
      control.threads = threads;
      auto result = AnalyzeDisk(
          dir.path(), row.maxDepth,
          [&](const std::string&, std::int64_t) {
            if (++reports == row.reportsBeforeStop) stop = true;
          },
          control);
      ASSERT_FALSE(result.ok());
      EXPECT_TRUE(result.error().IsCancelled()) << result.error().Message();
      // Only the directories under way when it stopped were listed, of 401.
      EXPECT_LT(counters.directories.load(), 10 * threads);
    }
  }
}

// Restores TARNWICK_THREADS as it was; empty counts as unset.
class ThreadsVariable {
 public:
  ThreadsVariable() : saved_(platform::GetEnvironment("TARNWICK_THREADS").value_or("")) {}
  ~ThreadsVariable() { platform::SetEnvironment("TARNWICK_THREADS", saved_); }

 private:
  std::string saved_;
};

TEST(AnalysisThreads, TheRequestThenTheVariableThenEveryCore) {
  ThreadsVariable restore;
  const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 64);
  struct Case {
    int requested;
    const char* variable;
    int expected;
  };
  const Case cases[] = {
      {3, "2", 3},       {1, "", 1},       {0, "2", 2},       {0, "1", 1},      {0, "", cores},
      {0, "0", cores},   {0, "-3", cores}, {0, "two", cores}, {0, "3x", cores}, {0, " 2", cores},
      {0, "100000", 64}, {500, "", 64},    {-1, "5", 5},
  };
  for (const Case& row : cases) {
    ASSERT_TRUE(platform::SetEnvironment("TARNWICK_THREADS", row.variable));
    EXPECT_EQ(diskanalyzer::AnalysisThreads(row.requested), row.expected)
        << "requested " << row.requested << ", TARNWICK_THREADS=\"" << row.variable << "\"";
  }
}

}  // namespace
