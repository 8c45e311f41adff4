/*
 * Checks how config::LoadConfig turns a cleaner.ini in the working directory into scan locations,
 * and how config::GetDefaultPaths builds the built-in ones from the environment. The load tests
 * run in a temporary working directory and write the file there first. A missing file, or one that
 * yields no entries, must give the defaults, while a file that exists but can't be opened or read
 * must give an error. The default tests set environment variables and then compare the six
 * locations in order, flags included.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "ScanPathPrinting.h"
#include "SystemText.h"
#include "config/Config.h"
#include "platform/Environment.h"

namespace fs = std::filesystem;
using config::ScanPath;

namespace {

// Paths written with '/' in the platform's own spelling.
std::string Native(const std::string& path) { return fs::path(path).make_preferred().string(); }

// Runs each test inside a fresh working directory, where cleaner.ini is looked up.
class LoadConfigTest : public testing::Test {
 protected:
  // `previous` was already filled when the fixture was constructed, so it still names the
  // directory from before this change.
  void SetUp() override { fs::current_path(dir.path()); }
  // Runs before the members are destroyed, so the process has left the temporary directory by the
  // time `dir` goes away. Windows refuses to remove a directory that is some process's working
  // directory.
  void TearDown() override { fs::current_path(previous); }

  testsupport::TempDir dir;
  fs::path previous = fs::current_path();
};

TEST_F(LoadConfigTest, MissingFileGivesTheDefaults) {
  auto loaded = config::LoadConfig();
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  EXPECT_EQ(loaded.value().ScanPaths, config::GetDefaultPaths());
}

TEST_F(LoadConfigTest, ReadsTheScanSection) {
  // The mixed-case header must still match, and the backslash in the path must survive as written
  // on every platform.
  dir.WriteFile("cleaner.ini", "; junk\n[Scan]\nC:\\Temp = *.tmp\nlogs=*.log\n");
  auto loaded = config::LoadConfig();
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  EXPECT_EQ(loaded.value().ScanPaths, (std::vector<ScanPath>{{"C:\\Temp", "*.tmp"}, {"logs", "*.log"}}));
}

TEST_F(LoadConfigTest, FileNamingNothingGivesTheDefaults) {
  // These reach the fallback in different ways: no lines at all, a comment alone, entries of
  // another section, and a [scan] section whose line has no '='.
  for (const char* text : {"", "# only a comment\n", "[other]\na=b\n", "[scan]\nno equals here\n"}) {
    dir.WriteFile("cleaner.ini", text);
    auto loaded = config::LoadConfig();
    ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
    EXPECT_EQ(loaded.value().ScanPaths, config::GetDefaultPaths()) << text;
  }
}

TEST_F(LoadConfigTest, BinaryGarbageLoadsAsBytes) {
  static constexpr char bytes[] = "\0\xFF\xFE\n[scan]\n\x01\x02=\x80\0\n\r\r\r\n\xC0\xAF=";
  // The explicit length keeps the bytes after the embedded NULs; the minus one drops the literal's
  // own terminator. Of the lines after the header, the one of bare carriage returns has no '=' and
  // adds nothing, and the last one ends in '=' and so gets an empty pattern.
  dir.WriteFile("cleaner.ini", std::string(bytes, sizeof bytes - 1));
  auto loaded = config::LoadConfig();
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  EXPECT_EQ(loaded.value().ScanPaths,
            (std::vector<ScanPath>{{"\x01\x02", std::string("\x80\0", 2)}, {"\xC0\xAF", ""}}));
}

TEST_F(LoadConfigTest, OverlongLineIsAReadError) {
  dir.WriteFile("cleaner.ini", "[scan]\n/a=*\n" + std::string(65536, 'x') + "\n");
  auto loaded = config::LoadConfig();
  ASSERT_FALSE(loaded.ok());
  // LoadConfig puts its own prefix before the parser's message and keeps the parser's error as the
  // cause. Neither the entry read before the long line nor the defaults are returned.
  EXPECT_EQ(loaded.error().Message(), "error reading cleaner.ini: line longer than 65535 bytes");
  ASSERT_NE(loaded.error().Cause(), nullptr);
  EXPECT_EQ(loaded.error().Cause()->Message(), "line longer than 65535 bytes");
}

TEST_F(LoadConfigTest, DirectoryInPlaceOfTheFileFails) {
  dir.MakeDirectory("cleaner.ini");
  auto loaded = config::LoadConfig();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().Message(), testsupport::CleanerIniIsADirectoryError());
}

TEST_F(LoadConfigTest, FileThatCannotBeOpenedFails) {
  std::error_code error;
  fs::create_symlink("cleaner.ini", "cleaner.ini", error);  // a link to itself never opens
  // Creating links can be refused, on Windows for lack of a privilege, so the error code overload
  // is used and the test skipped instead of failed.
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  auto loaded = config::LoadConfig();
  ASSERT_FALSE(loaded.ok());
  // The failed open must not be taken for a missing file, which would quietly give the defaults.
  EXPECT_EQ(loaded.error().Message(),
            "failed to open cleaner.ini: open cleaner.ini: Too many levels of symbolic links");
  ASSERT_NE(loaded.error().Cause(), nullptr);
}

// A temporary directory that is a root (or on Windows the profile or the
// system folder, left to the guard's own tests) is never listed: both
// built-in locations below it are marked, the rest stay as they are.
TEST(GetDefaultPaths, ATemporaryDirectoryAtARootIsMarkedNotTemporary) {
  const bool windows = std::string(platform::OperatingSystemName()) == "windows";
  const char* variable = windows ? "TMP" : "TMPDIR";  // the first one each system reads
  const std::optional<std::string> original = platform::GetEnvironment(variable);
  ASSERT_TRUE(platform::SetEnvironment(variable, windows ? "C:\\" : "/"));
  const std::vector<ScanPath> atRoot = config::GetDefaultPaths();
  // Put back before anything is checked, so that a failing check below can't leave the root in
  // place for later tests, and so that `usual` is built from the original directory.
  ASSERT_TRUE(platform::SetEnvironment(variable, original.value_or("")));
  const std::vector<ScanPath> usual = config::GetDefaultPaths();

  // Must stop the test on failure, as the lines below index into the list.
  ASSERT_EQ(atRoot.size(), 6u);
  EXPECT_EQ(atRoot[0], (ScanPath{windows ? "C:\\" : "/", "*.*", true}));
  EXPECT_EQ(atRoot[1], (ScanPath{windows ? "C:\\Temp" : "/Temp", "*.*", true, true}));
  // Entries 3 to 6 don't depend on the temporary directory and must be equal in both lists.
  EXPECT_EQ(std::vector<ScanPath>(atRoot.begin() + 2, atRoot.end()),
            std::vector<ScanPath>(usual.begin() + 2, usual.end()));
  EXPECT_FALSE(usual[0].NotATemporaryDirectory) << usual[0].Path;
  EXPECT_FALSE(usual[1].NotATemporaryDirectory) << usual[1].Path;
}

struct DefaultsCase {
  const char* name;
  const char* localAppData;
  const char* windir;
  const char* allUsersProfile;
  std::vector<const char*> expectedTail;  // entries 3 to 6, written with '/'

  friend void PrintTo(const DefaultsCase& c, std::ostream* out) { *out << c.name; }
};

class GetDefaultPathsTest : public testing::TestWithParam<DefaultsCase> {};

TEST_P(GetDefaultPathsTest, BuildsTheSixLocations) {
  const auto& c = GetParam();
  platform::SetEnvironment("LOCALAPPDATA", c.localAppData);
  platform::SetEnvironment("WINDIR", c.windir);
  platform::SetEnvironment("ALLUSERSPROFILE", c.allUsersProfile);

  const std::string temp = platform::TempDirectory();
  // The second location is the Temp child of the first and the one entry here marked as own
  // directory only.
  std::vector<ScanPath> expected{{temp, "*.*"}, {Native(temp + "/Temp"), "*.*", false, true}};
  // Patterns for entries 3 to 6, paired by index with `expectedTail`, which therefore can't hold
  // more than four names.
  const char* patterns[] = {"*.*", "*.*", "*.*", "*.log"};
  for (std::size_t i = 0; i < c.expectedTail.size(); ++i) expected.push_back({Native(c.expectedTail[i]), patterns[i]});
  EXPECT_EQ(config::GetDefaultPaths(), expected);
}

// WINDIR feeds two locations, the other variables one each. An empty variable gives the relative
// "Temp", not "/Temp". In the second case "/win//dir/./sub/.." is cleaned to "/win/dir" before
// Temp and Prefetch are joined to it.
INSTANTIATE_TEST_SUITE_P(
    Table, GetDefaultPathsTest,
    testing::Values(
        DefaultsCase{"EmptyVariablesGiveRelativeNames", "", "", "", {"Temp", "Temp", "Prefetch", "Acronis"}},
        DefaultsCase{"ValuesAreJoinedAndCleaned",
                     "/home/u/AppData/Local/",
                     "/win//dir/./sub/..",
                     "data/all",
                     {"/home/u/AppData/Local/Temp", "/win/dir/Temp", "/win/dir/Prefetch", "data/all/Acronis"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
