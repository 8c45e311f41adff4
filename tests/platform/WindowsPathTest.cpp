/*
 * Checks string operations on Windows paths by comparing their results with literals: cleaning,
 * joining, taking the parent, classifying, making verbatim, splitting and trimming. Nothing here
 * creates or opens a file, so the paths need not exist. Tables feed the parameterized suites,
 * where one body runs once per entry, while the classifying tests loop over one list of paths to
 * accept and one to refuse. The suites are independent, but the functions are expected to agree on
 * where a volume ends and a root begins, so a change to that rule shows up in several tables.
 */
#include <gtest/gtest.h>

#include "platform/WindowsPath.h"

namespace {

// Shared by the cleaning, parent and verbatim suites, so a new field would have to make sense in
// three tables. The pointers refer to string literals, which outlive the tests; nothing is owned
// here.
struct PathCase {
  const char* input;
  const char* expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// PathCase. Without it a failure would describe the parameter by its raw bytes or pointers instead
// of the path.
void PrintTo(const PathCase& c, std::ostream* out) { *out << '"' << c.input << '"'; }

class CleanWindowsPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(CleanWindowsPathTest, Cleans) { EXPECT_EQ(platform::CleanWindowsPath(GetParam().input), GetParam().expected); }

// In "C:\a\b\..\..\..\..\x" the first two ".." remove b and a, and the other two are dropped at
// the root, which gives "C:\x". "C:a\..\..\b" has a drive but no root, so its second ".." has to
// stay: "C:..\b". A trailing separator goes unless it is the root itself, hence "C:\" keeps it and
// "\\server\share\" stays distinct from "\\server\share". Names such as "..hidden" and "..."
// merely begin with dots and are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanWindowsPathTest,
    testing::Values(
        PathCase{"", "."}, PathCase{".", "."}, PathCase{"a\\..", "."},
        PathCase{"C:\\Users\\me\\AppData\\Local\\Temp\\", "C:\\Users\\me\\AppData\\Local\\Temp"},
        PathCase{"C:/Windows/Temp", "C:\\Windows\\Temp"},
        PathCase{"C:\\\\Windows\\\\.\\Prefetch", "C:\\Windows\\Prefetch"},
        PathCase{"C:\\a\\b\\..\\..\\..\\..\\x", "C:\\x"},  // never above the drive root
        PathCase{"C:\\..", "C:\\"}, PathCase{"C:\\", "C:\\"}, PathCase{"C:/", "C:\\"}, PathCase{"c:", "c:"},
        PathCase{"C:.", "C:"}, PathCase{"C:..\\x", "C:..\\x"},  // relative to the drive's working directory
        PathCase{"C:a\\..\\..\\b", "C:..\\b"}, PathCase{"..\\..\\x", "..\\..\\x"}, PathCase{"a/b/../../../c", "..\\c"},
        PathCase{"\\temp\\..\\..\\x", "\\x"}, PathCase{"\\\\server\\share\\dir\\..\\..\\..\\x", "\\\\server\\share\\x"},
        PathCase{"//server/share/dir/", "\\\\server\\share\\dir"}, PathCase{"\\\\server\\share", "\\\\server\\share"},
        PathCase{"\\\\server\\share\\", "\\\\server\\share\\"}, PathCase{"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\b"},
        PathCase{"\\\\?\\UNC\\server\\share\\..\\x", "\\\\?\\UNC\\server\\share\\x"},
        PathCase{"\\\\.\\pipe\\name", "\\\\.\\pipe\\name"},
        PathCase{"name with blanks\\.\\x.txt", "name with blanks\\x.txt"},
        PathCase{"C:\\dir\\..hidden\\...", "C:\\dir\\..hidden\\..."}));

// The two parts are kept separate so that a table entry can leave either one empty.
struct JoinCase {
  const char* first;
  const char* second;
  const char* expected;
};

void PrintTo(const JoinCase& c, std::ostream* out) { *out << '"' << c.first << "\" + \"" << c.second << '"'; }

class JoinWindowsPathTest : public testing::TestWithParam<JoinCase> {};

// The parts are joined first and cleaned as a whole, so ".." in the second can consume elements of
// the first: "C:\temp" and "..\..\x" give "C:\x".
TEST_P(JoinWindowsPathTest, JoinsWithOneBackslashAndCleans) {
  EXPECT_EQ(platform::JoinWindowsPath(GetParam().first, GetParam().second), GetParam().expected);
}

// A bare "C:" gets a separator too, so the result is the rooted "C:\Temp" and not the
// drive-relative "C:Temp". An empty part adds no separator, and two empty parts give an empty
// string, where cleaning an empty path gives ".".
INSTANTIATE_TEST_SUITE_P(Table, JoinWindowsPathTest,
                         testing::Values(JoinCase{"C:\\Users\\me\\Temp", "a.log", "C:\\Users\\me\\Temp\\a.log"},
                                         JoinCase{"C:\\Users\\me\\Temp\\", "Temp", "C:\\Users\\me\\Temp\\Temp"},
                                         JoinCase{"C:\\", "Temp", "C:\\Temp"}, JoinCase{"C:", "Temp", "C:\\Temp"},
                                         JoinCase{"", "Temp", "Temp"},  // unset variable: a bare relative name
                                         JoinCase{"C:\\Windows", "", "C:\\Windows"}, JoinCase{"", "", ""},
                                         JoinCase{"C:/temp22", "dummy_000.tmp", "C:\\temp22\\dummy_000.tmp"},
                                         JoinCase{"C:\\temp", "..\\..\\x", "C:\\x"},
                                         JoinCase{"\\\\server\\share", "x", "\\\\server\\share\\x"},
                                         JoinCase{"logs", "./a/../b.log", "logs\\b.log"}));

class WindowsParentPathTest : public testing::TestWithParam<PathCase> {};

// Climbing from "C:\a\b" passes "C:\a" and "C:\" and then yields an empty string, so a caller can
// take the empty result as the end. A single relative name ends the same way.
TEST_P(WindowsParentPathTest, DropsTheLastElement) {
  EXPECT_EQ(platform::WindowsParentPath(GetParam().input), GetParam().expected);
}

// The parent of a top-level entry keeps the root's backslash, as in "\\server\share\", because
// "\\server\share" without it is a different string to the cleaning code.
INSTANTIATE_TEST_SUITE_P(Table, WindowsParentPathTest,
                         testing::Values(PathCase{"C:\\a\\b", "C:\\a"}, PathCase{"C:\\a", "C:\\"}, PathCase{"C:\\", ""},
                                         PathCase{"C:", ""}, PathCase{"C:a", "C:"}, PathCase{"a\\b", "a"},
                                         PathCase{"a", ""}, PathCase{"\\\\server\\share\\x", "\\\\server\\share\\"},
                                         PathCase{"\\\\server\\share\\", ""}, PathCase{"\\\\?\\C:\\a", "\\\\?\\C:\\"}));

// The answer is about the cleaned meaning and not the spelling: "C:\.." counts because it resolves
// to "C:\". Being a root does not imply being absolute, since "c:" and "\" pass here while "C:"
// and "\x" fail the absolute test below.
TEST(IsWindowsVolumeRoot, NothingButAVolumeOrARoot) {
  for (const char* root : {"C:\\", "c:", "C:/", "\\", "/", "C:\\..", "\\\\server\\share", "\\\\server\\share\\",
                           "\\\\?\\C:\\", "\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000043}\\", "\\\\.\\pipe"}) {
    // One line serves the whole list, so the streamed path is what tells which entry failed.
    EXPECT_TRUE(platform::IsWindowsVolumeRoot(root)) << root;
  }
  // "." and ".." are refused although they may lead to a root at run time; the text alone cannot
  // tell.
  for (const char* entry : {"C:\\x", "C:x", "\\x", "x", ".", "..", "\\\\server\\share\\x", "\\\\?\\C:\\x"}) {
    EXPECT_FALSE(platform::IsWindowsVolumeRoot(entry)) << entry;
  }
}

// Both halves are required. "C:x" names a drive but depends on its working directory, and "\x" has
// a root but depends on the current drive, so neither is absolute.
TEST(IsAbsoluteWindowsPath, NeedsAVolumeWithARoot) {
  for (const char* absolute : {"C:\\", "c:/x", "\\\\server\\share\\x", "\\\\?\\C:\\x", "\\\\.\\pipe\\x"}) {
    EXPECT_TRUE(platform::IsAbsoluteWindowsPath(absolute)) << absolute;
  }
  for (const char* relative : {"", "x", "C:", "C:x", "\\x", "/x", ".\\x"}) {
    EXPECT_FALSE(platform::IsAbsoluteWindowsPath(relative)) << relative;
  }
}

class VerbatimWindowsPathTest : public testing::TestWithParam<PathCase> {};

// After the "\\?\" prefix Windows takes the rest literally: it no longer strips trailing dots and
// blanks or maps device names. It does not turn slashes into backslashes either, so that has to
// happen before the prefix is added, as "c:/x/" becoming "\\?\c:\x" shows.
TEST_P(VerbatimWindowsPathTest, KeepsEveryNameAsWritten) {
  EXPECT_EQ(platform::ToVerbatimWindowsPath(GetParam().input), GetParam().expected);
}

// The prefix depends on the kind of volume. A drive path gets "\\?\" in front, a share has its two
// leading backslashes replaced by "\\?\UNC\", and "\\.\" is exchanged for "\\?\". Input that is
// verbatim already must not get a second prefix. Relative input comes back cleaned but without a
// prefix, since a literal "\\?\x" would not be resolved against a working directory.
INSTANTIATE_TEST_SUITE_P(
    Table, VerbatimWindowsPathTest,
    testing::Values(PathCase{"C:\\Windows\\Temp", "\\\\?\\C:\\Windows\\Temp"}, PathCase{"C:\\", "\\\\?\\C:\\"},
                    PathCase{"c:/x/", "\\\\?\\c:\\x"},
                    // Names the system's own path handling would rewrite.
                    PathCase{"D:\\x\\foo.", "\\\\?\\D:\\x\\foo."}, PathCase{"D:\\x\\foo ", "\\\\?\\D:\\x\\foo "},
                    PathCase{"D:\\x\\foo. .\\bar", "\\\\?\\D:\\x\\foo. .\\bar"},
                    PathCase{"C:\\Temp\\nul", "\\\\?\\C:\\Temp\\nul"},
                    PathCase{"C:\\Temp\\CON.txt", "\\\\?\\C:\\Temp\\CON.txt"},
                    PathCase{"C:\\Temp\\com1\\aux", "\\\\?\\C:\\Temp\\com1\\aux"},
                    PathCase{"C:\\Temp\\...", "\\\\?\\C:\\Temp\\..."},
                    // "." and ".." are resolved here, since the system will not.
                    PathCase{"C:\\a\\.\\b\\..\\c.", "\\\\?\\C:\\a\\c."}, PathCase{"C:\\..\\..", "\\\\?\\C:\\"},
                    PathCase{"\\\\server\\share\\x.", "\\\\?\\UNC\\server\\share\\x."},
                    PathCase{"//server/share/a/../nul", "\\\\?\\UNC\\server\\share\\nul"},
                    PathCase{"\\\\server\\share", "\\\\?\\UNC\\server\\share"},
                    PathCase{"\\\\?\\C:\\x.", "\\\\?\\C:\\x."},
                    PathCase{"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x"},
                    PathCase{"\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000043}\\x",
                             "\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000043}\\x"},
                    PathCase{"\\\\.\\C:\\x\\foo.", "\\\\?\\C:\\x\\foo."}, PathCase{"\\\\.\\pipe\\x", "\\\\?\\pipe\\x"},
                    // Not absolute: the caller resolves these first.
                    PathCase{"x\\.\\y", "x\\y"}, PathCase{"C:x", "C:x"}, PathCase{"\\x", "\\x"}));

// The path comes to 481 characters: 3 for the root, 10 parts of 11, 30 parts of 12 and 8 for the
// file name. The size assertion keeps the test meaningful if the loop is ever shortened.
TEST(VerbatimWindowsPath, KeepsALongPathWhole) {
  std::string longPath = "C:\\";
  for (int i = 0; i < 40; ++i) longPath += "directory" + std::to_string(i) + "\\";
  longPath += "file.log";
  ASSERT_GT(longPath.size(), 260u);
  EXPECT_EQ(platform::ToVerbatimWindowsPath(longPath), "\\\\?\\" + longPath);
}

// An empty base and an empty rest mean different things: the first marks an absolute path, the
// second a bare drive such as "d:".
struct SplitCase {
  const char* input;
  const char* base;
  const char* rest;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << '"' << c.input << '"'; }

class SplitRelativeWindowsPathTest : public testing::TestWithParam<SplitCase> {};

// The base is the part to resolve against the system's state, and the rest is the text to append
// afterwards. Keeping the rest out of that resolution preserves "foo." and "nul".
TEST_P(SplitRelativeWindowsPathTest, LeavesTheNamesToBeJoinedAsWritten) {
  const platform::RelativeWindowsPath split = platform::SplitRelativeWindowsPath(GetParam().input);
  EXPECT_EQ(split.base, GetParam().base);
  EXPECT_EQ(split.rest, GetParam().rest);
}

// The rest is not cleaned: "a\..\b " keeps its ".." and its trailing blank, and "/x/CON" keeps its
// slashes although its base is written "\". A rooted path also keeps its leading separator in the
// rest, so joining has to cope with a doubled one.
INSTANTIATE_TEST_SUITE_P(Table, SplitRelativeWindowsPathTest,
                         testing::Values(SplitCase{"foo.", ".", "foo."}, SplitCase{"nul", ".", "nul"},
                                         SplitCase{"a\\..\\b ", ".", "a\\..\\b "}, SplitCase{"..", ".", ".."},
                                         SplitCase{"C:foo.", "C:", "foo."}, SplitCase{"d:", "d:", ""},
                                         SplitCase{"C:..\\x", "C:", "..\\x"}, SplitCase{"\\foo.", "\\", "\\foo."},
                                         SplitCase{"/x/CON", "\\", "/x/CON"},
                                         SplitCase{"C:\\x", "", "C:\\x"},  // absolute: nothing to resolve
                                         SplitCase{"\\\\server\\share\\x", "", "\\\\server\\share\\x"}));

// The exception covers drive roots and not shares: "\\server\share\" loses its backslash here,
// while CleanWindowsPath keeps it. An empty string stays empty instead of becoming ".", so a
// missing value remains recognizable.
TEST(TrimTempPath, DropsTheTrailingBackslashExceptAtADriveRoot) {
  EXPECT_EQ(platform::TrimTempPath("C:\\Users\\me\\AppData\\Local\\Temp\\"), "C:\\Users\\me\\AppData\\Local\\Temp");
  EXPECT_EQ(platform::TrimTempPath("C:\\Windows\\SystemTemp\\"), "C:\\Windows\\SystemTemp");
  EXPECT_EQ(platform::TrimTempPath("C:\\"), "C:\\");
  EXPECT_EQ(platform::TrimTempPath("D:\\"), "D:\\");
  EXPECT_EQ(platform::TrimTempPath("\\\\server\\share\\"), "\\\\server\\share");
  EXPECT_EQ(platform::TrimTempPath("C:\\Temp"), "C:\\Temp");
  EXPECT_EQ(platform::TrimTempPath(""), "");
}

}  // namespace
