// The largest files, the totals per type and the directories per type, held
// against independent counts of a real tree and against one another when the
// same files come in another order or through several collectors.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ExpectedTree.h"
#include "TempDir.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/FileStatistics.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using diskanalyzer::DirectoryShare;
using diskanalyzer::FileStatistics;
using diskanalyzer::FileTypeTotals;
using diskanalyzer::LargeFile;
using diskanalyzer::LargestFiles;
using diskanalyzer::TypeTotal;

namespace {

constexpr std::int64_t kFirstModified = 1'600'000'000;

using FileRow = std::tuple<std::int64_t, std::string, std::int64_t>;  // size, path, modified
using TypeRow = std::tuple<std::string, std::int64_t, std::int64_t>;  // extension, bytes, files
using ShareRow = std::pair<std::string, std::int64_t>;

std::vector<FileRow> Rows(const std::vector<LargeFile>& files) {
  std::vector<FileRow> rows;
  for (const auto& file : files) rows.emplace_back(file.Size, file.Path, file.Modified);
  return rows;
}
std::vector<TypeRow> Rows(const std::vector<TypeTotal>& types) {
  std::vector<TypeRow> rows;
  for (const auto& type : types) rows.emplace_back(type.Extension, type.Bytes, type.Files);
  return rows;
}
std::vector<ShareRow> Rows(const std::vector<DirectoryShare>& shares) {
  std::vector<ShareRow> rows;
  for (const auto& share : shares) rows.emplace_back(share.Path, share.Size);
  return rows;
}

// A directory's path as the analysis joins names to it.

// Four levels of three subdirectories (121 directories), three files in
// each, of few distinct sizes so that equal sizes meet at any cut, with
// extensions in mixed case and the names that have none.
void BuildTree(const testsupport::TempDir& dir) {
  static const char* const kNames[] = {"a.txt", "b.TXT", "c.bin", "noext", "d.tar.GZ", ".hidden", "e.JpG"};
  int counter = 0;
  const auto fill = [&](const std::string& relative) {
    for (int i = 0; i < 3; ++i, ++counter) {
      const std::string name = std::to_string(counter) + kNames[counter % 7];
      const std::string path = relative.empty() ? name : relative + "/" + name;
      dir.WriteFile(path, std::string(static_cast<std::size_t>(counter * 7 % 13), 'x'));
      const auto modified = std::chrono::sys_seconds(std::chrono::seconds(kFirstModified + counter * 3600));
      fs::last_write_time(testsupport::FromUtf8(dir / path), std::chrono::file_clock::from_sys(modified));
    }
  };
  std::vector<std::string> level = {""};
  fill("");
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<std::string> next;
    for (const auto& parent : level) {
      for (const char* sub : {"p", "q", "r"}) {
        const std::string relative = parent.empty() ? sub : parent + "/" + sub;
        fill(relative);
        next.push_back(relative);
      }
    }
    level = std::move(next);
  }
}

// What a plain walk of the tree finds, without the analyzer.
struct Expected {
  std::vector<FileRow> files;  // every file, largest first, ties by path
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> types;
  std::map<std::string, std::vector<ShareRow>> directories;  // per type, every directory with such files
};

std::string IndependentExtension(const fs::path& name) {
  std::string extension = testsupport::ToUtf8(name.extension());
  if (extension.size() <= 1) return "";  // none, or a trailing dot
  extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return extension;
}

void Walk(const std::string& directory, Expected& expected) {
  std::map<std::string, std::int64_t> here;
  for (const auto& entry : fs::directory_iterator(testsupport::FromUtf8(directory))) {
    const std::string name = testsupport::ToUtf8(entry.path().filename());
    const std::string path = platform::JoinPath(directory, name);
    if (entry.is_directory()) {
      Walk(path, expected);
      continue;
    }
    const auto size = static_cast<std::int64_t>(entry.file_size());
    const auto modified =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(entry.last_write_time()));
    expected.files.emplace_back(size, path, modified.time_since_epoch().count());
    const std::string extension = IndependentExtension(entry.path().filename());
    expected.types[extension].first += size;
    ++expected.types[extension].second;
    here[extension] += size;
  }
  for (const auto& [extension, bytes] : here)
    expected.directories[extension].emplace_back(platform::ChildPrefix(directory), bytes);
}

template <typename Row>
void SortLargestFirst(std::vector<Row>& rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
    return std::get<1>(a) < std::get<1>(b);
  });
}

// The totals per type and every type's directories against the plain walk's.
void ExpectTypesAsFound(const Expected& expected, const FileStatistics& statistics) {
  std::vector<TypeRow> types;
  for (const auto& [extension, sums] : expected.types) types.emplace_back(extension, sums.first, sums.second);
  std::sort(types.begin(), types.end(), [](const TypeRow& a, const TypeRow& b) {
    return std::tie(std::get<1>(b), std::get<2>(b), std::get<0>(a)) <
           std::tie(std::get<1>(a), std::get<2>(a), std::get<0>(b));
  });
  EXPECT_EQ(Rows(statistics.Types.LargestFirst()), types);

  for (auto [extension, shares] : expected.directories) {
    SCOPED_TRACE("type \"" + extension + "\"");
    std::sort(shares.begin(), shares.end(), [](const ShareRow& a, const ShareRow& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (shares.size() > FileTypeTotals::kDirectoriesPerType) shares.resize(FileTypeTotals::kDirectoriesPerType);
    EXPECT_EQ(Rows(statistics.Types.DirectoriesOf(extension)), shares);
  }
}

TEST(FileStatistics, AnAnalysisGathersWhatAnIndependentWalkFindsAtAnyDepthLimit) {
  testsupport::TempDir dir;
  BuildTree(dir);
  Expected expected;
  Walk(dir.path(), expected);
  ASSERT_EQ(expected.files.size(), 363u);
  SortLargestFirst(expected.files);

  for (int maxDepth : {255, 1}) {
    SCOPED_TRACE("maximum depth " + std::to_string(maxDepth));
    // A cut of 40 falls inside a run of equal sizes.
    FileStatistics statistics{LargestFiles(40), {}};
    ASSERT_TRUE(diskanalyzer::AnalyzeDisk(dir.path(), maxDepth, {}, {}, &statistics).ok());
    ASSERT_EQ(std::get<0>(expected.files[39]), std::get<0>(expected.files[40]));
    EXPECT_EQ(Rows(statistics.Largest.Sorted()),
              std::vector<FileRow>(expected.files.begin(), expected.files.begin() + 40));
    ExpectTypesAsFound(expected, statistics);
  }
}

// Hundreds of types, and a type that is small while the walk is young and
// the largest at its end: its directories found early must still be listed,
// whatever number of threads walks the tree.
TEST(FileStatistics, EveryTypeListsItsDirectoriesExactlyWithAnyNumberOfThreads) {
  testsupport::TempDir dir;
  for (int i = 0; i < 60; ++i) {
    const std::string directory = (i < 10 ? "d0" : "d") + std::to_string(i);
    dir.WriteFile(directory + "/x.big", std::string(i < 30 ? 1 + i % 3 : 1000 + i % 4, 'b'));
    if (i >= 30) continue;
    for (int j = 0; j < 20; ++j) dir.WriteFile(directory + "/f.e" + std::to_string(i * 20 + j), std::string(100, 'e'));
  }
  Expected expected;
  Walk(dir.path(), expected);
  ASSERT_EQ(expected.types.size(), 601u);
  ASSERT_EQ(expected.directories["big"].size(), 60u);

  for (int threads : {1, 2, 64}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    diskanalyzer::AnalysisControl control;
    control.threads = threads;
    FileStatistics statistics;
    ASSERT_TRUE(diskanalyzer::AnalyzeDisk(dir.path(), 255, {}, control, &statistics).ok());
    ASSERT_EQ(statistics.Types.LargestFirst().front().Extension, "big");
    ExpectTypesAsFound(expected, statistics);
  }
}

TEST(FileStatistics, ExtensionsFollowTheLastDotThatNeitherLeadsNorEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.txt", "txt"}, {"archive.tar.gz", "gz"}, {"noext", ""}, {".profile", ""}, {"notes.", ""}, {"..", ""}, {"", ""},
      {".a.b", "b"},    {"x.JPEG", "JPEG"},
  };
  for (const auto& [name, extension] : cases) EXPECT_EQ(FileTypeTotals::ExtensionOf(name), extension) << name;
}

platform::DirectoryListing FilesOfSizes(const std::vector<std::pair<std::string, std::int64_t>>& files) {
  platform::DirectoryListing listing;
  for (const auto& [name, size] : files) listing.Add(name, platform::EntryType::File, true, size, size * 10);
  return listing;
}

// Between a kept path and a new one of the same size, the order must be that
// of the whole paths, however each splits into directory and name.
TEST(LargestFiles, EqualSizesAtTheCutAreDecidedByTheWholePath) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      // kept path; the new one's directory and name
      {"dir/m", "dir/", "a"},     // same directory, smaller name: in
      {"dir/m", "dir/", "z"},     // same directory, larger name: out
      {"dir/m", "dir/", "m"},     // the same path: out
      {"dir/m", "dir/m/", "x"},   // a longer directory that the kept path begins: out
      {"dir/m", "di/", "zzz"},    // a directory that sorts first: in
      {"dir/mm/", "dir/m", "z"},  // the directory is a beginning of the kept path, the name decides: out
      {"dir/mz", "dir/m", "a"},   // likewise: in
  };
  for (const auto& [kept, directory, name] : cases) {
    SCOPED_TRACE(std::string(kept) + " against " + directory + name);
    LargestFiles largest(2);
    largest.Offer(LargeFile{"big", 9, 0});
    largest.Offer(LargeFile{kept, 5, 0});
    diskanalyzer::PathTrail trail{std::string(directory)};
    largest.Offer(trail, name, 5, 0);
    const std::string offered = std::string(directory) + name;
    EXPECT_EQ(largest.Sorted()[1].Path, std::min<std::string>(kept, offered));
    EXPECT_EQ(largest.Sorted()[0].Path, "big");
  }
}

// Files kept from walks in and out of branches, on two collectors merged
// after, and paths given whole: whatever pieces each path is kept in, what
// is kept and shown is what ranking the whole paths gives. Names of few
// letters and two sizes, so that ties and shared beginnings abound.
TEST(LargestFiles, FilesKeptFromWalksAreRankedAndShownByTheirWholePaths) {
  static const char* const kNames[] = {"a", "b", "ab", "a.b", "b-"};
  for (unsigned round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::mt19937 random(round);
    const auto pick = [&random](std::size_t count) {
      return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const std::size_t capacity = 3 + pick(10);
    LargestFiles collectors[2] = {LargestFiles(capacity), LargestFiles(capacity)};
    std::vector<FileRow> offered;
    for (LargestFiles& collector : collectors) {
      diskanalyzer::PathTrail trail("/r/");
      int depth = 0;
      for (int step = 0; step < 60; ++step) {
        const std::string name = kNames[pick(std::size(kNames))];
        const std::int64_t size = 1 + static_cast<std::int64_t>(pick(2));
        switch (pick(5)) {
          case 0:
            if (depth < 6) {
              trail.Enter(name, '/');
              ++depth;
            }
            break;
          case 1:
            if (depth > 0) {
              trail.Leave();
              --depth;
            }
            break;
          case 2:
            collector.Offer(LargeFile{trail.Prefix() + name, size, 0});
            offered.emplace_back(size, trail.Prefix() + name, 0);
            break;
          default: collector.Offer(trail, name, size, 0); offered.emplace_back(size, trail.Prefix() + name, 0);
        }
      }
    }
    collectors[0].Merge(std::move(collectors[1]));
    SortLargestFirst(offered);
    offered.resize(std::min(offered.size(), capacity));
    EXPECT_EQ(Rows(collectors[0].Sorted()), offered);
  }
}

TEST(FileStatistics, ListingsLeaveOutDirectoriesAndEntriesWithoutInformation) {
  platform::DirectoryListing listing = FilesOfSizes({{"a.txt", 5}});
  listing.Add("sub.txt", platform::EntryType::Directory, true, 0);
  listing.Add("gone.txt", platform::EntryType::File, false, 0);
  listing.Add("link.txt", platform::EntryType::Link, true, 7);
  FileStatistics statistics;
  statistics.AddListing("/d/", listing);
  EXPECT_EQ(Rows(statistics.Largest.Sorted()), (std::vector<FileRow>{{7, "/d/link.txt", 0}, {5, "/d/a.txt", 50}}));
  EXPECT_EQ(Rows(statistics.Types.LargestFirst()), (std::vector<TypeRow>{{"txt", 12, 2}}));
  EXPECT_EQ(Rows(statistics.Types.DirectoriesOf("txt")), (std::vector<ShareRow>{{"/d/", 12}}));
}

// Listings of 80 directories, each type in more directories than are kept.
std::vector<std::pair<std::string, platform::DirectoryListing>> ManyListings() {
  std::vector<std::pair<std::string, platform::DirectoryListing>> listings;
  for (int i = 0; i < 80; ++i) {
    const std::int64_t size = i * 37 % 11;
    listings.emplace_back("/d/" + std::to_string(i) + "/",
                          FilesOfSizes({{"x.log", size}, {"y.LOG", 3}, {"z.dat", 11 - size}, {"plain", size}}));
  }
  return listings;
}

void ExpectSameFigures(const FileStatistics& a, const FileStatistics& b) {
  EXPECT_EQ(Rows(a.Largest.Sorted()), Rows(b.Largest.Sorted()));
  EXPECT_EQ(Rows(a.Types.LargestFirst()), Rows(b.Types.LargestFirst()));
  for (const char* extension : {"log", "dat", ""}) {
    EXPECT_EQ(Rows(a.Types.DirectoriesOf(extension)), Rows(b.Types.DirectoriesOf(extension))) << extension;
  }
}

TEST(FileStatistics, MergingCollectorsGivesWhatOneCollectorGathersInAnyOrder) {
  const auto listings = ManyListings();
  FileStatistics whole{LargestFiles(30), {}};
  for (const auto& [prefix, listing] : listings) whole.AddListing(prefix, listing);
  ASSERT_EQ(whole.Types.DirectoriesOf("log").size(), FileTypeTotals::kDirectoriesPerType);

  FileStatistics parts[3] = {{LargestFiles(30), {}}, {LargestFiles(30), {}}, {LargestFiles(30), {}}};
  for (std::size_t i = listings.size(); i-- > 0;) parts[i * 7 % 3].AddListing(listings[i].first, listings[i].second);
  parts[2].Merge(std::move(parts[0]));
  parts[2].Merge(std::move(parts[1]));
  ExpectSameFigures(whole, parts[2]);
}

}  // namespace
