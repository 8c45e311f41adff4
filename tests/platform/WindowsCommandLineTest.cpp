#include <gtest/gtest.h>

#include "platform/WindowsCommandLine.h"

namespace {

struct QuoteCase {
  const char* argument;
  const char* expected;
};

void PrintTo(const QuoteCase& c, std::ostream* out) { *out << '[' << c.argument << ']'; }

class QuoteWindowsArgumentTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteWindowsArgumentTest, WritesWhatTheWindowsParserReadsBack) {
  EXPECT_EQ(platform::QuoteWindowsArgument(GetParam().argument), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, QuoteWindowsArgumentTest,
                         testing::Values(QuoteCase{"-scan", "-scan"}, QuoteCase{"", "\"\""},
                                         QuoteCase{"two words", "\"two words\""}, QuoteCase{"tab\there", "\"tab\there\""},
                                         QuoteCase{"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
                                         QuoteCase{"C:\\dir\\", "C:\\dir\\"},  // no quotes, so no escaping
                                         QuoteCase{"say \"hi\"", "\"say \\\"hi\\\"\""},
                                         QuoteCase{"a\\\"b", "\"a\\\\\\\"b\""},
                                         QuoteCase{"\\\\server\\share", "\\\\server\\share"},
                                         QuoteCase{"-flag=x y", "\"-flag=x y\""},
                                         QuoteCase{"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}));

TEST(JoinWindowsArguments, QuotesEachAndJoinsWithBlanks) {
  EXPECT_EQ(platform::JoinWindowsArguments({}), "");
  EXPECT_EQ(platform::JoinWindowsArguments({"-elev", "-scan"}), "-elev -scan");
  // Unquoted, the empty word that ends switch parsing would vanish and the
  // later -remove would become a switch of the elevated copy.
  EXPECT_EQ(platform::JoinWindowsArguments({"-elev", "", "-remove"}), "-elev \"\" -remove");
  EXPECT_EQ(platform::JoinWindowsArguments({"-scan", "a b"}), "-scan \"a b\"");
}

}  // namespace
