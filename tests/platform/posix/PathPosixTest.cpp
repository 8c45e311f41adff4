#include <gtest/gtest.h>

#include "platform/Path.h"

namespace {

struct JoinCase {
  const char* first;
  const char* second;
  const char* expected;
};

void PrintTo(const JoinCase& c, std::ostream* out) { *out << '"' << c.first << "\" + \"" << c.second << '"'; }

class JoinPathTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathTest, JoinsAndCleans) {
  const auto& c = GetParam();
  EXPECT_EQ(platform::JoinPath(c.first, c.second), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Posix, JoinPathTest,
                         testing::Values(JoinCase{"/tmp", "a.log", "/tmp/a.log"},
                                         JoinCase{"/tmp/", "a.log", "/tmp/a.log"}, JoinCase{"", "Temp", "Temp"},
                                         JoinCase{"", "", ""}, JoinCase{"/tmp", "", "/tmp"},
                                         JoinCase{"a//b/./c", "..", "a/b"}, JoinCase{"/", "..", "/"},
                                         JoinCase{"..", "x", "../x"}, JoinCase{"a", "../../b", "../b"},
                                         JoinCase{"/var/tmp", "./x/../y", "/var/tmp/y"}));

TEST(CleanPath, EmptyBecomesDot) {
  EXPECT_EQ(platform::CleanPath(""), ".");
  EXPECT_EQ(platform::CleanPath("a/.."), ".");
  EXPECT_EQ(platform::CleanPath("//x//"), "/x");
}

}  // namespace
