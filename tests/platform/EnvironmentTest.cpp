/*
 * Checks that environment values survive a write and a read, and that the temp directory comes
 * without a trailing separator.
 */
#include <gtest/gtest.h>

#include "platform/Environment.h"

namespace {

TEST(Environment, TellsEmptyFromUnsetAndReadsBackUtf8) {
  const std::string name = "TARNWICK_ENVIRONMENT_TEST";
  ASSERT_TRUE(platform::SetEnvironment(name, ""));
  EXPECT_EQ(platform::GetEnvironment(name), std::optional<std::string>(""));
  // The bytes C3 B6 are "ö" in UTF-8.
  ASSERT_TRUE(platform::SetEnvironment(name, "C:\\Users\\J\xc3\xb6rg"));
  EXPECT_EQ(platform::GetEnvironment(name), std::optional<std::string>("C:\\Users\\J\xc3\xb6rg"));
  EXPECT_EQ(platform::GetEnvironment("TARNWICK_ENVIRONMENT_TEST_NEVER_SET"), std::nullopt);
}

TEST(Environment, TempDirectoryHasNoTrailingSeparatorUnlessARoot) {
  const std::string temp = platform::TempDirectory();
  ASSERT_FALSE(temp.empty());
  // A root such as "/" or "C:\" is nothing without its separator, so it may keep it.
  const bool root = temp == "/" || (temp.size() == 3 && temp[1] == ':');
  if (!root) {
    EXPECT_NE(temp.back(), '/') << temp;
    EXPECT_NE(temp.back(), '\\') << temp;
  }
}

}  // namespace
