/*
 * Checks the summary text for pairs of analysed and used space, where the amount not in the
 * analysis is their difference, shown as zero when more was counted than is used.
 */
#include "diskanalyzer/SpaceSummary.h"

#include <gtest/gtest.h>

namespace {

TEST(SpaceSummary, ShowsAllThreeInTheUnitOfTheDrivesUsedSpace) {
  constexpr std::int64_t kGB = std::int64_t{1} << 30;
  // With 512 KiB on disk and 1536 KiB used, the used space picks MB, so the smaller figure reads
  // 0.5 MB.
  struct Case {
    std::int64_t onDisk;
    std::int64_t used;
    const char* expected;
  } const cases[] = {
      {static_cast<std::int64_t>(19.1 * kGB), static_cast<std::int64_t>(19.4 * kGB),
       "On disk: 19.1 GB \u00b7 drive used: 19.4 GB \u00b7 not in this analysis: 0.3 GB"},
      // More counted than the drive reports (it changed meanwhile): nothing is missing.
      {3 * kGB, 2 * kGB, "On disk: 3.0 GB \u00b7 drive used: 2.0 GB \u00b7 not in this analysis: 0.0 GB"},
      {512 * 1024, 1536 * 1024, "On disk: 0.5 MB \u00b7 drive used: 1.5 MB \u00b7 not in this analysis: 1.0 MB"},
      {0, 0, "On disk: 0.0 B \u00b7 drive used: 0.0 B \u00b7 not in this analysis: 0.0 B"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(diskanalyzer::SpaceSummaryText(row.onDisk, row.used), row.expected);
  }
}

}  // namespace
