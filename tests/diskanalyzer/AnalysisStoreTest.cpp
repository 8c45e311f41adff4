// A drive's analysis saved and loaded as one: the tree and the statistics
// beside it carry one token, statistics of another analysis are dropped, a
// failed save leaves no statistics of another analysis, and saves of the
// same files never interleave.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ExpectedTree.h"
#include "FileText.h"
#include "TempDir.h"
#include "diskanalyzer/AnalysisStore.h"
#include "diskanalyzer/StatisticsFile.h"
#include "platform/DirectoryReader.h"
#include "platform/Environment.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using diskanalyzer::AnalysisStore;
using diskanalyzer::DirInfo;
using diskanalyzer::FileStatistics;

namespace {

const std::string kDataDrive = platform::CleanPath("/data");
const auto kSaveTime = std::chrono::system_clock::time_point(std::chrono::seconds(1'790'000'000));

std::unique_ptr<DirInfo> Tree(std::int64_t size) {
  auto root = std::make_unique<DirInfo>();
  root->Path = kDataDrive;
  root->Size = size;
  return root;
}

// Statistics of one file of `size` bytes, so that a tree and its statistics can be matched.
FileStatistics OneFile(std::int64_t size) {
  platform::DirectoryListing listing;
  listing.Add("f" + std::to_string(size) + ".bin", platform::EntryType::File, true, size, 0);
  FileStatistics statistics;
  statistics.AddListing(platform::ChildPrefix(kDataDrive), listing);
  return statistics;
}

std::int64_t LargestSize(const FileStatistics& statistics) { return statistics.Largest.Sorted().front().Size; }

class AnalysisStores : public ::testing::Test {
 protected:
  void SetUp() override {
    savedProfile_ = platform::GetEnvironment("USERPROFILE");
    platform::SetEnvironment("USERPROFILE", home_.path());
  }
  void TearDown() override { platform::SetEnvironment("USERPROFILE", savedProfile_.value_or("")); }

  testsupport::TempDir home_;
  const AnalysisStore store_{home_ / "cache.json", kDataDrive};

 private:
  std::optional<std::string> savedProfile_;
};

TEST_F(AnalysisStores, ADrivesFilesLieInTheCacheDirectoryAndLoadForThatDriveOnly) {
  const auto store = AnalysisStore::ForDrive(kDataDrive).value();
  const std::string directory = home_ / ".tarnwick";
  EXPECT_EQ(store.CacheFile(), diskanalyzer::GetCachePath(kDataDrive).value());
  EXPECT_EQ(store.StatisticsFile(), diskanalyzer::StatisticsPathBeside(store.CacheFile()));
  EXPECT_EQ(store.CacheFile().rfind(directory, 0), 0u);
  EXPECT_TRUE(store.Load().error().IsNotFound());

  ASSERT_FALSE(store.Save(Tree(98).get(), OneFile(98), kSaveTime));
  auto loaded = store.Load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  EXPECT_EQ(loaded.value().Cache.Timestamp, kSaveTime);
  EXPECT_EQ(loaded.value().Cache.Data->Size, 98);
  ASSERT_TRUE(loaded.value().Statistics.has_value()) << loaded.value().StatisticsDropped;
  EXPECT_EQ(LargestSize(*loaded.value().Statistics), 98);

  // "/data" and "_data" share a file name; the file says whose it is.
  EXPECT_FALSE(AnalysisStore::ForDrive("_data").value().Load().ok());
}

TEST_F(AnalysisStores, StatisticsOfAnotherAnalysisOrOfNoneAreDroppedWithTheReason) {
  ASSERT_FALSE(store_.Save(Tree(49).get(), OneFile(49), kSaveTime));
  const std::string earlier = testsupport::ReadFileText(store_.StatisticsFile());
  ASSERT_FALSE(store_.Save(Tree(98).get(), OneFile(98), kSaveTime + std::chrono::nanoseconds(1)));

  std::string jsonDrive;  // a Windows drive's backslash escaped, as JSON has it
  for (const char c : kDataDrive) jsonDrive += c == '\\' ? std::string("\\\\") : std::string(1, c);
  struct Case {
    const char* name;
    std::optional<std::string> statistics;  // nothing: no file
    std::string dropped;                    // empty: kept, or none
  };
  const Case cases[] = {
      {"none", std::nullopt, ""},
      {"of the earlier analysis", earlier, "the statistics file is of another analysis than the cache file"},
      {"of no analysis", R"({"format": 1, "drive_path": ")" + jsonDrive + "\"}",
       "the statistics file names no analysis"},
      {"damaged", "{", "invalid statistics file at offset 1: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(testsupport::FromUtf8(store_.StatisticsFile()));
    if (c.statistics) home_.WriteFile("cache.stats.json", *c.statistics);
    auto loaded = store_.Load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
    EXPECT_EQ(loaded.value().Cache.Data->Size, 98);
    EXPECT_FALSE(loaded.value().Statistics.has_value());
    EXPECT_EQ(loaded.value().StatisticsDropped.substr(0, c.dropped.size()), c.dropped);
    EXPECT_EQ(loaded.value().StatisticsDropped.empty(), c.dropped.empty());
  }
}

// Each save keeps the tree it replaces, one generation; a tree that cannot be
// copied leaves no older generation to compare with.
TEST_F(AnalysisStores, ASaveKeepsTheTreeItReplacesAsThePreviousOne) {
  const auto previousSize = [&]() -> std::optional<std::int64_t> {
    auto previous = diskanalyzer::LoadCacheFileOfDrive(store_.PreviousFile(), kDataDrive);
    if (!previous) return std::nullopt;
    return previous.value().Data->Size;
  };
  ASSERT_FALSE(store_.Save(Tree(49).get(), OneFile(49), kSaveTime));
  EXPECT_FALSE(fs::exists(testsupport::FromUtf8(store_.PreviousFile())));
  ASSERT_FALSE(store_.Save(Tree(98).get(), OneFile(98), kSaveTime + std::chrono::seconds(1)));
  EXPECT_EQ(previousSize(), 49);
  ASSERT_FALSE(store_.Save(Tree(150).get(), OneFile(150), kSaveTime + std::chrono::seconds(2)));
  EXPECT_EQ(previousSize(), 98);
  EXPECT_EQ(store_.Load().value().Cache.Data->Size, 150);
  // The same analysis saved again after a removal keeps the last run's.
  ASSERT_FALSE(
      store_.Save(Tree(120).get(), OneFile(120), kSaveTime + std::chrono::seconds(2), diskanalyzer::Generation::Same));
  EXPECT_EQ(previousSize(), 98);
  EXPECT_EQ(store_.Load().value().Cache.Data->Size, 120);

  // A directory in the tree's place cannot be copied (nor replaced).
  fs::remove(testsupport::FromUtf8(store_.CacheFile()));
  home_.WriteFile("cache.json/in the way", "");
  EXPECT_TRUE(store_.Save(Tree(7).get(), OneFile(7), kSaveTime + std::chrono::seconds(3)));
  EXPECT_FALSE(fs::exists(testsupport::FromUtf8(store_.PreviousFile())));
}

// Whichever of the two files cannot be replaced, no statistics of one
// analysis stay beside the tree of another.
TEST_F(AnalysisStores, AFailedSaveLeavesNoStatisticsOfAnotherAnalysis) {
  for (const char* blockedName : {"cache.json", "cache.stats.json"}) {
    SCOPED_TRACE(std::string(blockedName) + " cannot be replaced");
    ASSERT_FALSE(store_.Save(Tree(49).get(), OneFile(49), kSaveTime));
    const std::string earlierCache = testsupport::ReadFileText(store_.CacheFile());
    const fs::path blocked = testsupport::FromUtf8(home_ / blockedName);
    // A directory with something in it is never replaced by a file.
    fs::remove(blocked);
    home_.WriteFile(std::string(blockedName) + "/in the way", "");

    EXPECT_TRUE(store_.Save(Tree(98).get(), OneFile(98), kSaveTime + std::chrono::seconds(1)));
    EXPECT_TRUE(fs::is_directory(blocked));
    if (blocked == testsupport::FromUtf8(store_.CacheFile())) {
      EXPECT_FALSE(fs::exists(testsupport::FromUtf8(store_.StatisticsFile())));
    } else {
      EXPECT_EQ(testsupport::ReadFileText(store_.CacheFile()), earlierCache);
    }
    fs::remove_all(blocked);
  }
}

// Each thread saves a tree and statistics of its own size: interleaved saves
// would leave one's statistics beside another's tree.
TEST_F(AnalysisStores, SavesOfTheSameFilesNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kSavesEach = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      // A store of its own, as each save of the window and each process has.
      const AnalysisStore store(store_.CacheFile(), kDataDrive);
      for (int i = 0; i < kSavesEach; ++i) {
        const std::int64_t size = 1000 * (t + 1) + i;
        EXPECT_FALSE(store.Save(Tree(size).get(), OneFile(size), kSaveTime + std::chrono::nanoseconds(size)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto loaded = store_.Load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  ASSERT_TRUE(loaded.value().Statistics.has_value()) << loaded.value().StatisticsDropped;
  EXPECT_EQ(LargestSize(*loaded.value().Statistics), loaded.value().Cache.Data->Size);
}

}  // namespace
