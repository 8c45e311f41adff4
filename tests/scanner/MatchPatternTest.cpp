/*
 * Checks scanner::matchPattern with a table of patterns and file names. A result has three
 * outcomes, match, no match and malformed pattern, which the table holds as an optional bool and
 * the single test body tells apart before it looks at a value.
 */
#include <gtest/gtest.h>

#include <optional>

#include "scanner/Scanner.h"

namespace {

struct MatchCase {
  // Also becomes part of the test's name through the lambda at the end of the table, so it must be
  // unique and made of letters and digits.
  const char* name;
  const char* pattern;
  const char* fileName;
  std::optional<bool> expected;  // nothing: the pattern is malformed

  friend void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }
};

class MatchPatternTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchPatternTest, Matches) {
  const auto& c = GetParam();
  auto matched = scanner::matchPattern(c.fileName, c.pattern);
  // A malformed pattern has no match value, so the test ends here instead of reading one.
  if (!c.expected) {
    EXPECT_FALSE(matched.ok()) << "pattern " << c.pattern << " should be malformed";
    return;
  }
  // An assertion, since the next line reads the value, which is there only on success.
  ASSERT_TRUE(matched.ok()) << matched.error().Message();
  EXPECT_EQ(matched.value(), *c.expected) << c.pattern << " against " << c.fileName;
}

constexpr std::nullopt_t kMalformed = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, MatchPatternTest,
    testing::Values(
        MatchCase{"StarDotStarTakesNamesWithoutDot", "*.*", "README", true},
        MatchCase{"StarTakesAnything", "*", ".hidden", true},
        MatchCase{"StarDotStarShortcutOnlyWhenExact", "*.*x", "README", false},
        MatchCase{"Extension", "*.log", "backup.log", true},
        MatchCase{"ExtensionIsCaseSensitive", "*.log", "backup.LOG", false},
        MatchCase{"CapitalPatternIsCaseSensitive", "*.LOG", "backup.log", false},
        MatchCase{"WholeNameMustMatch", "*.log", "backup.log.old", false},
        MatchCase{"EmptyPatternMatchesNothing", "", "a", false}, MatchCase{"StarMatchesEmptyRun", "a*b", "ab", true},
        MatchCase{"StarBacktracks", "*a*b", "xaxxab", true},
        MatchCase{"StarBacktracksAndFails", "*a*b", "xaxxa", false},
        MatchCase{"QuestionTakesOneCharacter", "a?c", "abc", true},
        MatchCase{"QuestionNeedsACharacter", "a?c", "ac", false},
        MatchCase{"QuestionTakesOneUtf8Character", "?.txt", "\xC3\xA9.txt", true},
        MatchCase{"QuestionTakesOneFourByteCharacter", "a?", "a\xF0\x9F\x98\x80", true},
        MatchCase{"TwoQuestionsAreTooManyForOneCharacter", "??.txt", "\xC3\xA9.txt", false},
        MatchCase{"QuestionTakesOneInvalidByte", "?.log", "\xFF.log", true},
        MatchCase{"StarOverInvalidBytes", "*.log", "\xFF\xC3.log", true},
        MatchCase{"StarNeverSplitsACharacter", "*\xA9", "\xC3\xA9", false},
        MatchCase{"QuestionNeverSplitsACharacter", "?\xA9", "\xC3\xA9", false},
        MatchCase{"ClassSingleCharacters", "file[123].tmp", "file2.tmp", true},
        MatchCase{"ClassMisses", "file[123].tmp", "file4.tmp", false}, MatchCase{"ClassRange", "[a-c]x", "bx", true},
        MatchCase{"ClassRangeEnds", "[a-c]x", "dx", false},
        MatchCase{"ClassRangeOfUtf8Characters", "[\xC3\xA0-\xC3\xBF]", "\xC3\xB6", true},
        MatchCase{"NegatedClass", "[^a-z]*", "Abc", true}, MatchCase{"NegatedClassMisses", "[^a-z]*", "abc", false},
        MatchCase{"ExclamationDoesNotNegate", "[!a]", "b", false},
        MatchCase{"LeadingHyphenIsACharacter", "[-a]", "-", true},
        MatchCase{"BackslashIsOrdinary", "a\\*", "a\\bc", true},
        MatchCase{"BackslashDoesNotEscape", "a\\*", "a*", false},
        MatchCase{"ClosingBracketOutsideClassIsOrdinary", "a]", "a]", true},
        MatchCase{"LoneOpeningBracket", "[", "[", kMalformed}, MatchCase{"UnclosedClass", "[abc", "a", kMalformed},
        MatchCase{"EmptyClass", "[]", "a", kMalformed}, MatchCase{"EmptyNegatedClass", "[^]", "a", kMalformed},
        MatchCase{"RangeWithoutUpperEnd", "[a-]", "a", kMalformed},
        MatchCase{"RangeRunningOffTheEnd", "[a-", "a", kMalformed},
        MatchCase{"MalformedTailAfterMismatch", "x*[", "y", kMalformed},
        MatchCase{"MalformedTailAfterMatch", "a[b]c[", "abc", kMalformed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
