/*
 * Checks what Scanner::RemoveFiles deletes, counts and reports for an earlier scan result. Most
 * tests follow one path: build a temporary tree, scan it through a ScanRecorder, change the disk
 * or the stop check, then pass the same result to RemoveFiles and compare the returned counts, the
 * error list and the files left. The recorder collects the messages of both steps in one list, so
 * tests that compare only the removal's lines clear it in between.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "DirectoryLink.h"
#include "ScanRecorder.h"
#include "SystemText.h"
#include "TempDir.h"
#include "scanner/Scanner.h"

namespace fs = std::filesystem;
using testsupport::Messages;
using testsupport::RemovalComplete;
using testsupport::ScanRecorder;

namespace {

// The text of a removal that found no file, as it appears in a progress message; the entry in
// Errors puts "Failed to remove", the path and a colon before it.
std::string NotFound(const std::string& path) { return "remove " + path + ": " + testsupport::NoSuchFileText(); }

TEST(RemoveFiles, EmptyResultOnlyReportsStartAndEnd) {
  ScanRecorder recorder({});
  auto removed = recorder.scanner.RemoveFiles(scanner::ScanResult{});
  EXPECT_EQ(recorder.messages, (Messages{"\nRemoving files...", RemovalComplete(0, "0 B")}));
  EXPECT_EQ(removed.RemovedCount, 0);
  EXPECT_EQ(removed.FreedSize, 0);
  EXPECT_TRUE(removed.Errors.empty());
}

TEST(RemoveFiles, RemovesReadOnlyFilesAndLinksButNotLinkTargets) {
  testsupport::TempDir dir;
  dir.WriteFile("location/readonly.tmp", "12345");
  // Windows refuses to delete a file with the read-only attribute, so the removal has to cope with
  // it there.
  fs::permissions(dir / "location/readonly.tmp",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  dir.WriteFile("target/keep.txt", "keep");
  std::error_code error;
  fs::create_directory_symlink(dir / "target", dir / "location/dirlink.tmp", error);
  // Runs only if the first link was made, so that the error of the first failure is kept for the
  // skip message.
  if (!error) fs::create_symlink(dir / "target/keep.txt", dir / "location/filelink.tmp", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

  ScanRecorder recorder({{dir / "location", "*.tmp"}});
  auto scanned = recorder.scanner.Scan();
  // The read-only file and the two links; "target" lies outside the scanned location. The later
  // checks rest on this count.
  ASSERT_EQ(scanned.TotalCount, 3);
  auto removed = recorder.scanner.RemoveFiles(scanned);

  EXPECT_EQ(removed.RemovedCount, 3);
  // The scan's total covers the links' own sizes, so freeing the same amount shows that the
  // targets were not counted.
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
  // The first question is answered with no, later ones with yes. In the scan this lets "first" be
  // listed, 3 files of 2 bytes, and stops before "second".
  recorder.scanner.SetStopCheck([&asked] { return ++asked > 1; });
  auto scanned = recorder.scanner.Scan();
  EXPECT_TRUE(scanned.Stopped);
  ASSERT_EQ(scanned.TotalCount, 3);
  EXPECT_EQ(recorder.messages.back(), "\nScan stopped: Found 3 files, total size: 6 B");

  recorder.messages.clear();
  // Starts the count again, so that the removal too gets one "no": a.tmp goes, and the question
  // before b.tmp ends the work.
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
  // Holds for the digits 0 to 9 only, as the name has room for a single character; 10 would give
  // ':' instead.
  std::string name = "f0.tmp";
  name[1] = static_cast<char>('0' + digit);
  return name;
}

std::string Changed(const std::string& path) { return path + ": changed since the scan, left in place"; }

// Ten files, three gone before the removal and one grown since the scan.
TEST(RemoveFiles, FailuresAreListedAndLeftOutOfTheCounts) {
  testsupport::TempDir dir;
  for (int i = 0; i < 10; ++i) dir.WriteFile(FileName(i), std::string(100, 'x'));
  ScanRecorder recorder({{dir.path(), "*.tmp"}});
  auto scanned = recorder.scanner.Scan();
  ASSERT_EQ(scanned.TotalCount, 10);
  // These files fail as not found, while f0.tmp, grown from 100 to 5000 bytes, fails as changed.
  // That leaves 10 - 3 - 1 = 6 files of 100 bytes, hence 600 freed.
  for (int i : {1, 4, 7}) fs::remove(dir / FileName(i));
  dir.WriteFile("f0.tmp", std::string(5000, 'x'));

  recorder.messages.clear();
  auto removed = recorder.scanner.RemoveFiles(scanned);

  EXPECT_EQ(removed.RemovedCount, 6);
  EXPECT_EQ(removed.FreedSize, 600);
  EXPECT_EQ(removed.Errors,
            (std::vector<std::string>{Changed(dir / "f0.tmp"),
                                      "Failed to remove " + (dir / "f1.tmp") + ": " + NotFound(dir / "f1.tmp"),
                                      "Failed to remove " + (dir / "f4.tmp") + ": " + NotFound(dir / "f4.tmp"),
                                      "Failed to remove " + (dir / "f7.tmp") + ": " + NotFound(dir / "f7.tmp")}));
  Messages expected{"\nRemoving files..."};
  for (int i = 0; i < 10; ++i) {
    // The line naming a file comes before the attempt, so it appears for failed files as well,
    // with the error right after it.
    expected.push_back("Removing: " + scanned.Files[i].Path);
    if (i == 0) expected.push_back("  ERROR: " + Changed(scanned.Files[i].Path));
    // Picks 1, 4 and 7, the files deleted above.
    if (i % 3 == 1) expected.push_back("  ERROR: " + NotFound(scanned.Files[i].Path));
  }
  expected.push_back(RemovalComplete(6, "600 B"));
  expected.push_back("Encountered 4 errors during removal");
  EXPECT_EQ(recorder.messages, expected);
  EXPECT_EQ(fs::file_size(dir / "f0.tmp"), 5000u);
}

// Whatever stands at a listed file's name after the scan and is not that
// very file, unchanged, stays: only what the user saw goes.
TEST(RemoveFiles, AnythingButTheListedFileStays) {
  using Change = void (*)(const testsupport::TempDir&, const std::string&);
  // Each change gets the temporary directory and the full path of the listed file, and runs
  // between the scan and the removal.
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {
      {"a new file of the same size",
       [](const testsupport::TempDir& dir, const std::string&) {
         fs::remove(dir / "loc/x.tmp");
         // Three bytes like "old", so the size alone cannot reveal the new file.
         dir.WriteFile("loc/x.tmp", "new");
       }},
      {"the same file rewritten in place, same size",
       [](const testsupport::TempDir& dir, const std::string& path) {
         const auto before = fs::last_write_time(path);
         dir.WriteFile("loc/x.tmp", "NEW");
         // Moves the time well away from the scanned one; two writes in quick succession could
         // otherwise carry the same timestamp and leave no visible change.
         fs::last_write_time(path, before + std::chrono::seconds(5));
       }},
      {"an empty directory",
       [](const testsupport::TempDir& dir, const std::string&) {
         fs::remove(dir / "loc/x.tmp");
         dir.MakeDirectory("loc/x.tmp");
       }},
      {"a directory with contents",
       [](const testsupport::TempDir& dir, const std::string&) {
         fs::remove(dir / "loc/x.tmp");
         // The listed name now belongs to a directory, and the file inside must survive with it.
         dir.WriteFile("loc/x.tmp/inside.txt", "stay");
       }},
      {"another file moved over it",
       [](const testsupport::TempDir& dir, const std::string& path) {
         dir.WriteFile("elsewhere.txt", "abc");
         // The rename replaces the listed file with another one of the same three-byte size.
         fs::rename(dir / "elsewhere.txt", path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    dir.WriteFile("loc/x.tmp", "old");
    const std::string path = dir / "loc/x.tmp";
    ScanRecorder recorder({{dir / "loc", "*"}});
    auto scanned = recorder.scanner.Scan();
    ASSERT_EQ(scanned.TotalCount, 1);
    c.change(dir, path);
    // Taken after the change and without following links, to compare with what stands there after
    // the removal.
    const fs::file_status before = fs::symlink_status(path);

    auto removed = recorder.scanner.RemoveFiles(scanned);
    EXPECT_EQ(removed.Errors, std::vector<std::string>{Changed(path)});
    EXPECT_EQ(removed.RemovedCount, 0);
    EXPECT_EQ(removed.FreedSize, 0);
    EXPECT_EQ(fs::symlink_status(path).type(), before.type());
    if (fs::is_directory(before)) {
      // Must be true for the case that put the file there and false for the others, so one check
      // serves all cases.
      EXPECT_EQ(fs::exists(dir / "loc/x.tmp/inside.txt"), std::string(c.name) == "a directory with contents");
    }
  }
}

// The removal acts in the directory the scan listed, held open since: what
// its path names by then is never touched, while the files the scan showed
// go wherever their directory has moved.
TEST(RemoveFiles, RemovesInTheScannedDirectoryWhateverItsPathNamesNow) {
#ifdef _WIN32
  // Ends the test on Windows, where the renames and deletions below cannot be made while the scan
  // result holds the directory.
  GTEST_SKIP() << "a directory held open here can be neither renamed nor deleted (WindowsOpenedDirectory)";
#endif
  enum class InItsPlace { LinkToAnother, Another, Nothing, SameNameMadeAgain };
  struct Case {
    const char* name;
    InItsPlace place;
    // Files that must still exist after the removal, relative to the temporary directory and named
    // as they are after the change.
    std::vector<const char*> kept;
  };
  const Case cases[] = {
      {"link to another directory", InItsPlace::LinkToAnother, {"other/a.tmp", "other/b.tmp"}},
      {"another directory", InItsPlace::Another, {"loc/a.tmp", "loc/b.tmp"}},
      {"gone", InItsPlace::Nothing, {"other/a.tmp", "other/b.tmp"}},
      {"deleted and made again with the same names",
       InItsPlace::SameNameMadeAgain,
       {"loc/a.tmp", "loc/b.tmp", "other/a.tmp", "other/b.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    dir.WriteFile("loc/a.tmp", "a");
    dir.WriteFile("loc/b.tmp", "bb");
    dir.WriteFile("other/a.tmp", "a");
    dir.WriteFile("other/b.tmp", "bb");
    dir.WriteFile("next/c.tmp", "ccc");
    std::optional<testsupport::DirectoryLink> link;  // after `dir`: gone before it
    const std::string loc = dir / "loc";
    ScanRecorder recorder({{loc, "*"}, {dir / "next", "*"}});
    auto scanned = recorder.scanner.Scan();
    // Two files in "loc" and one in "next"; the second location shows that trouble in the first
    // does not end the removal.
    ASSERT_EQ(scanned.TotalCount, 3);

    if (c.place == InItsPlace::SameNameMadeAgain) {
      // The scanned directory itself is deleted here. The new one has the same path, names and
      // contents, yet it is a different directory, so its files must stay.
      fs::remove_all(loc);
      dir.WriteFile("loc/a.tmp", "a");
      dir.WriteFile("loc/b.tmp", "bb");
    } else {
      // The directory held by the scan result lives on as "scanned", which frees its old path for
      // whatever the case puts there.
      fs::rename(loc, dir / "scanned");
      if (c.place == InItsPlace::LinkToAnother) {
        link.emplace(loc, dir / "other");
        ASSERT_EQ(link->failure(), "");
      } else if (c.place == InItsPlace::Another) {
        // Moves the whole directory, so its files are then found under "loc", as the case's kept
        // list says.
        fs::rename(dir / "other", loc);
      }
    }
    recorder.messages.clear();
    auto removed = recorder.scanner.RemoveFiles(scanned);

    const std::string a = dir / "loc/a.tmp";
    const std::string b = dir / "loc/b.tmp";
    if (c.place == InItsPlace::SameNameMadeAgain) {
      // The errors name the paths from the scan, although new files exist at those paths, because
      // the lookup happens in the deleted directory.
      EXPECT_EQ(removed.Errors, (std::vector<std::string>{"Failed to remove " + a + ": " + NotFound(a),
                                                          "Failed to remove " + b + ": " + NotFound(b)}));
      // Only next/c.tmp could be removed.
      EXPECT_EQ(removed.RemovedCount, 1);
    } else {
      // The streamed part is evaluated only when the check fails, so Errors[0] is not read from an
      // empty list.
      EXPECT_TRUE(removed.Errors.empty()) << removed.Errors[0];
      EXPECT_EQ(removed.RemovedCount, 3);
      EXPECT_TRUE(fs::is_empty(dir / "scanned"));
    }
    for (const char* kept : c.kept) EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    EXPECT_FALSE(fs::exists(dir / "next/c.tmp"));
  }
}

}  // namespace
