/*
 * Checks how the words of a command line become either a filled-in set of arguments or an exit
 * with a status and a message. The tests call the parser through one small wrapper and look at
 * which alternative of the returned variant they get. Accepted lines are checked field by field,
 * help must give status 0 with the bare usage, and refused lines must give status 2 with the usage
 * followed by one reason.
 */
#include "AnalyzeArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using analyze::AnalyzeArguments;
using analyze::ArgumentsExit;
using analyze::Source;

std::variant<AnalyzeArguments, ArgumentsExit> Parse(const std::vector<std::string>& arguments) {
  return analyze::ParseAnalyzeArguments(arguments);
}

TEST(AnalyzeArguments, ReadsEverySourceAndOptionInAnyOrder) {
  auto parsed = Parse({"--threads", "3", "/data", "--cache", "c.json", "--largest", "0", "--types", "12", "--stats"});
  // The message is read only when the assertion fails, and then the variant holds the exit, so
  // std::get is valid there.
  ASSERT_TRUE(std::holds_alternative<AnalyzeArguments>(parsed)) << std::get<ArgumentsExit>(parsed).message;
  const auto& arguments = std::get<AnalyzeArguments>(parsed);
  EXPECT_EQ(arguments.source, Source::Folder);
  EXPECT_EQ(arguments.path, "/data");
  EXPECT_EQ(arguments.cacheFile, "c.json");
  // An explicit 0 is an accepted count, not an error.
  EXPECT_EQ(arguments.largest, 0u);
  EXPECT_EQ(arguments.types, 12u);
  EXPECT_EQ(arguments.threads, 3u);
  EXPECT_TRUE(arguments.stats);

  // std::get throws if the line was refused, which GoogleTest reports as a failure of this test,
  // so no separate check is made.
  auto volume = std::get<AnalyzeArguments>(Parse({"--ntfs", "/dev/sdb1"}));
  EXPECT_EQ(volume.source, Source::NtfsVolume);
  EXPECT_EQ(volume.path, "/dev/sdb1");
  EXPECT_FALSE(volume.stats);
  EXPECT_FALSE(volume.largest);

  auto cache = std::get<AnalyzeArguments>(Parse({"--load", "c.json"}));
  EXPECT_EQ(cache.source, Source::CacheFile);
  EXPECT_EQ(cache.path, "c.json");

  // An import accepts --largest and --export-csv; the table of refusals below shows that --cache
  // and --threads are what it turns down.
  auto imported = std::get<AnalyzeArguments>(Parse({"--import", "e.json", "--largest", "5", "--export-csv", "e.csv"}));
  EXPECT_EQ(imported.source, Source::Export);
  EXPECT_EQ(imported.path, "e.json");
  EXPECT_EQ(imported.largest, 5u);
  EXPECT_EQ(imported.csvFile, "e.csv");
}

TEST(AnalyzeArguments, HelpAnywhereWinsAndEndsWell) {
  // The third line has an unknown option before --help and still ends with status 0, so a problem
  // found earlier must not hide the request for help.
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"/data", "-h"}, {"--bad", "--help"}}) {
    auto parsed = Parse(arguments);
    ASSERT_TRUE(std::holds_alternative<ArgumentsExit>(parsed));
    EXPECT_EQ(std::get<ArgumentsExit>(parsed).exitStatus, 0);
    EXPECT_EQ(std::get<ArgumentsExit>(parsed).message, analyze::AnalyzeUsage());
  }
}

TEST(AnalyzeArguments, RefusesWhatItCannotUseWithTheUsageAndTheReason) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string reason;
  };
  // Each row gives one reason only, even where several might apply: in "--deep x" the unknown
  // option is reported, not x as a second path. A word after a counting option is taken as its
  // value even with a hyphen, so "-1" is a bad number and not an unknown option. The long row of
  // nines overflows 64 bits and gets the same reason as letters do.
  const std::vector<Case> cases{
      {"nothing", {}, "no PATH, --ntfs, --load or --import"},
      {"options alone", {"--largest", "3"}, "no PATH, --ntfs, --load or --import"},
      {"two paths", {"/a", "/b"}, "more than one of PATH, --ntfs, --load and --import"},
      {"path and volume", {"/a", "--ntfs", "/dev/sdb1"}, "more than one of PATH, --ntfs, --load and --import"},
      {"empty path", {""}, "an empty path"},
      {"empty cache", {"/a", "--cache", ""}, "an empty path"},
      {"missing value", {"/a", "--cache"}, "--cache needs a value"},
      {"unknown option", {"/a", "--deep", "x"}, "unknown option --deep"},
      {"unknown short option", {"/a", "-x"}, "unknown option -x"},
      {"negative count", {"/a", "--largest", "-1"}, "--largest needs a whole number, not \"-1\""},
      {"trailing letters", {"/a", "--types", "3x"}, "--types needs a whole number, not \"3x\""},
      {"empty count", {"/a", "--threads", ""}, "--threads needs a whole number, not \"\""},
      {"too large",
       {"/a", "--largest", "99999999999999999999999"},
       "--largest needs a whole number, not \"99999999999999999999999\""},
      {"import with a cache", {"--import", "e.json", "--cache", "c.json"}, "--import takes no --cache or --threads"},
      {"import and load",
       {"--import", "e.json", "--load", "c.json"},
       "more than one of PATH, --ntfs, --load and --import"},
      {"load with analysis options",
       {"--load", "c.json", "--largest", "3"},
       "--load takes no --cache, --largest, --types or --threads"},
  };
  for (const auto& test : cases) {
    auto parsed = Parse(test.arguments);
    ASSERT_TRUE(std::holds_alternative<ArgumentsExit>(parsed)) << test.name;
    const auto& exit = std::get<ArgumentsExit>(parsed);
    EXPECT_EQ(exit.exitStatus, 2) << test.name;
    // Compares the whole text: the usage first, then one line such as "tarnwick-analyze: unknown
    // option -x".
    EXPECT_EQ(exit.message, analyze::AnalyzeUsage() + "tarnwick-analyze: " + test.reason + "\n") << test.name;
  }
}

}  // namespace
