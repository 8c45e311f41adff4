#include <gtest/gtest.h>

#include <filesystem>

#include "ScanRecorder.h"
#include "SystemText.h"
#include "TempDir.h"
#include "scanner/Scanner.h"

namespace fs = std::filesystem;
using testsupport::Messages;
using testsupport::ScanRecorder;

namespace {

std::string NotFound(const std::string& path) { return "remove " + path + ": " + testsupport::NoSuchFileText(); }

std::string Complete(int count, const char* size) {
  return "\nRemoval complete: Removed " + std::to_string(count) + " files, freed " + size;
}

TEST(RemoveFiles, EmptyResultOnlyReportsStartAndEnd) {
  ScanRecorder recorder({});
  auto removed = recorder.scanner.RemoveFiles(scanner::ScanResult{});
  EXPECT_EQ(recorder.messages, (Messages{"\nRemoving files...", Complete(0, "0 B")}));
  EXPECT_EQ(removed.RemovedCount, 0);
  EXPECT_EQ(removed.FreedSize, 0);
  EXPECT_TRUE(removed.Errors.empty());
}

TEST(RemoveFiles, RemovesReadOnlyFilesAndLinksButNotLinkTargets) {
  testsupport::TempDir dir;
  dir.WriteFile("location/readonly.tmp", "12345");
  fs::permissions(dir / "location/readonly.tmp", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  dir.WriteFile("target/keep.txt", "keep");
  std::error_code error;
  fs::create_directory_symlink(dir / "target", dir / "location/dirlink.tmp", error);
  if (!error) fs::create_symlink(dir / "target/keep.txt", dir / "location/filelink.tmp", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

  ScanRecorder recorder({{dir / "location", "*.tmp"}});
  auto scanned = recorder.scanner.Scan();
  ASSERT_EQ(scanned.TotalCount, 3);
  auto removed = recorder.scanner.RemoveFiles(scanned);

  EXPECT_EQ(removed.RemovedCount, 3);
  EXPECT_EQ(removed.FreedSize, scanned.TotalSize);
  EXPECT_TRUE(removed.Errors.empty());
  EXPECT_TRUE(fs::is_empty(dir / "location"));
  EXPECT_TRUE(fs::exists(dir / "target/keep.txt"));
}

// Ten files, three gone before the removal and one grown since the scan.
TEST(RemoveFiles, FailuresAreListedAndLeftOutOfTheCounts) {
  testsupport::TempDir dir;
  scanner::ScanResult scanned;
  for (int i = 0; i < 10; ++i) {
    std::string name = "f" + std::to_string(i) + ".tmp";
    if (i % 3 != 1) dir.WriteFile(name, "x");  // f1, f4 and f7 never exist
    scanned.Files.push_back({dir / name, 100});
  }
  dir.WriteFile("f0.tmp", std::string(5000, 'x'));

  ScanRecorder recorder({});
  auto removed = recorder.scanner.RemoveFiles(scanned);

  EXPECT_EQ(removed.RemovedCount, 7);
  EXPECT_EQ(removed.FreedSize, 700);
  EXPECT_EQ(removed.Errors, (std::vector<std::string>{"Failed to remove " + (dir / "f1.tmp") + ": " + NotFound(dir / "f1.tmp"),
                                                      "Failed to remove " + (dir / "f4.tmp") + ": " + NotFound(dir / "f4.tmp"),
                                                      "Failed to remove " + (dir / "f7.tmp") + ": " + NotFound(dir / "f7.tmp")}));
  Messages expected{"\nRemoving files..."};
  for (int i = 0; i < 10; ++i) {
    expected.push_back("Removing: " + scanned.Files[i].Path);
    if (i % 3 == 1) expected.push_back("  ERROR: " + NotFound(scanned.Files[i].Path));
  }
  expected.push_back(Complete(7, "700 B"));
  expected.push_back("Encountered 3 errors during removal");
  EXPECT_EQ(recorder.messages, expected);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(RemoveFiles, SameLocationTwiceRemovesOnceAndThenMissesTheFile) {
  testsupport::TempDir dir;
  dir.WriteFile("a.tmp", "abc");
  ScanRecorder recorder({{dir.path(), "*.*"}, {dir.path(), "*.tmp"}});
  auto removed = recorder.scanner.RemoveFiles(recorder.scanner.Scan());
  EXPECT_EQ(removed.RemovedCount, 1);
  EXPECT_EQ(removed.FreedSize, 3);
  EXPECT_EQ(removed.Errors, std::vector<std::string>{"Failed to remove " + (dir / "a.tmp") + ": " + NotFound(dir / "a.tmp")});
}

// The second try after making the entry writable fails too: the report is
// the first failure, and nothing is lost.
TEST(RemoveFiles, EntryThatResistsReportsTheFirstFailure) {
  testsupport::TempDir dir;
  dir.WriteFile("full/inside.txt", "stay");
  scanner::ScanResult scanned;
  scanned.Files.push_back({dir / "full", 1});

  ScanRecorder recorder({});
  auto removed = recorder.scanner.RemoveFiles(scanned);
  ASSERT_EQ(removed.Errors.size(), 1u);
  EXPECT_EQ(removed.Errors[0], "Failed to remove " + (dir / "full") + ": remove " + (dir / "full") + ": " + testsupport::DirectoryNotEmptyText());
  EXPECT_EQ(removed.RemovedCount, 0);
  EXPECT_TRUE(fs::exists(dir / "full/inside.txt"));
}

}  // namespace
