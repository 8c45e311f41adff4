/*
 * Checks the text scanner::formatSize gives for a byte count, with a table of values around the
 * unit limits and the rounding ties, and once more under a decimal-comma locale.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "CommaLocale.h"
#include "scanner/Scanner.h"

namespace {

struct SizeCase {
  std::int64_t bytes;
  const char* text;

  // GoogleTest finds this by the argument's type and uses it to print the parameter, here as the
  // plain byte count.
  friend void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.bytes; }
};

class FormatSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(FormatSizeTest, Formats) { EXPECT_EQ(scanner::formatSize(GetParam().bytes), GetParam().text); }

// Units step by 1024, and the unit is chosen before rounding: 1048575 / 1024 is 1023.999, which
// stays in KB and rounds to "1024.00 KB". Ties go to the even digit, so 1.125 becomes 1.12 while
// 1.375 becomes 1.38. Zero and negative counts stay in bytes, down to the smallest 64-bit value,
// which has no positive counterpart.
INSTANTIATE_TEST_SUITE_P(Table, FormatSizeTest,
                         testing::Values(SizeCase{0, "0 B"}, SizeCase{-5, "-5 B"},
                                         SizeCase{std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 B"},
                                         SizeCase{1023, "1023 B"}, SizeCase{1024, "1.00 KB"},
                                         SizeCase{1152, "1.12 KB"},  // 1.125: the tie goes to the even digit
                                         SizeCase{1168, "1.14 KB"},  // 1.140625
                                         SizeCase{1176, "1.15 KB"},  // 1.1484375
                                         SizeCase{1664, "1.62 KB"},  // 1.625
                                         SizeCase{1408, "1.38 KB"},  // 1.375
                                         SizeCase{1536, "1.50 KB"}, SizeCase{1048575, "1024.00 KB"},
                                         SizeCase{1048576, "1.00 MB"}, SizeCase{1073741824, "1.00 GB"},
                                         SizeCase{1099511627776, "1.00 TB"}, SizeCase{1125899906842624, "1.00 PB"},
                                         SizeCase{1152921504606846976, "1.00 EB"},
                                         SizeCase{std::numeric_limits<std::int64_t>::max(), "8.00 EB"}));

// A desktop set to a decimal-comma locale still reads 1.50 KB.
TEST(FormatSize, IgnoresTheLocale) {
  testsupport::CommaLocale locale;
  // Without such a locale the test would prove nothing, so it is skipped rather than passed.
  if (locale.name() == nullptr) GTEST_SKIP() << "no decimal-comma locale installed (tools/setup.sh makes de_DE.UTF-8)";
  EXPECT_EQ(scanner::formatSize(1536), "1.50 KB") << "under " << locale.name();
}

}  // namespace
