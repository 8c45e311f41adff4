// The file statistics' own file beside the cache: what is written, that it
// reads back the same, and that a file of another drive or format, a damaged
// or hostile one, or a link at its name is refused.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ExpectedTree.h"
#include "FileText.h"
#include "TempDir.h"
#include "diskanalyzer/Cache.h"
#include "diskanalyzer/StatisticsFile.h"
#include "platform/Environment.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using diskanalyzer::FileStatistics;
using diskanalyzer::FileTypeTotals;

namespace {

// "/data" in the platform's form, and its paths as joined with a name.
const std::string kDrive = platform::CleanPath("/data");
std::string InDrive(const std::string& relative) { return platform::JoinPath(kDrive, relative); }

// JSON text with "~" for the drive and "|" for the separator, as JSON strings hold them.
std::string Fill(std::string_view pattern) {
  // What ChildPrefix adds after the drive is the separator: where the prefix is "/data/", cutting
  // off "/data" leaves "/".
  std::string separator = platform::ChildPrefix(kDrive).substr(kDrive.size());
  std::string drive = kDrive;
  // A backslash must be doubled to stand inside a JSON string. Nothing else is escaped here, so
  // the drive must not contain a quote or a control character.
  const auto escape = [](std::string text) {
    std::string escaped;
    for (char c : text) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
  };
  std::string text;
  // Both marks are replaced wherever they occur, so a pattern cannot hold a literal "~" or "|".
  for (char c : pattern) {
    if (c == '~') {
      text += escape(drive);
    } else if (c == '|') {
      text += escape(separator);
    } else {
      text += c;
    }
  }
  return text;
}

platform::DirectoryListing Listing(const std::vector<std::pair<std::string, std::int64_t>>& files) {
  platform::DirectoryListing listing;
  // Times are the negated size times 1000, so a file of 5 bytes gets -5000: times before the epoch
  // have to survive as well.
  for (const auto& [name, size] : files) listing.Add(name, platform::EntryType::File, true, size, -size * 1000);
  return listing;
}

// Every file with an identity, the halves of which take all 64 bits.
platform::DirectoryListing IdentifiedListing(const std::vector<std::pair<std::string, std::int64_t>>& files) {
  platform::DirectoryListing listing;
  for (const auto& [name, size] : files) {
    const auto n = static_cast<std::uint64_t>(size);
    listing.Add(name, platform::EntryType::File, true, size, size * 1000);
    // The entry just added is the last one. The shift binds tighter than the "or", so a size of 7
    // gives 7, fffffffffffffff8 and 8000000000000007, and files of different sizes get different
    // identities.
    listing.Entries().back().identity = platform::EntryIdentity{n, ~n, std::uint64_t{1} << 63 | n};
  }
  return listing;
}

// Names that need escaping or are not ASCII, files of one type in many directories.
FileStatistics Gathered() {
  FileStatistics statistics;
  statistics.AddListing(platform::ChildPrefix(kDrive), Listing({{"quote\".txt", 40}, {"tab\t.TXT", 2}, {"plain", 9}}));
  // Sixty directories are more than are kept for one type, so the lists of "txt", "jpg" and "bin"
  // are cut to their limit. Sizes of i % 7 make many files equal in size, which tests the order
  // among equals.
  for (int i = 0; i < 60; ++i) {
    const std::string directory = InDrive(std::to_string(i));
    statistics.AddListing(platform::ChildPrefix(directory), Listing({{"caf\xc3\xa9.jpg", i % 7}, {"x.txt", 1}}));
    // A second listing of the same directory, because each helper gives an identity either to
    // every file or to none.
    statistics.AddListing(platform::ChildPrefix(directory), IdentifiedListing({{"id.bin", i}}));
  }
  // More counted than listed, as when more could not be read than are kept.
  statistics.Unreadable = {5,
                           {{InDrive("1"), "open 1: Permission denied"}, {InDrive("t\xc3\xa9\""), "list: I/O error"}}};
  return statistics;
}

// Compares position by position, so files, types and directories of equal size must also come back
// in the same order. An ASSERT in here ends only this function; the test that called it goes on.
void ExpectSame(const FileStatistics& a, const FileStatistics& b) {
  const auto files = a.Largest.Sorted(), otherFiles = b.Largest.Sorted();
  ASSERT_EQ(files.size(), otherFiles.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].Path, otherFiles[i].Path);
    EXPECT_EQ(files[i].Size, otherFiles[i].Size);
    EXPECT_EQ(files[i].Modified, otherFiles[i].Modified);
    EXPECT_EQ(files[i].Identity, otherFiles[i].Identity) << files[i].Path;
  }
  const auto types = a.Types.LargestFirst(), otherTypes = b.Types.LargestFirst();
  ASSERT_EQ(types.size(), otherTypes.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(types[i].Extension, otherTypes[i].Extension);
    EXPECT_EQ(types[i].Bytes, otherTypes[i].Bytes);
    EXPECT_EQ(types[i].Files, otherTypes[i].Files);
    // Both sides are asked with the same extension, which the check above has just compared.
    const auto shares = a.Types.DirectoriesOf(types[i].Extension);
    const auto otherShares = b.Types.DirectoriesOf(types[i].Extension);
    ASSERT_EQ(shares.size(), otherShares.size()) << types[i].Extension;
    for (std::size_t j = 0; j < shares.size(); ++j) {
      EXPECT_EQ(shares[j].Path, otherShares[j].Path);
      EXPECT_EQ(shares[j].Size, otherShares[j].Size);
    }
  }
  EXPECT_EQ(a.Unreadable.Count, b.Unreadable.Count);
  ASSERT_EQ(a.Unreadable.Directories.size(), b.Unreadable.Directories.size());
  for (std::size_t i = 0; i < a.Unreadable.Directories.size(); ++i) {
    EXPECT_EQ(a.Unreadable.Directories[i].Path, b.Unreadable.Directories[i].Path);
    EXPECT_EQ(a.Unreadable.Directories[i].Reason, b.Unreadable.Directories[i].Reason);
  }
}

// The token of an analysis, as its cache file's timestamp.
constexpr std::string_view kAnalysis = "2026-11-18T03:00:03.25+02:00";

// Collects the written chunks into one string; returning no error from the sink tells the writer
// to go on.
std::string Encode(const std::string& drivePath, const FileStatistics& statistics) {
  std::string text;
  auto error = diskanalyzer::WriteStatistics(
      [&text](std::string_view chunk) -> platform::MaybeError {
        text.append(chunk);
        return std::nullopt;
      },
      drivePath, kAnalysis, statistics);
  // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a function
  // that returns one.
  EXPECT_FALSE(error.has_value());
  return text;
}

TEST(StatisticsFormat, WritesTheFormatByteForByte) {
  FileStatistics statistics;
  // "Txt" counts as "txt", so that type adds up to 5 + 7 = 12 bytes in two files, one in each
  // directory. "noext" falls under the empty extension and is listed although it holds no bytes.
  statistics.AddListing(platform::ChildPrefix(kDrive), Listing({{"a<b>.Txt", 5}, {"noext", 0}}));
  statistics.AddListing(platform::ChildPrefix(InDrive("sub")), IdentifiedListing({{"c.txt", 7}}));
  // Two are counted and one is listed: the count is written as it stands and not derived from the
  // list.
  statistics.Unreadable = {2, {{InDrive("locked"), "open: Permission denied"}}};
  EXPECT_EQ(Encode(kDrive, statistics), Fill(R"({
  "format": 1,
  "drive_path": "~",
  "analysis": "2026-11-18T03:00:03.25+02:00",
  "largest_files": [
    {
      "path": "~|sub|c.txt",
      "size": 7,
      "modified": 7000,
      "identity": "7:fffffffffffffff8:8000000000000007"
    },
    {
      "path": "~|a\u003cb\u003e.Txt",
      "size": 5,
      "modified": -5000
    },
    {
      "path": "~|noext",
      "size": 0,
      "modified": 0
    }
  ],
  "types": [
    {
      "extension": "txt",
      "bytes": 12,
      "files": 2,
      "directories": [
        {
          "path": "~|sub|",
          "bytes": 7
        },
        {
          "path": "~|",
          "bytes": 5
        }
      ]
    },
    {
      "extension": "",
      "bytes": 0,
      "files": 1,
      "directories": [
        {
          "path": "~|",
          "bytes": 0
        }
      ]
    }
  ],
  "unreadable": 2,
  "unreadable_directories": [
    {
      "path": "~|locked",
      "reason": "open: Permission denied"
    }
  ]
}
)"));
  // Empty lists are still written, as [], rather than left out.
  EXPECT_EQ(Encode(kDrive, FileStatistics{}), Fill(R"({
  "format": 1,
  "drive_path": "~",
  "analysis": "2026-11-18T03:00:03.25+02:00",
  "largest_files": [],
  "types": [],
  "unreadable": 0,
  "unreadable_directories": []
}
)"));
}

TEST(StatisticsFormat, ReadsBackWhatItWroteHoweverTheBytesArrive) {
  const FileStatistics statistics = Gathered();
  // The files named "txt" lie in 61 directories, the drive and its sixty. Reaching the limit
  // exactly shows that the round trip covers a full list.
  ASSERT_EQ(statistics.Types.DirectoriesOf("txt").size(), FileTypeTotals::kDirectoriesPerType);
  const std::string text = Encode(kDrive, statistics);
  // Pieces of one byte part every escape, number and multi-byte character between two reads; the
  // other lengths cut the text in other places.
  for (std::size_t piece : {1, 3, 64, 1 << 20}) {
    SCOPED_TRACE(piece);
    std::string_view rest = text;
    auto read = diskanalyzer::ReadStatistics([&](std::span<char> buffer) -> platform::Result<std::size_t> {
      // copy gives at most what is left, so once the text is used up the count is 0, which tells
      // the reader that the input has ended.
      const std::size_t count = rest.copy(buffer.data(), std::min(buffer.size(), piece));
      rest.remove_prefix(count);
      return count;
    });
    ASSERT_TRUE(read.ok()) << read.error().Message();
    EXPECT_EQ(read.value().DrivePath, kDrive);
    ExpectSame(read.value().Statistics, statistics);
  }
}

// Names whose every byte is written as six, more of them than the bound
// holds, and one file whose path no system could open.
TEST(StatisticsFormat, WhatIsWrittenWithinTheBoundIsReadWithinIt) {
  // Each name below has 200 bytes written as six characters, 1,200 in all. A hundred of them need
  // at least 120,000 characters, and the bound is 65,536.
  constexpr std::size_t kBound = std::size_t{1} << 16;
  std::vector<std::pair<std::string, std::int64_t>> files;
  // The index gives every file a type of its own and a size from 1000 to 1099, so the size alone
  // tells which files were kept.
  for (int i = 0; i < 100; ++i) files.push_back({std::string(200, '\xff') + ".t" + std::to_string(i), 1000 + i});
  // With 70,000 characters this path exceeds the bound by itself. Its file is also the largest and
  // so the first in order: the writer has to pass over it and still write the smaller ones.
  const std::string unopenable = std::string(70000, 'n') + ".big";
  files.push_back({unopenable, 1'000'000});
  FileStatistics statistics;
  statistics.AddListing(platform::ChildPrefix(kDrive), Listing(files));

  std::string text;
  // The writer returns an error or nothing, so false means success.
  ASSERT_FALSE(diskanalyzer::WriteStatistics(
      [&text](std::string_view chunk) -> platform::MaybeError {
        text.append(chunk);
        return std::nullopt;
      },
      kDrive, kAnalysis, statistics, kBound));
  EXPECT_LE(text.size(), kBound);
  std::string_view rest = text;
  // The reader gets the same bound as the writer, so whatever the writer lets through must be
  // accepted here.
  auto read = diskanalyzer::ReadStatistics(
      [&](std::span<char> buffer) -> platform::Result<std::size_t> {
        const std::size_t count = rest.copy(buffer.data(), buffer.size());
        rest.remove_prefix(count);
        return count;
      },
      kBound);
  ASSERT_TRUE(read.ok()) << read.error().Message();
  const auto largest = read.value().Statistics.Largest.Sorted();
  ASSERT_FALSE(largest.empty());
  // One less than all the files is 100, the names that could have fitted one at a time.
  EXPECT_LT(largest.size(), files.size() - 1);  // some left out for room
  EXPECT_EQ(largest.front().Size, 1099);        // the largest that fit; the unopenable one left out
  const auto types = read.value().Statistics.Types.LargestFirst();
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front().Extension, "big");  // its totals stay: they name no path
  // Either outcome is allowed: the directory list of "big" may be dropped for room, and if it is
  // kept, it can only name the drive, where its one file lies.
  EXPECT_TRUE(read.value().Statistics.Types.DirectoriesOf("big").empty() ||
              read.value().Statistics.Types.DirectoriesOf("big").front().Path == platform::ChildPrefix(kDrive));
}

// Files saved before identities were kept load without one.
TEST(StatisticsFormat, ReadsUnknownMembersAndNullsAsNothing) {
  // The drive comes after the lists here, since the order of members is free, and text after the
  // closing brace is no error. A null count reads as 0 and a null list as empty.
  auto read = diskanalyzer::DecodeStatistics(Fill(R"({"extra": [{"a": [1, true, null]}], "format": 1,
    "types": [{"extension": "txt", "bytes": 3, "files": null, "directories": null, "more": {}}],
    "largest_files": null, "drive_path": "~"} trailing text)"));
  ASSERT_TRUE(read.ok()) << read.error().Message();
  const auto types = read.value().Statistics.Types.LargestFirst();
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].Bytes, 3);
  EXPECT_EQ(types[0].Files, 0);
  EXPECT_EQ(read.value().Statistics.Largest.Size(), 0u);

  // One file lacks the identity and the other has it as null; both must read as having none.
  auto older = diskanalyzer::DecodeStatistics(Fill(R"({"format": 1, "drive_path": "~", "largest_files": [
    {"path": "~|old", "size": 2, "modified": 5}, {"path": "~|new", "size": 1, "identity": null}]})"));
  ASSERT_TRUE(older.ok()) << older.error().Message();
  // Sorted by size, the file "old" with 2 bytes comes before "new" with 1.
  const auto files = older.value().Statistics.Largest.Sorted();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].Modified, 5);
  EXPECT_FALSE(files[0].Identity.has_value());
  EXPECT_FALSE(files[1].Identity.has_value());
  // Saved before unreadable directories were kept: none are known.
  EXPECT_EQ(read.value().Statistics.Unreadable.Count, 0);
  EXPECT_TRUE(read.value().Statistics.Unreadable.Directories.empty());
}

// Extensions that differ only in bytes that are not UTF-8 are written alike.
TEST(StatisticsFormat, ATypeWrittenTwiceIsCountedOnceAndAFileWrittenTwiceIsLeftOut) {
  FileStatistics statistics;
  // FE and FF never occur in UTF-8. In memory they make two types, but both are written as the
  // replacement character and so become one extension in the file.
  statistics.AddListing(platform::ChildPrefix(kDrive), Listing({{"a.x\xff", 5}, {"b.x\xfe", 7}}));
  statistics.AddListing(platform::ChildPrefix(InDrive("sub")), Listing({{"c.x\xfe", 1}, {"c.x\xff", 1}}));
  ASSERT_EQ(statistics.Types.LargestFirst().size(), 2u);
  auto read = diskanalyzer::DecodeStatistics(Encode(kDrive, statistics));
  ASSERT_TRUE(read.ok()) << read.error().Message();
  // The token comes back unchanged, as the text it was written from.
  EXPECT_EQ(read.value().Analysis, kAnalysis);
  const auto types = read.value().Statistics.Types.LargestFirst();
  ASSERT_EQ(types.size(), 1u);
  // EF BF BD is the replacement character U+FFFD in UTF-8.
  EXPECT_EQ(types[0].Extension, "x\xef\xbf\xbd");
  // The totals of both types are added: 5 + 7 + 1 + 1 = 14 bytes in four files.
  EXPECT_EQ(types[0].Bytes, 14);
  EXPECT_EQ(types[0].Files, 4);
  const auto directories = read.value().Statistics.Types.DirectoriesOf(types[0].Extension);
  ASSERT_EQ(directories.size(), 2u);
  EXPECT_EQ(directories[0].Path, platform::ChildPrefix(kDrive));
  // Shares of the same directory are added too: 5 + 7 = 12 for the drive, and 1 + 1 = 2 for "sub".
  EXPECT_EQ(directories[0].Size, 12);
  EXPECT_EQ(directories[1].Size, 2);
  // The two files of "sub" are written with one path, and read as one file.
  EXPECT_EQ(read.value().Statistics.Largest.Size(), 3u);
}

// Joins copies of an element with commas, and puts the copy's index in place of the first "#". The
// paths and extensions thus differ, so that no copy can be taken for a duplicate before the limit
// is reached.
std::string Repeated(std::string_view element, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    // The comma goes before every copy but the first, since JSON allows none after the last.
    if (i > 0) text += ',';
    std::string item(element);
    if (auto at = item.find('#'); at != std::string::npos) item.replace(at, 1, std::to_string(i));
    text += item;
  }
  return text;
}

TEST(StatisticsFormat, RefusesOtherFormatsAndHostileContents) {
  // Each of these four lists holds exactly one element more than its limit: 1,000 files, 50
  // directories of a type, 10,000 types and 1,000 unreadable directories.
  const std::string files1001 = Repeated(R"({"path": "~|f#", "size": 1})", 1001);
  const std::string directories51 = Repeated(R"({"path": "~|d#|", "bytes": 1})", 51);
  const std::string types10001 = Repeated(R"({"extension": "e#", "bytes": 1})", 10001);
  const std::string unreadable1001 = Repeated(R"({"path": "~|u#", "reason": "r"})", 1001);
  // Seventy levels exceed the 64 allowed. Every bracket is closed, so the depth is the only thing
  // wrong, and it counts even inside a member that is otherwise ignored.
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  // Cases about paths name the drive, as a path can only be judged against it. Many others leave
  // out the format and the drive, so their fault must be reported ahead of the missing format.
  // Edge values: 9223372036854775807 + 1 overflows a type's total, and the hexadecimal
  // 10000000000000000 is 2^64, one more than 64 bits hold.
  const struct {
    const char* name;
    std::string text;
    // Only a part of the message; its beginning is the same for every case and is checked apart.
    const char* problem;
  } cases[] = {
      {"another format", R"({"format": 2, "drive_path": "~"})", "format 2 is not 1"},
      {"no format", R"({"drive_path": "~"})", "format 0 is not 1"},
      {"no drive", R"({"format": 1})", "no \"drive_path\""},
      {"negative size", R"({"format": 1, "drive_path": "~", "largest_files": [{"path": "~|a", "size": -1}]})",
       "\"size\" is negative"},
      {"negative bytes", R"({"format": 1, "drive_path": "~", "types": [{"extension": "a", "bytes": -5}]})",
       "\"bytes\" is negative"},
      {"fraction", R"({"format": 1, "drive_path": "~", "largest_files": [{"path": "~|a", "size": 1.5}]})",
       "\"size\" is not an integer within 64 bits"},
      {"beyond 64 bits", R"({"format": 1, "types": [{"files": 99999999999999999999}]})",
       "\"files\" is not an integer within 64 bits"},
      {"size as text", R"({"format": 1, "largest_files": [{"size": "1"}]})",
       "\"size\" holds a value of the wrong kind"},
      {"file outside the drive", R"({"format": 1, "drive_path": "~", "largest_files": [{"path": "|etc|passwd"}]})",
       "does not lie below"},
      {"file up and out", R"({"format": 1, "drive_path": "~", "largest_files": [{"path": "~|..|etc|passwd"}]})",
       "does not lie below"},
      {"the drive as a file", R"({"format": 1, "drive_path": "~", "largest_files": [{"path": "~|"}]})",
       "does not lie below"},
      {"the root as a file", R"({"format": 1, "drive_path": "|", "largest_files": [{"path": "|"}]})",
       "does not lie below"},
      {"directory outside", R"({"format": 1, "drive_path": "~", "types": [{"directories": [{"path": "|etc|"}]}]})",
       "does not lie below"},
      {"directory up and out", R"({"format": 1, "drive_path": "~", "types": [{"directories": [{"path": "~|..|"}]}]})",
       "does not lie below"},
      {"type overflowing",
       R"({"types": [{"extension": "a", "bytes": 9223372036854775807}, {"extension": "a", "bytes": 1}]})",
       "the totals of the type \"a\" overflow"},
      {"extension with a dot", R"({"types": [{"extension": "tar.gz"}]})", "\"tar.gz\" is not a lower-case extension"},
      {"upper-case extension", R"({"types": [{"extension": "TXT"}]})", "\"TXT\" is not a lower-case extension"},
      {"extension with a separator", R"({"types": [{"extension": "a/b"}]})", "\"a/b\" is not a lower-case extension"},
      {"identity not hexadecimal", R"({"largest_files": [{"identity": "1:2:x"}]})", "\"1:2:x\" is not an identity"},
      {"identity of two numbers", R"({"largest_files": [{"identity": "1:2"}]})", "\"1:2\" is not an identity"},
      {"identity beyond 64 bits", R"({"largest_files": [{"identity": "1:2:10000000000000000"}]})",
       "is not an identity"},
      {"identity signed", R"({"largest_files": [{"identity": "1:-2:3"}]})", "is not an identity"},
      {"identity as a number", R"({"largest_files": [{"identity": 5}]})",
       "\"identity\" holds a value of the wrong kind"},
      {"NUL in a path", R"({"largest_files": [{"path": "~|a\u0000b"}]})", "\"path\" holds a NUL character"},
      {"element not an object", R"({"largest_files": [1]})", "an element is not an object"},
      {"list not a list", R"({"types": {}})", "\"types\" holds a value of the wrong kind"},
      {"not an object", "[]", "the file does not hold a JSON object"},
      {"null", "null", "the file does not hold a JSON object"},
      {"not JSON", "nope", "invalid literal"},
      {"too deep", R"({"unknown": )" + deep + "}", "JSON nested deeper than 64 levels"},
      {"too many files", R"({"largest_files": [)" + files1001 + "]}", "more than 1000 largest files"},
      {"too many directories", R"({"types": [{"directories": [)" + directories51 + "]}]}",
       "more than 50 directories of a type"},
      {"too many types", R"({"types": [)" + types10001 + "]}", "more than 10000 types"},
      {"too many unreadable directories", R"({"unreadable_directories": [)" + unreadable1001 + "]}",
       "more than 1000 unreadable directories"},
      {"unreadable directory outside",
       R"({"format": 1, "drive_path": "~", "unreadable": 1, "unreadable_directories": [{"path": "|etc"}]})",
       "does not lie below"},
      {"fewer unreadable than listed",
       R"({"format": 1, "drive_path": "~", "unreadable": 1, "unreadable_directories": [{"path": "~|a"}, {"path": "~|b"}]})",
       "\"unreadable\" counts fewer directories than are listed"},
      {"negative unreadable", R"({"unreadable": -1})", "\"unreadable\" is negative"},
      {"NUL in a reason", R"({"unreadable_directories": [{"reason": "a\u0000"}]})", "\"reason\" holds a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = diskanalyzer::DecodeStatistics(Fill(c.text));
    // The message below exists only for a refused text, so the test ends at the first one
    // accepted.
    ASSERT_FALSE(read.ok());
    // Searching at position 0 only makes this a test for the prefix.
    EXPECT_EQ(read.error().Message().rfind("invalid statistics file at offset ", 0), 0u) << read.error().Message();
    EXPECT_NE(read.error().Message().find(c.problem), std::string::npos) << read.error().Message();
  }
}

TEST(StatisticsFormat, EveryTruncationOfAFileIsAnError) {
  const std::string text = Encode(kDrive, Gathered());
  // The step varies with the length, giving 0, 1, 3, 7, 10, 11, 13, 17 and so on, which samples
  // the text without trying every prefix. The text ends in a brace and a newline; the bound keeps
  // that brace out of every prefix, as an object that lacks only the newline is complete.
  for (std::size_t length = 0; length + 2 < text.size(); length += 1 + length % 5) {
    EXPECT_FALSE(diskanalyzer::DecodeStatistics(std::string_view(text).substr(0, length)).ok()) << length;
  }
}

TEST(StatisticsFormat, AnEndlessFileIsRefusedAtItsSizeLimit) {
  std::size_t given = 0;
  auto read = diskanalyzer::ReadStatistics([&given](std::span<char> buffer) -> platform::Result<std::size_t> {
    // Spaces are valid before a JSON value, so the parser finds no fault in them and only the size
    // limit can end the reading.
    std::fill(buffer.begin(), buffer.end(), ' ');
    given += buffer.size();
    return buffer.size();
  });
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().Message(), "statistics file larger than 134217728 bytes");
  // The reader may run past the limit by up to one mebibyte, as it asks for whole buffers, but it
  // must stop there.
  EXPECT_LE(given, diskanalyzer::kMaxStatisticsFileSize + (std::size_t{1} << 20));
}

// ---- files ----

// Points the home directory at a fresh folder for one test.
class StatisticsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before it is replaced, or there would be nothing for TearDown to put back.
    savedProfile_ = platform::GetEnvironment("USERPROFILE");
    platform::SetEnvironment("USERPROFILE", home_.path());
  }
  // Runs before the fixture's members are destroyed, so the variable no longer names the folder
  // when that is removed.
  void TearDown() override { platform::SetEnvironment("USERPROFILE", savedProfile_.value_or("")); }
  testsupport::TempDir home_;

 private:
  std::optional<std::string> savedProfile_;
};

TEST_F(StatisticsFiles, LieBesideTheCacheFile) {
  // An ending of ".json" gives way to ".stats.json"; any other name has it appended. The name
  // "json" has no dot and so counts as having no ending.
  const std::pair<const char*, const char*> beside[] = {
      {"disk_cache_C_.json", "disk_cache_C_.stats.json"},
      {"/tmp/cache.json", "/tmp/cache.stats.json"},
      {"cache", "cache.stats.json"},
      {"json", "json.stats.json"},
  };
  for (const auto& [cache, statistics] : beside) EXPECT_EQ(diskanalyzer::StatisticsPathBeside(cache), statistics);
}

TEST_F(StatisticsFiles, SaveAndLoadRoundTripForTheirDriveOnly) {
  const std::string file = home_ / "stats.json";
  // Nothing has been saved yet, and that must be told apart from a file that is there but cannot
  // be used.
  EXPECT_TRUE(diskanalyzer::LoadStatisticsFile(file, kDrive).error().IsNotFound());
  const FileStatistics statistics = Gathered();
  ASSERT_FALSE(diskanalyzer::SaveStatisticsFile(file, kDrive, kAnalysis, statistics));
  auto loaded = diskanalyzer::LoadStatisticsFile(file, kDrive);
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  EXPECT_EQ(loaded.value().Analysis, kAnalysis);
  ExpectSame(loaded.value().Statistics, statistics);

  // "/data" and "_data" share a cache file name; the file says whose it is.
  auto other = diskanalyzer::LoadStatisticsFile(file, "_data");
  ASSERT_FALSE(other.ok());
  // The message names both drives: the one that the file holds and the one asked for.
  EXPECT_EQ(other.error().Message(), "statistics file " + file + " holds drive " + kDrive + ", not _data");
}

TEST_F(StatisticsFiles, DamagedFilesAndFilesOfAnotherFormatDoNotLoad) {
  const std::string file = home_ / "stats.json";
  const std::string text = Encode(kDrive, Gathered());
  // Writes the contents directly, without the saving code, and loads them from the same path each
  // time, so that only the contents differ between the calls.
  const auto loadWith = [&](const std::string& contents) {
    home_.WriteFile("stats.json", contents);
    return diskanalyzer::LoadStatisticsFile(file, kDrive);
  };
  // The undamaged text must load first; this shows that the refusals below come from the contents
  // and not from how the file was put there.
  EXPECT_TRUE(loadWith(text).ok());
  EXPECT_FALSE(loadWith(text.substr(0, text.size() / 2)).ok());
  // 0 is also what a file without a format is reported as.
  auto otherFormat = loadWith(Fill(R"({"format": 0, "drive_path": "~"})"));
  ASSERT_FALSE(otherFormat.ok());
  EXPECT_NE(otherFormat.error().Message().find("format 0 is not 1"), std::string::npos);
}

TEST_F(StatisticsFiles, ALinkAtTheNameIsNotFollowed) {
  // The link's target is a good file of the drive, so that following it would show.
  const std::string file = home_ / "stats.json";
  ASSERT_FALSE(diskanalyzer::SaveStatisticsFile(file, kDrive, kAnalysis, Gathered()));
  // Shows that the target loads under its own name, so a refusal further down can only be due to
  // the link.
  ASSERT_TRUE(diskanalyzer::LoadStatisticsFile(file, kDrive).ok());
  const std::string link = home_ / "link.json";
  std::error_code error;
  fs::create_symlink(testsupport::FromUtf8(file), testsupport::FromUtf8(link), error);
  // Some systems or accounts may not create symbolic links; the test is then skipped, as there is
  // nothing to check.
  if (error) GTEST_SKIP() << "no symbolic link here: " << error.message();
  auto linked = diskanalyzer::LoadStatisticsFile(link, kDrive);
  ASSERT_FALSE(linked.ok());
  // The message must begin with the opening of the link's own path: the refusal comes before any
  // contents are read, and it names the link and not its target.
  EXPECT_EQ(linked.error().Message().rfind("open " + link + ": ", 0), 0u) << linked.error().Message();
}

}  // namespace
