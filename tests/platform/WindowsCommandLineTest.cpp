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

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteWindowsArgumentTest,
    testing::Values(QuoteCase{"-scan", "-scan"}, QuoteCase{"", "\"\""}, QuoteCase{"two words", "\"two words\""},
                    QuoteCase{"tab\there", "\"tab\there\""},
                    QuoteCase{"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
                    QuoteCase{"C:\\dir\\", "C:\\dir\\"},  // no quotes, so no escaping
                    QuoteCase{"say \"hi\"", "\"say \\\"hi\\\"\""}, QuoteCase{"a\\\"b", "\"a\\\\\\\"b\""},
                    QuoteCase{"\\\\server\\share", "\\\\server\\share"}, QuoteCase{"-flag=x y", "\"-flag=x y\""},
                    QuoteCase{"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}));

TEST(JoinWindowsArguments, QuotesEachAndJoinsWithBlanks) {
  EXPECT_EQ(platform::JoinWindowsArguments({}), "");
  EXPECT_EQ(platform::JoinWindowsArguments({"-elev", "-scan"}), "-elev -scan");
  // Unquoted, the empty word that ends switch parsing would vanish and the
  // later -remove would become a switch of the elevated copy.
  EXPECT_EQ(platform::JoinWindowsArguments({"-elev", "", "-remove"}), "-elev \"\" -remove");
  EXPECT_EQ(platform::JoinWindowsArguments({"-scan", "a b"}), "-scan \"a b\"");
}

struct ExplorerCase {
  const char* windowsFolder;
  const char* path;
  const char* program;
  const char* nativeArguments;
};

// The whole "/select," argument is one native tail, so no comma of the path
// is read as Explorer's separator and the process start adds no quotes.
TEST(ExplorerSelectCommand, FullProgramPathAndOneQuotedNativeArgument) {
  const ExplorerCase cases[] = {
      {"C:\\Windows", "D:\\Pics\\2019,Rome", "C:\\Windows\\explorer.exe", "/select,\"D:\\Pics\\2019,Rome\""},
      {"C:\\Windows", "C:\\Program Files\\Some App", "C:\\Windows\\explorer.exe",
       "/select,\"C:\\Program Files\\Some App\""},
      {"C:\\Windows\\", "C:\\a,b c\\d,,e", "C:\\Windows\\explorer.exe", "/select,\"C:\\a,b c\\d,,e\""},
      {"D:\\WINNT", "\\\\server\\share\\x,y", "D:\\WINNT\\explorer.exe", "/select,\"\\\\server\\share\\x,y\""},
      {"C:\\Windows", "C:\\Users\\B\xc3\xb6rk", "C:\\Windows\\explorer.exe", "/select,\"C:\\Users\\B\xc3\xb6rk\""},
      // Without the system's answer nothing is started rather than a program
      // found by the search order.
      {"", "C:\\x", "", "/select,\"C:\\x\""},
  };
  for (const ExplorerCase& c : cases) {
    const platform::Command command = platform::ExplorerSelectCommand(c.windowsFolder, c.path);
    EXPECT_EQ(command.program, c.program) << c.path;
    EXPECT_TRUE(command.arguments.empty()) << c.path;
    EXPECT_EQ(command.nativeArguments, c.nativeArguments) << c.path;
  }
}

}  // namespace
