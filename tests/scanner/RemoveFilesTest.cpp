#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "DirectoryLink.h"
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

// A stop request asked for after the first removal leaves every later file,
// and the scan ends at the location after the one it asked at.
TEST(RemoveFiles, StopRequestEndsTheWorkBeforeTheNextFile) {
  testsupport::TempDir dir;
  for (const char* name : {"a.tmp", "b.tmp", "c.tmp"}) dir.WriteFile(std::string("first/") + name, "12");
  dir.WriteFile("second/d.tmp", "1");
  ScanRecorder recorder({{dir / "first", "*.tmp"}, {dir / "second", "*.tmp"}});
  int asked = 0;
  recorder.scanner.SetStopCheck([&asked] { return ++asked > 1; });
  auto scanned = recorder.scanner.Scan();
  EXPECT_TRUE(scanned.Stopped);
  ASSERT_EQ(scanned.TotalCount, 3);
  EXPECT_EQ(recorder.messages.back(), "\nScan stopped: Found 3 files, total size: 6 B");

  recorder.messages.clear();
  asked = 0;
  auto removed = recorder.scanner.RemoveFiles(scanned);
  EXPECT_TRUE(removed.Stopped);
  EXPECT_EQ(removed.RemovedCount, 1);
  EXPECT_EQ(removed.FreedSize, 2);
  EXPECT_EQ(recorder.messages, (Messages{"\nRemoving files...", "Removing: " + scanned.Files[0].Path,
                                         "\nRemoval stopped: Removed 1 files, freed 2 B"}));
  EXPECT_FALSE(fs::exists(scanned.Files[0].Path));
  EXPECT_TRUE(fs::exists(scanned.Files[1].Path));
  EXPECT_TRUE(fs::exists(scanned.Files[2].Path));
}

// "f0.tmp" to "f9.tmp".
std::string FileName(int digit) {
  std::string name = "f0.tmp";
  name[1] = static_cast<char>('0' + digit);
  return name;
}

// Ten files, three gone before the removal and one grown since the scan.
TEST(RemoveFiles, FailuresAreListedAndLeftOutOfTheCounts) {
  testsupport::TempDir dir;
  for (int i = 0; i < 10; ++i) dir.WriteFile(FileName(i), std::string(100, 'x'));
  ScanRecorder recorder({{dir.path(), "*.tmp"}});
  auto scanned = recorder.scanner.Scan();
  ASSERT_EQ(scanned.TotalCount, 10);
  for (int i : {1, 4, 7}) fs::remove(dir / FileName(i));
  dir.WriteFile("f0.tmp", std::string(5000, 'x'));

  recorder.messages.clear();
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

// A file replaced by a directory with contents since the scan: the
// directory and what it holds stay.
TEST(RemoveFiles, FileReplacedByAFullDirectoryStays) {
  testsupport::TempDir dir;
  dir.WriteFile("loc/full.tmp", "x");
  ScanRecorder recorder({{dir / "loc", "*"}});
  auto scanned = recorder.scanner.Scan();
  ASSERT_EQ(scanned.TotalCount, 1);
  fs::remove(dir / "loc/full.tmp");
  dir.WriteFile("loc/full.tmp/inside.txt", "stay");

  auto removed = recorder.scanner.RemoveFiles(scanned);
  const std::string full = dir / "loc/full.tmp";
  EXPECT_EQ(removed.Errors, std::vector<std::string>{"Failed to remove " + full + ": remove " + full + ": " +
                                                     testsupport::DirectoryNotEmptyText()});
  EXPECT_EQ(removed.RemovedCount, 0);
  EXPECT_TRUE(fs::exists(dir / "loc/full.tmp/inside.txt"));
}

// A location swapped between scan and removal: nothing in what now stands
// at its path is removed, nor in the directory scanned, and each of its
// files is a failure; the next location is removed as usual.
TEST(RemoveFiles, LocationSwappedSinceTheScanIsLeftAlone) {
  struct Case {
    const char* name;
    bool link;     // a link in its place, else a directory of its own
    bool nothing;  // nothing at all in its place
  };
  for (const Case& c : {Case{"link to another directory", true, false}, Case{"another directory", false, false},
                        Case{"gone", false, true}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    dir.WriteFile("loc/a.tmp", "a");
    dir.WriteFile("loc/b.tmp", "bb");
    dir.WriteFile("other/a.tmp", "keep");
    dir.WriteFile("other/b.tmp", "keep");
    dir.WriteFile("next/c.tmp", "ccc");
    std::optional<testsupport::DirectoryLink> link;  // after `dir`: gone before it
    const std::string loc = dir / "loc";
    ScanRecorder recorder({{loc, "*"}, {dir / "next", "*"}});
    auto scanned = recorder.scanner.Scan();
    ASSERT_EQ(scanned.TotalCount, 3);

    std::vector<std::string> probed;
    recorder.messages.clear();
    auto removed = recorder.scanner.RemoveFiles(scanned, [&](const std::string& location) {
      probed.push_back(location);
      if (location != loc) return;
      fs::rename(loc, dir / "scanned");
      if (c.link) {
        link.emplace(loc, dir / "other");
        ASSERT_EQ(link->failure(), "");
      } else if (!c.nothing) {
        fs::rename(dir / "other", loc);
      }
    });

    EXPECT_EQ(probed, (std::vector<std::string>{loc, dir / "next"}));
    const std::string reason = c.nothing ? "open " + loc + ": " + testsupport::NoSuchFileText()
                                         : std::string("the directory changed since the scan");
    const std::string a = dir / "loc/a.tmp";
    const std::string b = dir / "loc/b.tmp";
    EXPECT_EQ(removed.Errors, (std::vector<std::string>{"Failed to remove " + a + ": remove " + a + ": " + reason,
                                                        "Failed to remove " + b + ": remove " + b + ": " + reason}));
    EXPECT_EQ(recorder.messages,
              (Messages{"\nRemoving files...", "Removing: " + a, "  ERROR: remove " + a + ": " + reason,
                        "Removing: " + b, "  ERROR: remove " + b + ": " + reason,
                        "Removing: " + (dir / "next/c.tmp"), Complete(1, "3 B"),
                        "Encountered 2 errors during removal"}));
    for (const char* kept : {"scanned/a.tmp", "scanned/b.tmp", "loc/a.tmp", "loc/b.tmp"}) {
      if (c.nothing && kept[0] == 'l') continue;
      EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    }
    EXPECT_FALSE(fs::exists(dir / "next/c.tmp"));
  }
}

}  // namespace
