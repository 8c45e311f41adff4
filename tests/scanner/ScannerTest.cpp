/*
 * Checks what Scanner::Scan lists, totals and reports for a set of locations. Most tests build a
 * temporary tree and use ScanLocations, which scans once and hands back the result with the
 * messages in order; the whole message list is compared, so an extra or misplaced line fails as
 * well. The last test keeps the recorder instead, because it also removes what it scanned.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DirectoryLink.h"
#include "ScanRecorder.h"
#include "TempDir.h"
#include "scanner/Scanner.h"

namespace fs = std::filesystem;
using config::ScanPath;
using testsupport::Messages;

namespace {

using testsupport::ScanComplete;
using testsupport::ScanLocations;

TEST(Scan, ListsMatchingFilesOfOneLevelInByteOrder) {
  testsupport::TempDir dir;
  dir.WriteFile("b.log", "abc");
  dir.WriteFile("C.log", "x");  // capitals first; Windows names ignore case, so no "B.log"
  dir.WriteFile(".hidden.log", "hi");
  dir.WriteFile("a.txt", "12345");
  dir.WriteFile("sub/inner.log", "inner");
  dir.MakeDirectory("folder.log");

  // Three of the six entries qualify: a.txt misses the pattern, inner.log lies one level down, and
  // folder.log matches by name but is a directory. Byte order puts '.' (0x2E) before 'C' (0x43)
  // before 'b' (0x62).
  auto run = ScanLocations({{dir.path(), "*.log"}});
  EXPECT_EQ(run.messages,
            (Messages{"Scanning: " + dir.path() + " (*.log)", "Found: " + (dir / ".hidden.log") + " (2 B)",
                      "Found: " + (dir / "C.log") + " (1 B)", "Found: " + (dir / "b.log") + " (3 B)",
                      ScanComplete(3, "6 B")}));
  EXPECT_EQ(
      testsupport::Shown(run.result.Files),
      (std::vector<testsupport::ShownFile>{
          {dir / ".hidden.log", 2, 0, ".hidden.log"}, {dir / "C.log", 1, 0, "C.log"}, {dir / "b.log", 3, 0, "b.log"}}));
  // The location index 0 of the files above refers to this list.
  ASSERT_EQ(run.result.Locations.size(), 1u);
  EXPECT_EQ(run.result.Locations[0].Path, dir.path());
  EXPECT_EQ(run.result.TotalSize, 6);
  EXPECT_EQ(run.result.TotalCount, 3);
  EXPECT_TRUE(run.result.Errors.empty());
}

TEST(Scan, ALocationThatIsNoTemporaryDirectoryIsSkippedUnlisted) {
  testsupport::TempDir dir;
  dir.WriteFile("home/a.tmp", "abc");
  dir.WriteFile("temp/b.tmp", "x");
  // The flag set on the first location makes the scan pass over it: it gets a "Skipped" line in
  // place of "Scanning", and a.tmp is not found.
  auto run = ScanLocations({{dir / "home", "*.*", true}, {dir / "temp", "*.*"}});
  EXPECT_EQ(run.messages, (Messages{"Skipped: " + (dir / "home") + " is not a temporary directory",
                                    "Scanning: " + (dir / "temp") + " (*.*)",
                                    "Found: " + (dir / "temp/b.tmp") + " (1 B)", ScanComplete(1, "1 B")}));
  // The skipped location takes no place here, so the second configured one comes first.
  ASSERT_EQ(run.result.Locations.size(), 1u);
  EXPECT_EQ(run.result.Locations[0].Path, dir / "temp");
}

TEST(Scan, LinksAreMatchedByNameWithTheirOwnSizeAndNeverEntered) {
  testsupport::TempDir dir;
  dir.WriteFile("target/inside.tmp", "0123456789");
  dir.MakeDirectory("location");
  std::error_code error;
  fs::create_directory_symlink(dir / "target", dir / "location/dirlink.tmp", error);
  if (!error) fs::create_symlink(dir / "target/inside.tmp", dir / "location/filelink.tmp", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

  auto run = ScanLocations({{dir / "location", "*.tmp"}});
  // A link's own size is the length of the target path it stores, not the size of what it points
  // to, which for inside.tmp would be 10.
  auto linkSize = [&](const std::string& name) {
    return static_cast<std::int64_t>(fs::read_symlink(dir / ("location/" + name)).string().size());
  };
  EXPECT_EQ(testsupport::Shown(run.result.Files),
            (std::vector<testsupport::ShownFile>{
                {dir / "location/dirlink.tmp", linkSize("dirlink.tmp"), 0, "dirlink.tmp"},
                {dir / "location/filelink.tmp", linkSize("filelink.tmp"), 0, "filelink.tmp"}}));
  EXPECT_TRUE(run.result.Errors.empty());
}

TEST(Scan, ProblemLocationsAreReportedAndTheScanGoesOn) {
  testsupport::TempDir dir;
  dir.WriteFile("plain-file", "x");
  dir.WriteFile("good/kept.log", "1234");
  const std::string missing = dir / "missing";
  const std::string file = dir / "plain-file";

  // In order: a missing path, an empty path, a file instead of a directory, a malformed pattern,
  // an empty pattern, and one good location that must still be scanned.
  auto run = ScanLocations(
      {{missing, "*"}, {"", "*"}, {file, "*"}, {dir / "good", "["}, {dir / "good", ""}, {dir / "good", "*.*"}});
  // A missing or empty path gets its own message, while both unusable patterns leave only their
  // scanning line. The plain file adds no message either; its failure appears in Errors alone.
  EXPECT_EQ(run.messages,
            (Messages{"Scanning: " + missing + " (*)", "Path does not exist: " + missing, "Scanning:  (*)",
                      "Path does not exist: ", "Scanning: " + file + " (*)", "Scanning: " + (dir / "good") + " ([)",
                      "Scanning: " + (dir / "good") + " ()", "Scanning: " + (dir / "good") + " (*.*)",
                      "Found: " + (dir / "good/kept.log") + " (4 B)", ScanComplete(1, "4 B")}));
  ASSERT_EQ(run.result.Errors.size(), 1u);
  // Searching from position 0 only tests for a prefix; the rest of the text is the system's own
  // and differs between platforms.
  EXPECT_EQ(run.result.Errors[0].rfind("Error scanning " + file + ": ", 0), 0u) << run.result.Errors[0];
}

TEST(Scan, EmptyConfigurationOnlyCompletes) {
  auto run = ScanLocations({});
  EXPECT_EQ(run.messages, Messages{ScanComplete(0, "0 B")});
  EXPECT_EQ(run.result.TotalCount, 0);
}

// However many locations name a directory, and however they spell it, each
// file there is listed, counted and removed once; every location still gets
// its scanning line. Files of another directory are no duplicates, even
// under the same names.
TEST(Scan, EachFileIsListedOnceWhateverNamesItsDirectory) {
  struct Case {
    const char* name;
    // Paths such as "loc/./" or "twin/../loc" must reach the scanner as written, since their
    // spelling is what the case is about.
    std::string second;  // relative to the temporary directory, joined without cleaning
    bool sameDirectory;
  };
  for (const Case& c : {Case{"same path", "loc", true}, Case{"another spelling", "loc/./", true},
                        Case{"through a parent", "twin/../loc", true}, Case{"through a link", "link", true},
                        Case{"another directory", "twin", false}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    dir.WriteFile("loc/a.tmp", std::string(1536, 'x'));
    dir.WriteFile("loc/b.log", "b");
    dir.WriteFile("twin/a.tmp", std::string(1536, 'x'));
    testsupport::DirectoryLink link(dir / "link", dir / "loc");
    ASSERT_EQ(link.failure(), "");
    const std::string first = dir / "loc";
    const std::string second = dir.path() + "/" + c.second;

    // The patterns overlap on a.tmp, which both would list if the two locations were treated as
    // separate directories.
    testsupport::ScanRecorder recorder({{first, "*"}, {second, "*.tmp"}});
    auto scanned = recorder.scanner.Scan();
    // A file found twice keeps the path of the location that came first, so the second spelling
    // appears only in its scanning line.
    Messages expected{"Scanning: " + first + " (*)", "Found: " + (dir / "loc/a.tmp") + " (1.50 KB)",
                      "Found: " + (dir / "loc/b.log") + " (1 B)", "Scanning: " + second + " (*.tmp)"};
    if (c.sameDirectory) {
      // The total is 1536 + 1 = 1537 bytes, which is 1.50 KB; counting a.tmp twice would give 3.00
      // KB.
      expected.push_back(ScanComplete(2, "1.50 KB"));
    } else {
      expected.push_back("Found: " + (dir / "twin/a.tmp") + " (1.50 KB)");
      // The file in "twin" is a separate one despite its equal name and size: 1536 + 1 + 1536 =
      // 3073 bytes, shown as 3.00 KB.
      expected.push_back(ScanComplete(3, "3.00 KB"));
    }
    EXPECT_EQ(recorder.messages, expected);
    EXPECT_EQ(scanned.TotalCount, c.sameDirectory ? 2 : 3);
    EXPECT_EQ(scanned.TotalSize, c.sameDirectory ? 1537 : 3073);

    auto removed = recorder.scanner.RemoveFiles(scanned);
    // A file listed twice would fail its second removal as not found, so equal counts and an empty
    // error list confirm the scan's result.
    EXPECT_EQ(removed.RemovedCount, scanned.TotalCount);
    EXPECT_EQ(removed.FreedSize, scanned.TotalSize);
    EXPECT_TRUE(removed.Errors.empty()) << removed.Errors[0];
    EXPECT_TRUE(fs::is_empty(dir / "loc"));
  }
}

}  // namespace
