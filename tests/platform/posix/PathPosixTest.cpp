/*
 * Checks the text rules for POSIX paths: joining, the prefix for child names and cleaning. No file
 * is touched, so ".." is resolved by removing the element before it, without regard to links.
 */
#include <gtest/gtest.h>

#include "platform/Path.h"

namespace {

struct PosixJoinCase {
  const char* first;
  const char* second;
  const char* expected;
};

void PrintTo(const PosixJoinCase& c, std::ostream* out) { *out << '"' << c.first << "\" + \"" << c.second << '"'; }

class JoinPathTest : public testing::TestWithParam<PosixJoinCase> {};

TEST_P(JoinPathTest, JoinsAndCleans) {
  const auto& c = GetParam();
  EXPECT_EQ(platform::JoinPath(c.first, c.second), c.expected);
}

// ".." at the root is dropped, but in a relative path it is kept once nothing is left to remove:
// "a" and "../../b" give "../b".
INSTANTIATE_TEST_SUITE_P(Posix, JoinPathTest,
                         testing::Values(PosixJoinCase{"/tmp", "a.log", "/tmp/a.log"},
                                         PosixJoinCase{"/tmp/", "a.log", "/tmp/a.log"},
                                         PosixJoinCase{"", "Temp", "Temp"}, PosixJoinCase{"", "", ""},
                                         PosixJoinCase{"/tmp", "", "/tmp"}, PosixJoinCase{"a//b/./c", "..", "a/b"},
                                         PosixJoinCase{"/", "..", "/"}, PosixJoinCase{"..", "x", "../x"},
                                         PosixJoinCase{"a", "../../b", "../b"},
                                         PosixJoinCase{"/var/tmp", "./x/../y", "/var/tmp/y"}));

// Joining a name only appends it to the prefix, and a root keeps its one separator.
TEST(ChildPrefix, IsWhatJoiningPutsBeforeTheName) {
  const struct {
    const char* directory;
    const char* prefix;
  } cases[] = {{"/", "/"}, {"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"a", "a/"}, {"", ""}};
  // An empty directory needs an empty prefix, because "/" would turn the relative name "x" into
  // "/x".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(platform::ChildPrefix(c.directory), c.prefix);
    // A backslash is an ordinary character in a POSIX name and must not be taken for a separator.
    for (const char* name : {"x", "long name.txt", "\\"}) {
      EXPECT_EQ(platform::ChildPrefix(c.directory) + name, platform::JoinPath(c.directory, name));
    }
  }
}

// The "." applies to cleaning alone; joining two empty parts stays empty.
TEST(CleanPath, EmptyBecomesDot) {
  EXPECT_EQ(platform::CleanPath(""), ".");
  EXPECT_EQ(platform::CleanPath("a/.."), ".");
  EXPECT_EQ(platform::CleanPath("//x//"), "/x");
}

}  // namespace
