// End-to-end runs of the built tarnwick-cli, comparing everything it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChildProcess.h"
#include "DirectoryLink.h"
#include "SystemText.h"
#include "TempDir.h"
#include "UnremovableFile.h"
#include "platform/Process.h"
#include "platform/SimulationDirectory.h"

namespace fs = std::filesystem;

namespace {

// Heads standard output in each run that gets past the switches, even when loading the
// configuration then fails.
const std::string kBanner = "Tarnwick - CLI Mode\n========================\n\n";
const std::string kHints =
    "Use -scan flag to scan for files to clean\n"
    "Use -scan -remove to scan and remove files\n"
    "Use -elev to restart with administrator rights (Windows only)\n";
// Also the name that the usage text must show, since the program prints it as it was started.
const std::string kProgram = TARNWICK_CLI_PATH;

// Turns slashes into backslashes on Windows and leaves the text unchanged elsewhere, so one
// expected transcript serves both.
std::string Native(const std::string& path) { return fs::path(path).make_preferred().string(); }

// Reads in binary mode, so line endings stay as they are. A file that cannot be opened gives an
// empty string, which differs from the contents the tests expect.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TarnwickCli : public testing::Test {
 protected:
  // Runs the program in `work` with a minimal environment of its own.
  testsupport::ProcessOutcome Run(const std::vector<std::string>& arguments,
                                  std::vector<std::string> environment = {}) {
    // Added to the caller's own entries on every run. Tests that need another TMPDIR call
    // RunProgram themselves, so that the variable is not given twice.
    environment.push_back("TMPDIR=" + data.path());
    return testsupport::RunProgram(kProgram, arguments, work.path(), environment);
  }

  // Data paths as the program prints them.
  std::string At(const std::string& relative) const { return Native(data / relative); }

  // Each entry is a "directory=pattern" line. The tests write it both with and without spaces
  // around the equals sign, and both must be read alike.
  void WriteConfig(const std::vector<std::string>& entries) const {
    std::string text = "; written by the test\n[scan]\n";
    for (const auto& entry : entries) text += entry + "\n";
    work.WriteFile("cleaner.ini", text);
  }

  testsupport::TempDir work;  // the working directory, where cleaner.ini is read
  testsupport::TempDir data;  // the locations to scan
};

TEST_F(TarnwickCli, WithoutScanPrintsTheHintsAndTouchesNothing) {
  data.WriteFile("loc/a.log", "abc");
  WriteConfig({At("loc") + " = *"});
  // Four ways to end up without a scan: no switches, -remove alone, -scan turned off, and a -scan
  // that comes after an ordinary word and so is not read as a switch.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-remove"}, {"--scan=false", "-remove"}, {"word", "-scan"}}) {
    auto outcome = Run(arguments);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.standardOutput, kBanner + kHints);
    EXPECT_EQ(outcome.standardError, "");
  }
  // One check after the loop covers all four runs, two of which passed -remove.
  EXPECT_TRUE(fs::exists(data / "loc/a.log"));
}

// Run with administrator rights already (as Wine reports every process, and
// as root), -elev starts no copy: the run goes on in the same process.
TEST_F(TarnwickCli, ElevationSwitchWhenAlreadyElevatedGoesOnInTheSameProcess) {
  if (!platform::IsProcessElevated()) GTEST_SKIP() << "would ask for administrator rights";
  data.WriteFile("loc/a.log", "abc");
  WriteConfig({At("loc") + " = *"});
  // Without -scan the run must end with the hints as usual, which shows that -elev changes nothing
  // else.
  auto hints = Run({"-elev"});
  EXPECT_EQ(hints.exitStatus, 0);
  EXPECT_EQ(hints.standardOutput, kBanner + kHints);
  EXPECT_EQ(hints.standardError, "");
  auto scan = Run({"-elev", "-scan"});
  EXPECT_EQ(scan.exitStatus, 0);
  // Searches for one line only: finding the file in this process's own output shows that the scan
  // ran here and not in another copy.
  EXPECT_NE(scan.standardOutput.find("Found: " + At("loc/a.log") + " (3 B)\n"), std::string::npos)
      << scan.standardOutput;
  EXPECT_EQ(scan.standardError, "");
}

TEST_F(TarnwickCli, ConfigurationErrorEndsWithStatusOneEvenWithoutScan) {
  // A directory in place of the file makes reading fail. A missing file would not do, since the
  // built-in locations are then used.
  work.MakeDirectory("cleaner.ini");
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"-scan", "-remove"}}) {
    auto outcome = Run(arguments);
    EXPECT_EQ(outcome.exitStatus, 1);
    // The banner comes before the configuration is loaded, and the hints after it, so only the
    // banner is left.
    EXPECT_EQ(outcome.standardOutput, kBanner);
    EXPECT_EQ(outcome.standardError,
              "Error loading configuration: " + testsupport::CleanerIniIsADirectoryError() + "\n");
  }
}

// The expected transcripts keep one printed line per source line.
// clang-format off
TEST_F(TarnwickCli, ScanPrintsFindingsErrorsAndTotals) {
  // The sizes test the rounding: 1500 / 1024 is 1.46 KB, and the total of 1510 bytes is 1.47 KB,
  // worked out from the bytes and not from the rounded parts. The transcript puts B.log before
  // a.log because the names are in byte order, where capitals come first.
  data.WriteFile("loc/a.log", std::string(10, 'a'));
  data.WriteFile("loc/B.log", std::string(1500, 'b'));
  data.WriteFile("loc/skip.txt", "no");
  // Matches the pattern but lies one level down, so it would show up if the scan went into
  // subdirectories.
  data.WriteFile("loc/sub/deep.log", "never listed");
  data.WriteFile("file.log", "x");
  // One location for each outcome: a directory with matches, a missing path, and a file where a
  // directory is needed. The missing path gets only a line during the scan, while the file ends up
  // in the list of errors.
  WriteConfig({At("loc") + " = *.log", At("missing") + "=*", At("file.log") + "=*"});

  auto outcome = Run({"-scan"});
  // Errors in single locations do not change the exit status; the scan goes on and ends with 0.
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.standardOutput,
            kBanner +
                "Scanning: " + At("loc") + " (*.log)\n"
                "Found: " + At("loc/B.log") + " (1.46 KB)\n"
                "Found: " + At("loc/a.log") + " (10 B)\n"
                "Scanning: " + At("missing") + " (*)\n"
                "Path does not exist: " + At("missing") + "\n"
                "Scanning: " + At("file.log") + " (*)\n"
                "\n"
                "Scan complete: Found 2 files, total size: 1.47 KB\n"
                "\n=== Scan Results ===\n"
                "\nFiles found:\n"
                "1. " + At("loc/B.log") + " (1.46 KB)\n"
                "2. " + At("loc/a.log") + " (10 B)\n"
                "\nErrors during scan:\n"
                "  - Error scanning " + At("file.log") + ": open " + At("file.log") + ": " + testsupport::NotADirectoryText() + "\n"
                "\nTotal: 2 files, 1.47 KB\n"
                "\nUse -remove flag to delete these files\n");
  EXPECT_TRUE(fs::exists(data / "loc/a.log"));
}

// The headings for files and errors are left out when their lists are empty, but the hint about
// -remove is printed all the same.
TEST_F(TarnwickCli, ScanWithNothingFoundPrintsOnlyTheTotal) {
  data.WriteFile("loc/keep.txt", "x");
  WriteConfig({At("loc") + "=*.log"});
  auto outcome = Run({"-scan"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, kBanner +
                                        "Scanning: " + At("loc") + " (*.log)\n"
                                        "\nScan complete: Found 0 files, total size: 0 B\n"
                                        "\n=== Scan Results ===\n"
                                        "\nTotal: 0 files, 0 B\n"
                                        "\nUse -remove flag to delete these files\n");
}

// A name may hold a line feed or an escape byte (not on Windows): the
// listing shows them as \xNN, and the name prints no line of its own.
TEST_F(TarnwickCli, ControlBytesInNamesShowAsHexEscapes) {
  // A system that refuses such names makes the write throw, and the test is then skipped and not
  // failed.
  try {
    data.WriteFile("loc/e\x1b[2J.tmp", "1");
    // Printed raw, the part after the line feed would look like a second numbered entry in the
    // list of results.
    data.WriteFile("loc/x\n2. fake.tmp (1 B)", "22");
  } catch (const std::exception& error) {
    GTEST_SKIP() << "no such names here: " << error.what();
  }
  WriteConfig({At("loc") + "=*"});
  // The doubled backslash stands for the four printed characters \x1b, not for the escape byte
  // itself.
  const std::string escape = At("loc/e\\x1b[2J.tmp");
  const std::string lineFeed = At("loc/x\\x0a2. fake.tmp (1 B)");

  auto outcome = Run({"-scan", "-remove"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput,
            kBanner +
                "Scanning: " + At("loc") + " (*)\n"
                "Found: " + escape + " (1 B)\n"
                "Found: " + lineFeed + " (2 B)\n"
                "\nScan complete: Found 2 files, total size: 3 B\n"
                "\n=== Scan Results ===\n"
                "\nFiles found:\n"
                "1. " + escape + " (1 B)\n"
                "2. " + lineFeed + " (2 B)\n"
                "\nTotal: 2 files, 3 B\n"
                "\n=== Removing Files ===\n"
                "\nRemoving files...\n"
                "Removing: " + escape + "\n"
                "Removing: " + lineFeed + "\n"
                "\nRemoval complete: Removed 2 files, freed 3 B\n"
                "\nRemoved: 2 files\n"
                "Freed: 3 B\n");
  // The escaped form is for display only: removal must use the real bytes of the names, or these
  // files would still be here.
  EXPECT_TRUE(fs::is_empty(data / "loc"));
}

// The same directory twice lists each file once; a file that resists is
// reported and the others go.
TEST_F(TarnwickCli, ScanAndRemoveReportsWhatFailed) {
  data.WriteFile("loc/one.tmp", "1");
  data.WriteFile("loc/two.tmp", "22");
  testsupport::UnremovableFile stuck(data);
  // The second entry finds one.tmp again. Its "Scanning" line is printed but no second "Found"
  // line, so the total is three files and not four.
  WriteConfig({At("loc") + "=*.tmp", At("loc") + "=one*", stuck.directory() + "=" + stuck.name()});

  auto outcome = Run({"--scan", "-remove=true"});
  // A file that could not be removed is reported on standard output and leaves the exit status at
  // 0.
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardError, "");
  const std::string one = At("loc/one.tmp");
  const std::string two = At("loc/two.tmp");
  const std::string held = stuck.path();
  // Appears twice in the transcript: below the file's "Removing" line, and again in the closing
  // list of errors after "Failed to remove" and the path.
  const std::string failure = "remove " + held + ": " + stuck.reason();
  EXPECT_EQ(outcome.standardOutput,
            kBanner +
                "Scanning: " + At("loc") + " (*.tmp)\n"
                "Found: " + one + " (1 B)\n"
                "Found: " + two + " (2 B)\n"
                "Scanning: " + At("loc") + " (one*)\n"
                "Scanning: " + stuck.directory() + " (" + stuck.name() + ")\n"
                "Found: " + held + " (0 B)\n"
                "\nScan complete: Found 3 files, total size: 3 B\n"
                "\n=== Scan Results ===\n"
                "\nFiles found:\n"
                "1. " + one + " (1 B)\n"
                "2. " + two + " (2 B)\n"
                "3. " + held + " (0 B)\n"
                "\nTotal: 3 files, 3 B\n"
                "\n=== Removing Files ===\n"
                "\nRemoving files...\n"
                "Removing: " + one + "\n"
                "Removing: " + two + "\n"
                "Removing: " + held + "\n"
                "  ERROR: " + failure + "\n"
                "\nRemoval complete: Removed 2 files, freed 3 B\n"
                "Encountered 1 errors during removal\n"
                "\nErrors during removal:\n"
                "  - Failed to remove " + held + ": " + failure + "\n"
                "\nRemoved: 2 files\n"
                "Freed: 3 B\n");
  EXPECT_TRUE(fs::is_empty(data / "loc"));
}

// Read-only files go too: the remover clears the attribute (Windows) and
// tries once more.
TEST_F(TarnwickCli, ScanAndRemoveTakesReadOnlyFiles) {
  data.WriteFile("loc/locked.tmp", "12345");
  data.WriteFile("loc/open.tmp", "1");
  // Matters on Windows, where a read-only file resists removal. On POSIX systems the rights of the
  // directory decide, so the first attempt succeeds there.
  fs::permissions(data / "loc/locked.tmp", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  WriteConfig({At("loc") + "=*.tmp"});

  auto outcome = Run({"-scan", "-remove"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardError, "");
  const std::string locked = At("loc/locked.tmp");
  const std::string open = At("loc/open.tmp");
  EXPECT_EQ(outcome.standardOutput,
            kBanner +
                "Scanning: " + At("loc") + " (*.tmp)\n"
                "Found: " + locked + " (5 B)\n"
                "Found: " + open + " (1 B)\n"
                "\nScan complete: Found 2 files, total size: 6 B\n"
                "\n=== Scan Results ===\n"
                "\nFiles found:\n"
                "1. " + locked + " (5 B)\n"
                "2. " + open + " (1 B)\n"
                "\nTotal: 2 files, 6 B\n"
                "\n=== Removing Files ===\n"
                "\nRemoving files...\n"
                "Removing: " + locked + "\n"
                "Removing: " + open + "\n"
                "\nRemoval complete: Removed 2 files, freed 6 B\n"
                "\nRemoved: 2 files\n"
                "Freed: 6 B\n");
  // The printed totals alone could be wrong; the empty directory shows that the read-only file has
  // really gone.
  EXPECT_TRUE(fs::is_empty(data / "loc"));
}

// No cleaner.ini: the six defaults; unset variables leave names relative to
// the working directory.
TEST_F(TarnwickCli, DefaultLocationsWithoutCleanerIni) {
  data.WriteFile("tmp/x.tmp", "abc");
  // A name without a dot must still be found by the default pattern *.*, which a literal reading
  // of the pattern would miss.
  data.WriteFile("local/Temp/noext", "four");
  work.WriteFile("Temp/z.tmp", "z");
  work.WriteFile("Acronis/backup.log", "12345");
  // Lies beside the log to show that the Acronis location takes *.log only.
  work.WriteFile("Acronis/backup.txt", "skip");
  const std::string temp = At("tmp");
  // Started directly because Run would add a TMPDIR of its own. All three variables for the
  // temporary directory get the same value, so the result does not depend on which of them a
  // platform reads.
  auto outcome = testsupport::RunProgram(
      kProgram, {"-scan"}, work.path(),
      {"TMPDIR=" + temp, "TMP=" + temp, "TEMP=" + temp, "LOCALAPPDATA=" + At("local")});

  // Relative locations are printed as they are, without the working directory in front.
  const std::string relativeTemp = Native("Temp/z.tmp");
  const std::string relativeLog = Native("Acronis/backup.log");
  EXPECT_EQ(outcome.exitStatus, 0);
  // All six locations appear in a fixed order, including the two that do not exist. The total is 3
  // + 4 + 1 + 5 = 13 bytes.
  EXPECT_EQ(outcome.standardOutput,
            kBanner +
                "Scanning: " + temp + " (*.*)\n"
                "Found: " + At("tmp/x.tmp") + " (3 B)\n"
                "Scanning: " + At("tmp/Temp") + " (*.*)\n"
                "Path does not exist: " + At("tmp/Temp") + "\n"
                "Scanning: " + At("local/Temp") + " (*.*)\n"
                "Found: " + At("local/Temp/noext") + " (4 B)\n"
                "Scanning: Temp (*.*)\n"
                "Found: " + relativeTemp + " (1 B)\n"
                "Scanning: Prefetch (*.*)\n"
                "Path does not exist: Prefetch\n"
                "Scanning: Acronis (*.log)\n"
                "Found: " + relativeLog + " (5 B)\n"
                "\nScan complete: Found 4 files, total size: 13 B\n"
                "\n=== Scan Results ===\n"
                "\nFiles found:\n"
                "1. " + At("tmp/x.tmp") + " (3 B)\n"
                "2. " + At("local/Temp/noext") + " (4 B)\n"
                "3. " + relativeTemp + " (1 B)\n"
                "4. " + relativeLog + " (5 B)\n"
                "\nTotal: 4 files, 13 B\n"
                "\nUse -remove flag to delete these files\n");
}

// Output that is no console gets the UTF-8 bytes as they are, whatever the
// console's code page: accents, CJK and a character beyond the BMP (a
// surrogate pair in the program's UTF-16 names).
TEST_F(TarnwickCli, NamesBeyondAsciiReachAPipeAsExactUtf8) {
  // Characters of two, three and four UTF-8 bytes, so each length above ASCII is covered.
  const std::string name = "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.tmp";
  data.WriteFile("loc/" + name, "ab");
  WriteConfig({At("loc") + "=*.tmp"});
  // Wine passes the host's character set for file names to a program it
  // starts in this variable, which the minimal environment would lack.
  auto outcome = Run({"-scan"}, {"WINEUNIXCP=65001"});
  EXPECT_EQ(outcome.exitStatus, 0);
  // On Windows a path made from a narrow string goes through the system's code page and could
  // change these bytes, so only the separator passes through Native and the name is appended
  // untouched.
  const std::string file = At("loc") + Native("/") + name;  // Native() takes ASCII only
  EXPECT_EQ(outcome.standardOutput, kBanner +
                                        "Scanning: " + At("loc") + " (*.tmp)\n"
                                        "Found: " + file + " (2 B)\n"
                                        "\nScan complete: Found 1 files, total size: 2 B\n"
                                        "\n=== Scan Results ===\n"
                                        "\nFiles found:\n"
                                        "1. " + file + " (2 B)\n"
                                        "\nTotal: 1 files, 2 B\n"
                                        "\nUse -remove flag to delete these files\n");
}

// With TMP and TEMP unset Windows falls back to the profile: its files are
// the user's, never junk.
TEST_F(TarnwickCli, TemporaryDirectoryAtTheProfileIsSkippedUnlisted) {
  // Both files would match *.* if their directories were listed, so they would be lost in this run
  // with -remove.
  data.WriteFile("home/x.tmp", "abc");
  data.WriteFile("home/Temp/y.tmp", "abc");
  const std::string home = At("home");
  // The temporary directory and the profile are the same path under every variable name used here,
  // so the case arises on Windows and elsewhere alike.
  auto outcome = testsupport::RunProgram(kProgram, {"-scan", "-remove"}, work.path(),
                                         {"TMPDIR=" + home, "TMP=" + home, "TEMP=" + home, "USERPROFILE=" + home,
                                          "HOME=" + home, "LOCALAPPDATA=" + At("local")});
  EXPECT_EQ(outcome.exitStatus, 0);
  // A refused directory gets a "Skipped" line in place of "Scanning" and does not count as an
  // error. Removal still runs with nothing to do and reports zeros.
  EXPECT_EQ(outcome.standardOutput,
            kBanner +
                "Skipped: " + home + " is not a temporary directory\n"
                "Skipped: " + At("home/Temp") + " is not a temporary directory\n"
                "Scanning: " + At("local/Temp") + " (*.*)\n"
                "Path does not exist: " + At("local/Temp") + "\n"
                "Scanning: Temp (*.*)\n"
                "Path does not exist: Temp\n"
                "Scanning: Prefetch (*.*)\n"
                "Path does not exist: Prefetch\n"
                "Scanning: Acronis (*.log)\n"
                "Path does not exist: Acronis\n"
                "\nScan complete: Found 0 files, total size: 0 B\n"
                "\n=== Scan Results ===\n"
                "\nTotal: 0 files, 0 B\n"
                "\n=== Removing Files ===\n"
                "\nRemoving files...\n"
                "\nRemoval complete: Removed 0 files, freed 0 B\n"
                "\nRemoved: 0 files\n"
                "Freed: 0 B\n");
  EXPECT_TRUE(fs::exists(At("home/x.tmp")));
  EXPECT_TRUE(fs::exists(At("home/Temp/y.tmp")));
}

TEST_F(TarnwickCli, SwitchProblemsPrintUsageOnlyOnStandardError) {
  // The switches are listed by name, and the first line shows the program as it was started.
  const std::string usage = "Usage of " + kProgram + ":\n"
                            "  -elev\n    \tElevate privileges (Windows only)\n"
                            "  -remove\n    \tRemove files after scanning (requires -scan)\n"
                            "  -scan\n    \tScan for files to clean (CLI mode)\n"
                            "  -simul\n    \tUse simulated path " + std::string(platform::kSimulationDirectory) +
                            " for scanning\n"
                            "  -testcreate\n    \tCreate 100 dummy files in the scan path before scanning\n";
  // The message is what comes before the usage; it stays empty for help, where the usage is the
  // whole output.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
    int status;
  };
  // Help prints to standard error just as the errors do, but with status 0. In "-h -scan" it ends
  // the run before any scan.
  for (const auto& c : {Case{{"-scan=yes"}, "invalid boolean value \"yes\" for -scan: parse error\n", 2},
                        Case{{"-scan", "-x"}, "flag provided but not defined: -x\n", 2},
                        Case{{"--=x"}, "bad flag syntax: --=x\n", 2}, Case{{"-h", "-scan"}, "", 0},
                        Case{{"-help"}, "", 0}}) {
    auto outcome = Run(c.arguments);
    EXPECT_EQ(outcome.exitStatus, c.status) << c.arguments[0];
    // Not even the banner appears, so the switches must be read before anything is printed.
    EXPECT_EQ(outcome.standardOutput, "") << c.arguments[0];
    EXPECT_EQ(outcome.standardError, c.message + usage) << c.arguments[0];
  }
}

// The simulated directory is fixed, so this one test owns it from start to end.
TEST_F(TarnwickCli, SimulationCreatesScansAndRemovesDummyFiles) {
  const std::string simulated(platform::kSimulationDirectory);
  // Files left by an earlier run would upset the exact counts below.
  fs::remove_all(simulated);
  data.WriteFile("loc/real.tmp", "real");
  WriteConfig({At("loc") + "=*"});

  auto outcome = Run({"-testcreate"});
  EXPECT_EQ(outcome.standardOutput, kBanner + kHints);
  EXPECT_FALSE(fs::exists(simulated)) << "-testcreate without -simul created files";

  // Creating the files does not depend on -scan: the run makes them and then still ends with the
  // hints.
  outcome = Run({"-simul", "-testcreate"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, kBanner + kHints);
  for (int i = 0; i < 100; ++i) {
    char name[16];
    // Gives dummy_000.tmp to dummy_099.tmp. Each name has 13 characters and a closing zero, which
    // fits into the 16 bytes.
    std::snprintf(name, sizeof name, "dummy_%03d.tmp", i);
    EXPECT_EQ(ReadFile(simulated + "/" + name), "test") << name;
  }
  // Together with the loop above this shows that the directory holds those hundred files and
  // nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(simulated), fs::directory_iterator()), 100);

  // Anything else in the directory is found too; the variable works without the switch.
  std::ofstream(simulated + "/zz-other.dat") << "0123456789";
  outcome = Run({"-scan"}, {"TARNWICK_SIMULATE=1"});
  std::string found;
  std::string listed;
  // Builds both lists in one pass, in the order of the names. The list of results counts from 1,
  // so dummy_000.tmp is number 1 and the extra file, which sorts last, is number 101.
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "dummy_%03d.tmp", i);
    std::string path = Native(simulated + "/" + name);
    found += "Found: " + path + " (4 B)\n";
    listed += std::to_string(i + 1) + ". " + path + " (4 B)\n";
  }
  const std::string other = Native(simulated + "/zz-other.dat");
  // The total is 100 files of 4 bytes plus one of 10, which makes 410 bytes.
  EXPECT_EQ(outcome.standardOutput,
            kBanner + "Scanning: " + simulated + " (*)\n" + found + "Found: " + other + " (10 B)\n" +
                "\nScan complete: Found 101 files, total size: 410 B\n"
                "\n=== Scan Results ===\n"
                "\nFiles found:\n" + listed + "101. " + other + " (10 B)\n"
                "\nTotal: 101 files, 410 B\n"
                "\nUse -remove flag to delete these files\n");

  // Only the exact value 1 turns the simulation on. With each of these values the scan must go to
  // the configured location.
  for (const char* notOne : {"true", "yes", "01", ""}) {
    outcome = Run({"-scan"}, {std::string("TARNWICK_SIMULATE=") + notOne});
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output after the banner begins with that line.
    EXPECT_EQ(outcome.standardOutput.substr(kBanner.size()).rfind("Scanning: " + At("loc") + " (*)\n", 0), 0u)
        << "TARNWICK_SIMULATE=" << notOne;
  }

  outcome = Run({"-simul", "-scan", "-remove"});
  const std::string tail = "\nRemoved: 101 files\nFreed: 410 B\n";
  // Must stop the test when the output is too short, because the subtraction in the next line
  // would wrap around and substr would throw.
  ASSERT_GE(outcome.standardOutput.size(), tail.size());
  EXPECT_EQ(outcome.standardOutput.substr(outcome.standardOutput.size() - tail.size()), tail);
  EXPECT_TRUE(fs::is_empty(simulated));
  // The configuration names this location throughout, so its file is still here only because the
  // simulation replaces the configured locations.
  EXPECT_TRUE(fs::exists(data / "loc/real.tmp"));

  // Others may plant links in the directory: the dummy files never go
  // through one. (Under Wine a link could only be removed through its target.)
  data.WriteFile("precious", "precious");
  // Starts as an error so that the block below is skipped under Wine, where no link is tried.
  // Elsewhere create_symlink clears it on success or puts its own error in.
  std::error_code noLink = std::make_error_code(std::errc::not_supported);
  if (!testsupport::RunningUnderWine()) fs::create_symlink(data / "precious", simulated + "/dummy_007.tmp", noLink);
  if (!noLink) {
    outcome = Run({"-simul", "-testcreate"});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(ReadFile(data / "precious"), "precious");
    EXPECT_TRUE(fs::is_symlink(simulated + "/dummy_007.tmp"));
    // The refused name does not stop the others: the file after it in the sequence is still
    // written.
    EXPECT_EQ(ReadFile(simulated + "/dummy_008.tmp"), "test");
  }
  // Removes the planted link itself and not the file it leads to, and frees the name for the
  // directory link made next.
  fs::remove_all(simulated);

  // The directory itself a link, even one's own: nothing is written, listed
  // or removed where it leads, and the scan says why.
  data.WriteFile("aimed/keep.tmp", "kept");
  testsupport::DirectoryLink link(simulated, data / "aimed");
  // A link that cannot be made fails the test here, since the checks below would mean nothing
  // without it.
  ASSERT_EQ(link.failure(), "");
  // Uses all the switches at once, so that creating, listing and removing each meet the link in a
  // single run.
  outcome = Run({"-simul", "-testcreate", "-scan", "-remove"});
  EXPECT_EQ(outcome.exitStatus, 0);
  // The line breaks at both ends make the search match one whole line in the list of errors.
  const std::string refused =
      "\n  - Error scanning " + simulated + ": open " + simulated + ": a link, not followed here\n";
  EXPECT_NE(outcome.standardOutput.find(refused), std::string::npos) << outcome.standardOutput;
  // A count of 1 rules out both mistakes: dummy files written through the link would raise it, and
  // a removal through the link would bring it to 0.
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "aimed"), fs::directory_iterator()), 1);
  EXPECT_EQ(ReadFile(data / "aimed/keep.tmp"), "kept");
}

// clang-format on

}  // namespace
