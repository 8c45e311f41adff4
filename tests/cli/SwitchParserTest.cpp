/*
 * Checks the reading of on/off switches, the usage text and the quoting of bad values in messages.
 * Two tables drive most of it: each row becomes a test of its own, named after the row. A parse
 * row expects either a set of switches or an exit whose message ends with the usage, and one test
 * body handles both kinds. Separate tests cover the number of words read as switches and the order
 * in which the usage lists them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "cli/SwitchParser.h"

namespace {

// Deliberately not in alphabetical order, so that the expected usage below also shows the sorting.
const std::vector<cli::SwitchDefinition> kSwitches{{"scan", "Scan it"}, {"remove", "Remove it"}, {"elev", "Elevate"}};

const std::string kUsage =
    "Usage of prog:\n"
    "  -elev\n    \tElevate\n"
    "  -remove\n    \tRemove it\n"
    "  -scan\n    \tScan it\n";

// One row of the parse table, for either outcome; exitStatus tells which of the other fields
// count. Build rows with Values or Exit, which set it accordingly.
struct ParseCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> setSwitches;  // when parsing succeeds
  std::string firstLine;                 // when it ends the start-up: the message's first line ("" for help)
  int exitStatus = 0;

  // GoogleTest finds this through argument-dependent lookup and prints the row's name in place of
  // its raw bytes.
  friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }
};

// The status of -1 marks a row that must parse; the test takes any negative status that way.
ParseCase Values(const char* name, std::vector<std::string> arguments, std::vector<std::string> set) {
  return {name, std::move(arguments), std::move(set), "", -1};
}
ParseCase Exit(const char* name, std::vector<std::string> arguments, std::string firstLine, int status) {
  return {name, std::move(arguments), {}, std::move(firstLine), status};
}

class ParseSwitchesTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSwitchesTest, Parses) {
  const auto& c = GetParam();
  auto parsed = cli::ParseSwitches("prog", kSwitches, c.arguments);
  if (c.exitStatus < 0) {
    ASSERT_TRUE(std::holds_alternative<cli::SwitchValues>(parsed)) << std::get<cli::SwitchExit>(parsed).message;
    const auto& values = std::get<cli::SwitchValues>(parsed);
    // Goes through every defined switch and not only the expected ones, so a switch that is set by
    // mistake fails too.
    for (const auto& definition : kSwitches) {
      bool expected = std::find(c.setSwitches.begin(), c.setSwitches.end(), definition.name) != c.setSwitches.end();
      EXPECT_EQ(values.IsSet(definition.name), expected) << "-" << definition.name;
    }
    return;
  }
  ASSERT_TRUE(std::holds_alternative<cli::SwitchExit>(parsed));
  const auto& exit = std::get<cli::SwitchExit>(parsed);
  EXPECT_EQ(exit.exitStatus, c.exitStatus);
  // Help prints the usage alone. An error puts its line before it, as in "bad flag syntax: -=1"
  // followed by the usage.
  EXPECT_EQ(exit.message, c.firstLine.empty() ? kUsage : c.firstLine + "\n" + kUsage);
}

// The rows for false words set each switch first, so that "-scan=0" has to undo "-scan"; without
// that, ignoring the value would pass as well. Reading goes from left to right and stops at the
// first word that is no switch, at a lone hyphen or after "--", so an undefined switch beyond that
// point does no harm. The first problem or request for help decides: "-nope -h" is an error,
// "-scan -help -nope" is help. Row names become test names and must be unique, with letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseSwitchesTest,
    testing::Values(Values("Nothing", {}, {}), Values("OneHyphen", {"-scan"}, {"scan"}),
                    Values("TwoHyphens", {"--scan", "--elev"}, {"scan", "elev"}),
                    Values("EveryTrueWord", {"-scan=1", "-remove=t", "-elev=T"}, {"scan", "remove", "elev"}),
                    Values("MoreTrueWords", {"-scan=true", "-remove=TRUE", "--elev=True"}, {"scan", "remove", "elev"}),
                    Values("FalseWords", {"-scan", "-scan=0", "-remove", "-remove=f", "-elev", "-elev=F"}, {}),
                    Values("MoreFalseWords",
                           {"-scan", "-scan=false", "-remove", "-remove=FALSE", "-elev", "-elev=False"}, {}),
                    Values("LastValueWins", {"-scan=false", "-scan"}, {"scan"}),
                    Values("SeparateWordIsNotAValue", {"-scan", "false", "-remove"}, {"scan"}),
                    Values("StopsAtFirstNonSwitch", {"file", "-scan"}, {}),
                    Values("StopsAtLoneHyphen", {"-", "-scan"}, {}),
                    Values("StopsAfterDoubleHyphen", {"-remove", "--", "-scan", "-undefined"}, {"remove"}),
                    Values("StopsBeforeAnUndefinedSwitchLater", {"-scan", "x", "-nope"}, {"scan"}),
                    Exit("Undefined", {"-scan", "-nope"}, "flag provided but not defined: -nope", 2),
                    Exit("UndefinedWithValueNamesOnlyTheName", {"--nope=1"}, "flag provided but not defined: -nope", 2),
                    Exit("NamesAreCaseSensitive", {"-Scan"}, "flag provided but not defined: -Scan", 2),
                    Exit("BadValue", {"-scan=yes"}, "invalid boolean value \"yes\" for -scan: parse error", 2),
                    Exit("EmptyValue", {"--remove="}, "invalid boolean value \"\" for -remove: parse error", 2),
                    Exit("MixedCaseValue", {"-scan=tRUE"}, "invalid boolean value \"tRUE\" for -scan: parse error", 2),
                    Exit("ValueIsQuoted", {"-scan=a\"b\t\xFF"},
                         "invalid boolean value \"a\\\"b\\t\\xff\" for -scan: parse error", 2),
                    Exit("ThreeHyphens", {"---scan"}, "bad flag syntax: ---scan", 2),
                    Exit("EqualsFirst", {"-=1"}, "bad flag syntax: -=1", 2),
                    Exit("EqualsAfterTwoHyphens", {"--="}, "bad flag syntax: --=", 2),
                    Exit("FirstProblemWins", {"-nope", "-h"}, "flag provided but not defined: -nope", 2),
                    Exit("ShortHelp", {"-h"}, "", 0), Exit("LongHelp", {"--help"}, "", 0),
                    Exit("HelpAfterSwitches", {"-scan", "-help", "-nope"}, "", 0)),
    [](const auto& info) { return std::string(info.param.name); });

// The count tells where the remaining words begin. The "--" is counted, so "-scan -- -style
// fusion" gives 2 and leaves "-style fusion"; a lone hyphen is not counted and stays with the
// rest.
TEST(ParseSwitches, CountsTheWordsReadAsSwitches) {
  const std::vector<std::pair<std::vector<std::string>, std::size_t>> cases{
      {{}, 0},
      {{"-scan", "--remove=0"}, 2},
      {{"-scan", "file", "-remove"}, 1},
      {{"-", "-scan"}, 0},
      {{"-scan", "--", "-style", "fusion"}, 2},
  };
  for (const auto& [arguments, count] : cases) {
    auto parsed = cli::ParseSwitches("prog", kSwitches, arguments);
    ASSERT_TRUE(std::holds_alternative<cli::SwitchValues>(parsed));
    EXPECT_EQ(std::get<cli::SwitchValues>(parsed).ParsedCount(), count) << testing::PrintToString(arguments);
  }
}

TEST(Usage, ListsSwitchesByNameWithTheProgramAsTyped) {
  const std::vector<cli::SwitchDefinition> switches{{"zeta", "Last"}, {"alpha", "First line"}};
  EXPECT_EQ(cli::Usage("./bin/tool", switches),
            "Usage of ./bin/tool:\n  -alpha\n    \tFirst line\n  -zeta\n    \tLast\n");
}

struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;

  friend void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.name; }
};

class QuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, Quotes) { EXPECT_EQ(cli::Quote(GetParam().text), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteTest,
    testing::Values(QuoteCase{"Empty", "", "\"\""}, QuoteCase{"Plain", "yes please", "\"yes please\""},
                    QuoteCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                    QuoteCase{"NamedControls", "\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
                    QuoteCase{"OtherControls", std::string("\0\x01\x1b\x7f", 4), "\"\\x00\\x01\\x1b\\x7f\""},
                    QuoteCase{"PrintableNonAsciiKept", "gr\xC3\xBC\xC3\x9F \xE6\x97\xA5 \xF0\x9F\x98\x80",
                              "\"gr\xC3\xBC\xC3\x9F \xE6\x97\xA5 \xF0\x9F\x98\x80\""},
                    QuoteCase{"InvalidBytes", "\xFF\xC3", "\"\\xff\\xc3\""},
                    QuoteCase{"EncodedSurrogateIsInvalid", "\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},
                    QuoteCase{"OverlongIsInvalid", "\xC0\xAF", "\"\\xc0\\xaf\""},
                    QuoteCase{"InvisibleCharacters", "\xC2\x85\xC2\xA0\xE2\x80\x8B\xEF\xBB\xBF",
                              "\"\\u0085\\u00a0\\u200b\\ufeff\""},
                    QuoteCase{"InvisibleBeyondTheBasicPlane", "\xF3\xB0\x80\x80", "\"\\U000f0000\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
