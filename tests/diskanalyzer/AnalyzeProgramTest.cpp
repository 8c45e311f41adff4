// tarnwick-analyze run from outside: --load reads a cache file with the
// program's own checks, a failed analysis, load or save ends with status 1,
// and --largest and --types print the largest files and types.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ExpectedTree.h"
#include "FileText.h"
#include "SystemText.h"
#include "TempDir.h"
#include "diskanalyzer/AnalysisStore.h"
#include "diskanalyzer/Cache.h"
#include "diskanalyzer/StatisticsFile.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using diskanalyzer::DirInfo;

namespace {

const std::string kProgram = TARNWICK_ANALYZE_PATH;

testsupport::ProcessOutcome RunIn(const testsupport::TempDir& dir, const std::vector<std::string>& arguments) {
  return testsupport::RunProgram(kProgram, arguments, dir.path(), {});
}

// What --load says of the statistics beside the cache file: its first "statistics: " line.
std::string StatisticsLine(const std::string& output) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("statistics: ", 0) == 0) return line;
  }
  return "";
}

// The lines with the tree's figures, without timings and memory.
std::string Figures(const std::string& output) {
  std::istringstream lines(output);
  std::string figures;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("directories: ", 0) == 0 || line.rfind("bytes: ", 0) == 0) figures += line + "\n";
  }
  return figures;
}

TEST(TarnwickAnalyze, LoadPrintsTheFiguresOfAGoodFileAndTheErrorOfABadOne) {
  testsupport::TempDir dir;
  DirInfo root;
  root.Path = "/data";
  root.Size = 400;
  for (const char* name : {"a", "b"}) {
    auto& child = root.Children.emplace_back(std::make_unique<DirInfo>());
    child->Path = platform::JoinPath("/data", name);
    child->Size = 200;
  }
  ASSERT_FALSE(diskanalyzer::SaveCacheFile(dir / "good.json", "/data", &root, std::chrono::system_clock::now()));
  dir.WriteFile("outside.json",
                R"({"drive_path":"/data","data":{"path":"/data","size":1,"children":[{"path":"/data/../../home"}]}})");

  auto good = RunIn(dir, {"--load", dir / "good.json"});
  EXPECT_EQ(good.exitStatus, 0);
  EXPECT_EQ(Figures(good.standardOutput), "directories: 3\nbytes: 400\n");
  // Saved without the space on disk, which is then unknown.
  EXPECT_NE(good.standardOutput.find("\non disk: unknown\n"), std::string::npos);
  EXPECT_EQ(StatisticsLine(good.standardOutput), "statistics: none");
  EXPECT_EQ(good.standardError, "");

  auto outside = RunIn(dir, {"--load", dir / "outside.json"});
  EXPECT_EQ(outside.exitStatus, 1);
  EXPECT_EQ(outside.standardOutput, "");
  EXPECT_EQ(outside.standardError,
            "invalid cache file at offset 95: \"/data/../../home\" is not a directory of \"/data\"\n");

  auto missing = RunIn(dir, {"--load", dir / "missing.json"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.standardError, "open " + dir / "missing.json" + ": " + testsupport::NoSuchFileText() + "\n");
}

TEST(TarnwickAnalyze, AnalysesSavesAndReloadsOrFailsWithStatusOne) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/sub/f", "123");
  dir.WriteFile("tree/g", "45");

  auto saved = RunIn(dir, {dir / "tree", "--cache", dir / "cache.json"});
  EXPECT_EQ(saved.exitStatus, 0) << saved.standardError;
  // The analysis, then the reloaded file.
  EXPECT_EQ(Figures(saved.standardOutput), "directories: 2\nbytes: 5\ndirectories: 2\nbytes: 5\n");
  EXPECT_TRUE(diskanalyzer::LoadCacheFile(dir / "cache.json").ok());

  auto unsaved = RunIn(dir, {dir / "tree", "--cache", dir / "missing/cache.json"});
  EXPECT_EQ(unsaved.exitStatus, 1);
  // Windows says the path, not the file, is missing.
  EXPECT_NE(unsaved.standardError.find(platform::JoinPath("missing", ".cache.json.lock") + ": "), std::string::npos)
      << unsaved.standardError;

  const std::string missingRoot = dir / "not-there";
  auto unanalysed = RunIn(dir, {missingRoot});
  EXPECT_EQ(unanalysed.exitStatus, 1);
  EXPECT_EQ(unanalysed.standardOutput, "");
  EXPECT_EQ(unanalysed.standardError.rfind("failed to analyze " + missingRoot + ": ", 0), 0u)
      << unanalysed.standardError;
}

// The lines that hold `mark`, with plain newlines (Windows ends lines with CR LF).
std::string LinesWith(const std::string& output, char mark) {
  std::istringstream lines(output);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(mark) != std::string::npos) found += line + "\n";
  }
  return found;
}
// The largest files and types.
std::string Listed(const std::string& output) { return LinesWith(output, '\t'); }

// The count of unreadable directories is kept with the statistics, so a
// loaded analysis says it as the fresh one did.
TEST(TarnwickAnalyze, LoadPrintsTheUnreadableCountKeptBesideTheCache) {
  testsupport::TempDir dir;
  const std::string drive = platform::CleanPath("/data");
  DirInfo root;
  root.Path = drive;
  root.Size = 1;
  diskanalyzer::FileStatistics statistics;
  statistics.Unreadable = {3, {{platform::JoinPath(drive, "locked"), "open: Permission denied"}}};
  ASSERT_FALSE(
      diskanalyzer::AnalysisStore(dir / "cache.json", drive).Save(&root, statistics, std::chrono::system_clock::now()));

  auto loaded = RunIn(dir, {"--load", dir / "cache.json"});
  EXPECT_EQ(loaded.exitStatus, 0) << loaded.standardError;
  EXPECT_EQ(StatisticsLine(loaded.standardOutput), "statistics: loaded");
  EXPECT_NE(LinesWith(loaded.standardOutput, ':').find("\nunreadable: 3\n"), std::string::npos)
      << loaded.standardOutput;
}

TEST(TarnwickAnalyze, PrintsTheLargestFilesAndTypesAndKeepsThemBesideTheCache) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/b.TXT", "12345");
  dir.WriteFile("tree/a.txt", "12345");
  dir.WriteFile("tree/sub/c.bin", "123456789");
  dir.WriteFile("tree/sub/none", "1");
  dir.WriteFile("tree/.hidden", "");
  const std::string tree = dir / "tree";

  auto both = RunIn(dir, {tree, "--largest", "3", "--types", "10", "--cache", dir / "cache.json"});
  EXPECT_EQ(both.exitStatus, 0) << both.standardError;
  EXPECT_EQ(Listed(both.standardOutput), "9\t" + (dir / "tree/sub/c.bin") + "\n" +  //
                                             "5\t" + (dir / "tree/a.txt") + "\n" +  //
                                             "5\t" + (dir / "tree/b.TXT") + "\n" +  //
                                             "10\t2\t.txt\n9\t1\t.bin\n1\t2\t(none)\n");
  EXPECT_NE(LinesWith(both.standardOutput, ':').find("\nstatistics: 5 files, 3 types\n"), std::string::npos)
      << both.standardOutput;
  auto saved = diskanalyzer::LoadStatisticsFile(dir / "cache.stats.json", tree);
  ASSERT_TRUE(saved.ok()) << saved.error().Message();
  EXPECT_EQ(saved.value().Statistics.Largest.Sorted().front().Path, dir / "tree/sub/c.bin");

  auto fewer = RunIn(dir, {tree, "--types", "1", "--largest", "0"});
  EXPECT_EQ(fewer.exitStatus, 0) << fewer.standardError;
  EXPECT_EQ(Listed(fewer.standardOutput), "10\t2\t.txt\n");
  EXPECT_EQ(Listed(RunIn(dir, {tree}).standardOutput), "");

  for (const char* option : {"--largest", "--types", "--threads"}) {
    for (const char* count : {"x", "-1", "3x", ""}) {
      auto wrong = RunIn(dir, {tree, option, count});
      EXPECT_EQ(wrong.exitStatus, 2) << option << " " << count;
      EXPECT_EQ(wrong.standardError.rfind("usage: ", 0), 0u) << wrong.standardError;
    }
  }
}

// --compare prints the directories that changed most since a saved analysis,
// of the folder analysed now or of a saved one.
TEST(TarnwickAnalyze, ComparePrintsTheLargestChangesSinceASavedAnalysis) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/keep/f", "1234");
  dir.WriteFile("tree/gone/f", "12");
  const std::string tree = dir / "tree";
  ASSERT_EQ(RunIn(dir, {tree, "--cache", dir / "before.json"}).exitStatus, 0);
  fs::remove_all(testsupport::FromUtf8(dir / "tree/gone"));
  dir.WriteFile("tree/keep/g", "12345678");
  dir.WriteFile("tree/fresh/f", "1");

  auto compared = RunIn(dir, {tree, "--compare", dir / "before.json", "--cache", dir / "after.json"});
  EXPECT_EQ(compared.exitStatus, 0) << compared.standardError;
  const std::string expected = "+8\t" + (dir / "tree/keep") + "\n+7\t" + tree + "\n-2\t" + (dir / "tree/gone") +
                               "\n+1\t" + (dir / "tree/fresh") + "\n";
  EXPECT_EQ(Listed(compared.standardOutput), expected);
  auto loaded = RunIn(dir, {"--load", dir / "after.json", "--compare", dir / "before.json"});
  EXPECT_EQ(loaded.exitStatus, 0) << loaded.standardError;
  EXPECT_EQ(Listed(loaded.standardOutput), expected);

  auto missing = RunIn(dir, {tree, "--compare", dir / "missing.json"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.standardError, "open " + dir / "missing.json" + ": " + testsupport::NoSuchFileText() + "\n");
}

#ifndef _WIN32
// The sum of every "asize" in an ncdu export.
std::int64_t NcduTotal(const std::string& json) {
  std::int64_t total = 0;
  const std::string key = "\"asize\":";
  for (auto at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
    total += std::stoll(json.substr(at + key.size()));
  }
  return total;
}

// ncdu reads the export back and writes the same totals; the CSV has a row
// per directory.
TEST(TarnwickAnalyze, ExportsWhatNcduReadsBackWithOurTotals) {
  const std::string ncdu = "/usr/bin/ncdu";
  if (!fs::exists(ncdu)) GTEST_SKIP() << "ncdu is not installed";
  testsupport::TempDir dir;
  dir.WriteFile("tree/a/f", "1234");
  dir.WriteFile("tree/a/b/g", std::string(5000, 'x'));
  dir.WriteFile("tree/odd \"name\", \xff/h", "12");
  dir.WriteFile("tree/top", "123");
  const std::string tree = dir / "tree";
  auto exported = RunIn(dir, {tree, "--export-ncdu", dir / "export.json", "--export-csv", dir / "export.csv"});
  ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;
  EXPECT_NE(exported.standardOutput.find("bytes: 5009\n"), std::string::npos) << exported.standardOutput;

  auto reread = testsupport::RunProgram(ncdu, {"-f", dir / "export.json", "-o", dir / "reread.json"}, dir.path(), {});
  ASSERT_EQ(reread.exitStatus, 0) << reread.standardError;
  EXPECT_EQ(NcduTotal(testsupport::ReadFileText(dir / "reread.json")), 5009);

  const std::string csv = testsupport::ReadFileText(dir / "export.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5) << csv;
  // The root's space on disk is what the run printed; every directory's is a number.
  const std::size_t onDisk = exported.standardOutput.find("on disk: ");
  ASSERT_NE(onDisk, std::string::npos) << exported.standardOutput;
  const std::string rootOnDisk =
      exported.standardOutput.substr(onDisk + 9, exported.standardOutput.find('\n', onDisk) - onDisk - 9);
  EXPECT_NE(csv.find("\r\n" + tree + ",5009," + rootOnDisk + ",,\r\n"), std::string::npos) << csv;
  const std::string odd = "\r\n\"" + tree + "/odd \"\"name\"\", \xEF\xBF\xBD\",2,";
  const std::size_t oddRow = csv.find(odd);
  ASSERT_NE(oddRow, std::string::npos) << csv;
  const std::string oddRest = csv.substr(oddRow + odd.size(), csv.find("\r\n", oddRow + 2) - oddRow - odd.size());
  EXPECT_TRUE(!oddRest.empty() && std::isdigit(static_cast<unsigned char>(oddRest[0])) && oddRest.ends_with(",0.0,"))
      << oddRest;
}

// The figure on the line "NAME: N" of a run's output; -1 when missing.
std::int64_t Figure(const std::string& output, const std::string& name) {
  const auto at = output.find("\n" + name + ": ");
  if (at == std::string::npos && output.rfind(name + ": ", 0) != 0) return -1;
  return std::stoll(output.substr(at == std::string::npos ? name.size() + 2 : at + name.size() + 3));
}

// ncdu's and gdu's own exports of a tree with hard links, a symbolic link,
// names that are not UTF-8 and (where this user can be refused) a directory
// that cannot be read: imported, they total what this program measures.
TEST(TarnwickAnalyze, ImportsWhatNcduAndGduExportWithOurTotals) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/a/one", std::string(1000, 'x'));
  dir.WriteFile("tree/a/b/two", std::string(20, 'x'));
  dir.WriteFile("tree/caf\xe9/\xff\xfe", "12345");
  dir.WriteFile("tree/top", "123");
  const std::string tree = dir / "tree";
  fs::create_hard_link(testsupport::FromUtf8(dir / "tree/a/one"), testsupport::FromUtf8(dir / "tree/linked"));
  fs::create_symlink("a/b/two", testsupport::FromUtf8(dir / "tree/symlink"));
  dir.WriteFile("tree/locked/inside", "1234567");
  fs::permissions(testsupport::FromUtf8(dir / "tree/locked"), fs::perms::none);
  auto own = RunIn(dir, {tree});
  fs::permissions(testsupport::FromUtf8(dir / "tree/locked"), fs::perms::owner_all);
  ASSERT_EQ(own.exitStatus, 0) << own.standardError;
  const std::int64_t bytes = Figure(own.standardOutput, "bytes");
  ASSERT_GT(bytes, 2000);

  struct Peer {
    std::string program;
    std::vector<std::string> arguments;
  };
  const std::string exported = dir / "export.json";
  for (const Peer& peer :
       {Peer{"/usr/bin/ncdu", {"-o", exported, tree}}, Peer{"/usr/bin/gdu", {"--no-progress", "-o", exported, tree}}}) {
    SCOPED_TRACE(peer.program);
    if (!fs::exists(peer.program)) GTEST_SKIP() << peer.program << " is not installed";
    fs::permissions(testsupport::FromUtf8(dir / "tree/locked"), fs::perms::none);
    auto exporting = testsupport::RunProgram(peer.program, peer.arguments, dir.path(), {});
    fs::permissions(testsupport::FromUtf8(dir / "tree/locked"), fs::perms::owner_all);
    ASSERT_EQ(exporting.exitStatus, 0) << exporting.standardError;

    auto imported = RunIn(dir, {"--import", exported, "--largest", "1"});
    ASSERT_EQ(imported.exitStatus, 0) << imported.standardError;
    EXPECT_EQ(Figure(imported.standardOutput, "bytes"), bytes) << imported.standardOutput;
    EXPECT_EQ(Figure(imported.standardOutput, "unreadable"), Figure(own.standardOutput, "unreadable"))
        << imported.standardOutput;
    EXPECT_NE(imported.standardOutput.find("1000\t" + tree + "/"), std::string::npos) << imported.standardOutput;
  }
}

// A save killed between its two renames leaves the new statistics beside the
// old tree: they are dropped, and the next save leaves a whole pair again.
TEST(TarnwickAnalyze, StatisticsOfASaveKilledBetweenItsRenamesAreDropped) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "strace is not installed";
  testsupport::TempDir dir;
  dir.WriteFile("tree/a", "12345");
  const std::string cache = dir / "cache.json";
  ASSERT_EQ(RunIn(dir, {dir / "tree", "--cache", cache}).exitStatus, 0);

  dir.WriteFile("tree/b", "678");
  // SIGKILL on entering the third rename (the previous tree's copy is the
  // first): the statistics are in place, the tree is not.
  const std::string renames = "rename,renameat,renameat2";
  auto killed =
      testsupport::RunProgram(strace,
                              {strace, "-qq", "-f", "-o", "/dev/null", "-e", "trace=" + renames, "-e",
                               "inject=" + renames + ":signal=KILL:when=3", kProgram, dir / "tree", "--cache", cache},
                              dir.path(), {});
  EXPECT_NE(killed.exitStatus, 0);
  auto loaded = RunIn(dir, {"--load", cache});
  EXPECT_EQ(loaded.exitStatus, 0) << loaded.standardError;
  EXPECT_EQ(Figures(loaded.standardOutput), "directories: 1\nbytes: 5\n");
  EXPECT_EQ(StatisticsLine(loaded.standardOutput),
            "statistics: dropped (the statistics file is of another analysis than the cache file)");

  ASSERT_EQ(RunIn(dir, {dir / "tree", "--cache", cache}).exitStatus, 0);
  loaded = RunIn(dir, {"--load", cache});
  EXPECT_EQ(Figures(loaded.standardOutput), "directories: 1\nbytes: 8\n");
  EXPECT_EQ(StatisticsLine(loaded.standardOutput), "statistics: loaded");
}
#endif

// Programs saving the same cache file at once each save whole, one after the
// other: none removes another's new file or statistics, and the pair left
// is of one analysis.
TEST(TarnwickAnalyze, OverlappingSavesOfOneCacheFileEachSucceedAndLeaveOnePair) {
  constexpr int kPrograms = 4;
  testsupport::TempDir dir;
  for (int i = 0; i < kPrograms; ++i) {
    dir.WriteFile("tree" + std::to_string(i) + "/f", std::string(static_cast<std::size_t>(i + 1) * 100, 'x'));
  }
  const std::string cache = dir / "cache.json";
  std::vector<testsupport::ProcessOutcome> outcomes(kPrograms);
  std::vector<std::thread> programs;
  for (int i = 0; i < kPrograms; ++i) {
    programs.emplace_back([&, i] { outcomes[i] = RunIn(dir, {dir / ("tree" + std::to_string(i)), "--cache", cache}); });
  }
  for (auto& program : programs) program.join();
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_EQ(StatisticsLine(outcome.standardOutput), "statistics: loaded");
  }
  auto loaded = RunIn(dir, {"--load", cache});
  EXPECT_EQ(loaded.exitStatus, 0) << loaded.standardError;
  EXPECT_EQ(StatisticsLine(loaded.standardOutput), "statistics: loaded");
}

}  // namespace
