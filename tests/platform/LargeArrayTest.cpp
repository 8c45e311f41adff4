#include "platform/LargeArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace {

// Arrays grow through small and large allocations alike, each freed as it was
// made, and keep what they hold.
TEST(LargeArrayTest, GrowsAcrossTheLargePageSizeAndKeepsItsContents) {
  constexpr std::size_t kValues = (std::size_t{5} << 20) / sizeof(std::uint32_t);  // 5 MiB
  platform::LargeVector<std::uint32_t> values;
  for (std::uint32_t i = 0; i < kValues; ++i) values.push_back(i);  // reallocates from a few bytes to MiBs
  platform::LargeVector<std::uint32_t> copy = values;
  values.clear();
  values.shrink_to_fit();
  ASSERT_EQ(copy.size(), kValues);
  const std::uint64_t expected = std::uint64_t{kValues} * (kValues - 1) / 2;
  EXPECT_EQ(std::accumulate(copy.begin(), copy.end(), std::uint64_t{0}), expected);

  platform::LargeString text;
  text.reserve(16);
  for (int i = 0; i < 300'000; ++i) text.append("name.txt");
  EXPECT_EQ(text.size(), 2'400'000u);
  EXPECT_EQ(text.substr(text.size() - 8), "name.txt");
}

}  // namespace
