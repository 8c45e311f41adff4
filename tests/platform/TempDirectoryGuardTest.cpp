/*
 * Checks which directories are refused as a temp directory. The functions work on path strings
 * alone, so the Windows rules need no Windows to run. A path is reserved when it is a root or
 * equals a reserved folder once spelling differences are set aside; folders below a reserved one
 * stay usable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TempDirectoryGuard.h"

namespace {

const std::vector<std::string> kReserved{"C:\\Windows", "C:\\Users\\Bob", "C:\\Users", ""};

struct WindowsCase {
  const char* directory;
  bool reserved;
};

// Case, slash direction, trailing separators and dot parts must not hide a match:
// "C:\Users\Bob\AppData\.." is the profile itself. Whole names are compared, so "C:\Users\Bobby"
// does not match "C:\Users\Bob".
TEST(ReservedTempDirectory, WindowsRootsSystemFolderAndProfiles) {
  const WindowsCase cases[] = {
      {"C:\\", true},
      {"D:\\", true},
      {"c:/", true},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\", true},
      {"C:\\Windows", true},
      {"c:\\windows\\", true},
      {"C:\\Windows\\.", true},
      {"C:\\Users\\Bob", true},
      {"C:\\USERS\\BOB\\", true},
      {"C:\\Users\\Bob\\AppData\\..", true},
      {"C:\\Users", true},
      {"C:\\Users\\Bob\\AppData\\Local\\Temp", false},
      {"C:\\Windows\\Temp", false},
      {"C:\\Users\\Bobby", false},
      {"D:\\Temp", false},
      {"\\\\server\\share\\Temp", false},
  };
  for (const WindowsCase& c : cases) {
    EXPECT_EQ(platform::IsReservedWindowsTempDirectory(c.directory, kReserved), c.reserved) << c.directory;
  }
  // An empty entry stands for nothing: it never makes "." or "" reserved.
  EXPECT_FALSE(platform::IsReservedWindowsTempDirectory("C:\\Temp", {"", ""}));
  EXPECT_FALSE(platform::IsReservedWindowsTempDirectory("", {""}));
}

TEST(ReservedTempDirectory, PosixRootAndHome) {
  EXPECT_TRUE(platform::IsReservedPosixTempDirectory("/", "/home/bob"));
  EXPECT_TRUE(platform::IsReservedPosixTempDirectory("//", "/home/bob"));
  EXPECT_TRUE(platform::IsReservedPosixTempDirectory("/home/bob", "/home/bob"));
  // Repeated and trailing slashes are ignored on both sides, the home directory's included.
  EXPECT_TRUE(platform::IsReservedPosixTempDirectory("/home/bob/", "/home//bob"));
  EXPECT_FALSE(platform::IsReservedPosixTempDirectory("/tmp", "/home/bob"));
  EXPECT_FALSE(platform::IsReservedPosixTempDirectory("/home/bob/tmp", "/home/bob"));
  // The parent of the home directory is not reserved here, whereas the Windows list names
  // "C:\Users" itself.
  EXPECT_FALSE(platform::IsReservedPosixTempDirectory("/home", "/home/bob"));
  EXPECT_FALSE(platform::IsReservedPosixTempDirectory("/tmp", ""));
}

}  // namespace
