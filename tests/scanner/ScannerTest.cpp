#include <gtest/gtest.h>

#include <filesystem>

#include "ScanRecorder.h"
#include "TempDir.h"
#include "scanner/Scanner.h"

namespace fs = std::filesystem;
using config::ScanPath;
using testsupport::Messages;

namespace {

using testsupport::Complete;
using testsupport::ScanLocations;

TEST(Scan, ListsMatchingFilesOfOneLevelInByteOrder) {
  testsupport::TempDir dir;
  dir.WriteFile("b.log", "abc");
  dir.WriteFile("C.log", "x");  // capitals first; Windows names ignore case, so no "B.log"
  dir.WriteFile(".hidden.log", "hi");
  dir.WriteFile("a.txt", "12345");
  dir.WriteFile("sub/inner.log", "inner");
  dir.MakeDirectory("folder.log");

  auto run = ScanLocations({{dir.path(), "*.log"}});
  EXPECT_EQ(run.messages, (Messages{"Scanning: " + dir.path() + " (*.log)", "Found: " + (dir / ".hidden.log") + " (2 B)",
                                    "Found: " + (dir / "C.log") + " (1 B)", "Found: " + (dir / "b.log") + " (3 B)",
                                    Complete(3, "6 B")}));
  EXPECT_EQ(run.result.Files, (std::vector<scanner::FileInfo>{
                                  {dir / ".hidden.log", 2}, {dir / "C.log", 1}, {dir / "b.log", 3}}));
  EXPECT_EQ(run.result.TotalSize, 6);
  EXPECT_EQ(run.result.TotalCount, 3);
  EXPECT_TRUE(run.result.Errors.empty());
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
  auto linkSize = [&](const std::string& name) {
    return static_cast<std::int64_t>(fs::read_symlink(dir / ("location/" + name)).string().size());
  };
  EXPECT_EQ(run.result.Files, (std::vector<scanner::FileInfo>{{dir / "location/dirlink.tmp", linkSize("dirlink.tmp")},
                                                              {dir / "location/filelink.tmp", linkSize("filelink.tmp")}}));
  EXPECT_TRUE(run.result.Errors.empty());
}

TEST(Scan, ProblemLocationsAreReportedAndTheScanGoesOn) {
  testsupport::TempDir dir;
  dir.WriteFile("plain-file", "x");
  dir.WriteFile("good/kept.log", "1234");
  const std::string missing = dir / "missing";
  const std::string file = dir / "plain-file";

  auto run = ScanLocations({{missing, "*"}, {"", "*"}, {file, "*"}, {dir / "good", "["}, {dir / "good", ""},
                            {dir / "good", "*.*"}});
  EXPECT_EQ(run.messages,
            (Messages{"Scanning: " + missing + " (*)", "Path does not exist: " + missing, "Scanning:  (*)",
                      "Path does not exist: ", "Scanning: " + file + " (*)", "Scanning: " + (dir / "good") + " ([)",
                      "Scanning: " + (dir / "good") + " ()", "Scanning: " + (dir / "good") + " (*.*)",
                      "Found: " + (dir / "good/kept.log") + " (4 B)", Complete(1, "4 B")}));
  ASSERT_EQ(run.result.Errors.size(), 1u);
  EXPECT_EQ(run.result.Errors[0].rfind("Error scanning " + file + ": ", 0), 0u)
      << run.result.Errors[0];
}

TEST(Scan, EmptyConfigurationOnlyCompletes) {
  auto run = ScanLocations({});
  EXPECT_EQ(run.messages, Messages{Complete(0, "0 B")});
  EXPECT_EQ(run.result.TotalCount, 0);
}

TEST(Scan, SameLocationTwiceCountsItsFilesTwice) {
  testsupport::TempDir dir;
  dir.WriteFile("a.tmp", std::string(1536, 'x'));
  auto run = ScanLocations({{dir.path(), "*.*"}, {dir.path(), "*"}});
  EXPECT_EQ(run.result.Files,
            (std::vector<scanner::FileInfo>{{dir / "a.tmp", 1536}, {dir / "a.tmp", 1536}}));
  EXPECT_EQ(run.result.TotalSize, 3072);
  EXPECT_EQ(run.result.TotalCount, 2);
  EXPECT_EQ(run.messages.back(), Complete(2, "3.00 KB"));
}

}  // namespace
