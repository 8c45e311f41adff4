/*
 * Feeds small ini texts to config::ParseScanPaths and compares the entries it returns, or its
 * error, with a table of expectations. The parser pulls its input through a callback that fills a
 * buffer and returns the byte count, which is zero once the text is used up. Table rows are
 * combined with several read sizes, so the same expectation must hold however the text is split.
 * Two separate tests cover the overload for text in memory and a callback that fails midway.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScanPathPrinting.h"
#include "config/ConfigParser.h"

using config::ScanPath;

namespace {

// With `fails` set, `expected` is not looked at: the test then checks the error text instead.
struct ParseCase {
  const char* name;
  std::string text;
  std::vector<ScanPath> expected;
  bool fails = false;

  friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }
};

std::string Line(std::size_t length, char filler = 'x') { return std::string(length, filler); }

const std::string kLongError = "line longer than 65535 bytes";

// The length rows pin the limit from both sides. A line's carriage return counts towards it, its
// line feed does not: 65533 fillers plus "=*" make 65535 bytes and pass, while the same line
// ending in "\r\n" has 65536 and fails. Rows with a NUL byte pass an explicit length, since a
// plain literal would end at the NUL; the 16 is 7 bytes of header line plus 9 of entry line.
std::vector<ParseCase> Cases() {
  return {
      {"Empty", "", {}},
      {"OnlyComments", "; one\n# two\n   ; indented\n\n", {}},
      {"NoScanSection", "[other]\n/a = *.log\n", {}},
      {"ScanLinesWithoutEquals", "[scan]\n/a\n/b *.log\n", {}},
      {"Basic", "[scan]\n/var/tmp = *.tmp\nrelative\\dir=*.log\n", {{"/var/tmp", "*.tmp"}, {"relative\\dir", "*.log"}}},
      {"CommentMarksInsideLineAreText", "[scan]\n/a;b = *.log # not a comment\n", {{"/a;b", "*.log # not a comment"}}},
      {"HeaderCaseAndBlanks", "[ ScAn ]\n/a=*\n[SCAN]\n/b=*\n", {{"/a", "*"}, {"/b", "*"}}},
      {"LongerSectionNameIsNotScan", "[scanner]\n/a=*\n", {}},
      {"HeaderWithTrailingTextIsAnEntryInsideScan",
       "[scan]\n[scan] extra = x\n[scan] no equals\n",
       {{"[scan] extra", "x"}}},
      {"HeaderWithTrailingTextIsSkippedOutside", "[scan] = x\n/a=*\n", {}},
      {"SectionsAddUpAndOthersInterrupt", "[scan]\n/a=*\n[misc]\n/b=*\n[scan]\n/c=*\n", {{"/a", "*"}, {"/c", "*"}}},
      {"SplitsAtFirstEquals", "[scan]\n /a = b = c \n", {{"/a", "b = c"}}},
      {"LoneEqualsGivesEmptyEntry", "[scan]\n=\n", {{"", ""}}},
      {"EntriesBeforeAnyHeaderIgnored", "/a=*\nkey=value\n[scan]\n/b=*\n", {{"/b", "*"}}},
      {"ByteOrderMarkSpoilsTheHeader", "\xEF\xBB\xBF[scan]\n/a=*\n", {}},
      {"CrLfLineEnds", "[scan]\r\n/a = *.log\r\n/b=*\r\n", {{"/a", "*.log"}, {"/b", "*"}}},
      {"InnerCarriageReturnKept", "[scan]\n/a\rb=*\n", {{"/a\rb", "*"}}},
      {"LastLineWithoutLineFeed", "[scan]\n/a=*", {{"/a", "*"}}},
      {"UnicodeSpaceTrimmed", "[scan]\n\u00A0/a\u3000=\u2003*.log\u0085\n", {{"/a", "*.log"}}},
      {"ZeroWidthSpaceIsNotWhiteSpace", "[scan]\n\u200B/a=*\n", {{"\u200B/a", "*"}}},
      {"InvalidUtf8AndNulKeptAsBytes",
       std::string("[scan]\n\xFF\xC2/a\0b=\xC3\n", 16),
       {{std::string("\xFF\xC2/a\0b", 6), "\xC3"}}},
      {"LongestLineIsRead", "[scan]\n" + Line(65533) + "=*\n", {{Line(65533), "*"}}},
      {"LongestLineCountsItsCarriageReturn", "[scan]\n" + Line(65532) + "=*\r\n", {{Line(65532), "*"}}},
      {"LongestLastLineWithoutLineFeed", "[scan]\n" + Line(65533) + "=*", {{Line(65533), "*"}}},
      {"LineOneByteTooLong", "[scan]\n" + Line(65534) + "=*\n", {}, true},
      {"CarriageReturnMakesLineTooLong", "[scan]\n" + Line(65533) + "=*\r\n", {}, true},
      {"LastLineTooLong", "[scan]\n/a=*\n" + Line(65536), {}, true},
      {"LongCommentStillTooLong", "[scan]\n/a=*\n;" + Line(70000) + "\n/b=*\n", {}, true},
  };
}

// Every case runs with the whole text in one read and with tiny reads, so
// lines, carriage returns and line feeds also straddle read boundaries.
class ParseScanPathsTest : public testing::TestWithParam<std::tuple<ParseCase, std::size_t>> {};

TEST_P(ParseScanPathsTest, ReadsEntriesOrFails) {
  const auto& [c, chunk] = GetParam();
  std::string_view rest = c.text;
  auto parsed = config::ParseScanPaths([&](std::span<char> buffer) -> platform::Result<std::size_t> {
    // Copies at most `chunk` bytes and never more than the buffer holds. Once `rest` is empty the
    // copy returns 0, which tells the parser that the text has ended.
    std::size_t count = rest.copy(buffer.data(), std::min(buffer.size(), chunk));
    rest.remove_prefix(count);
    return count;
  });
  if (c.fails) {
    ASSERT_FALSE(parsed.ok());
    // One overlong line fails the whole parse, even where a valid entry such as "/a=*" came before
    // it.
    EXPECT_EQ(parsed.error().Message(), kLongError);
  } else {
    ASSERT_TRUE(parsed.ok()) << parsed.error().Message();
    EXPECT_EQ(parsed.value(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseScanPathsTest,
                         testing::Combine(testing::ValuesIn(Cases()), testing::Values(SIZE_MAX, 1, 3)),
                         [](const auto& info) {
                           // GoogleTest wants unique names of letters, digits and underscores, so
                           // the read size becomes a suffix: "Basic", "Basic_Reads1",
                           // "Basic_Reads3".
                           auto chunk = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (chunk == SIZE_MAX ? "" : "_Reads" + std::to_string(chunk));
                         });

TEST(ParseScanPaths, InMemoryTextMatchesStreamedBytes) {
  auto parsed = config::ParseScanPaths(std::string_view("[scan]\n/a=*.log\n/b=*\n"));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value(), (std::vector<ScanPath>{{"/a", "*.log"}, {"/b", "*"}}));
}

TEST(ParseScanPaths, ReaderFailureDiscardsEntriesAndKeepsTheError) {
  int calls = 0;
  auto parsed = config::ParseScanPaths([&](std::span<char> buffer) -> platform::Result<std::size_t> {
    // The first call delivers a complete entry and the second fails, so an entry has already been
    // read when the error arrives. The error must come back unchanged, with no entries beside it.
    if (calls++ > 0) return platform::Error("read cleaner.ini: Input/output error");
    return std::string_view("[scan]\n/a=*\n").copy(buffer.data(), buffer.size());
  });
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().Message(), "read cleaner.ini: Input/output error");
}

}  // namespace
