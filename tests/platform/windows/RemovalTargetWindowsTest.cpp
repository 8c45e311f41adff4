/*
 * Builds small trees in temporary directories and checks when a removal target agrees to delete.
 * The first test examines an entry, lets a table row alter the disk, then reaches the same path
 * again and asks for removal against the earlier findings. The second measures a directory and
 * tries paths that cannot be reached.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FileText.h"
#include "TempDir.h"
#include "platform/RemovalTarget.h"

namespace fs = std::filesystem;

namespace {

using platform::EntryState;
using platform::RemovalTarget;

// Checked through handles opened relative to their parents: only what the
// analysis saw goes. (Wine makes no junctions; the link cases run natively
// on POSIX.)
TEST(WindowsRemovalTarget, RemovesOnlyWhatIsStillWhatTheAnalysisSaw) {
  struct Case {
    const char* name;
    const char* target;
    std::function<void(const testsupport::TempDir&)> change;
    // True when removal must be refused and whatever now stands at the path left there.
    bool changed;
  };
  const std::vector<Case> cases = {
      {"a file as it was", "share\\big.bin", [](const testsupport::TempDir&) {}, false},
      {"a directory as it was", "share\\proj", [](const testsupport::TempDir&) {}, false},
      {"another file of the same size renamed over it", "share\\big.bin",
       [](const testsupport::TempDir& d) {
         // Both files hold 64 bytes, so the size alone cannot reveal the swap.
         d.WriteFile("drive/share/new.bin", std::string(64, 'n'));
         fs::rename(d / "drive/share/new.bin", d / "drive/share/big.bin");
       },
       true},
      {"the same file with another time", "share\\big.bin",
       [](const testsupport::TempDir& d) {
         // Name, size and content stay the same here; only the write time moves, back by an hour.
         fs::last_write_time(d / "drive/share/big.bin",
                             fs::last_write_time(d / "drive/share/big.bin") - std::chrono::hours(1));
       },
       true},
      {"an empty directory in its place", "share\\big.bin",
       [](const testsupport::TempDir& d) {
         fs::remove(d / "drive/share/big.bin");
         fs::create_directory(d / "drive/share/big.bin");
       },
       true},
      {"another directory in its place", "share\\proj",
       [](const testsupport::TempDir& d) {
         // The old directory lives on under another name, so the new proj is certainly a different
         // one.
         fs::rename(d / "drive/share/proj", d / "drive/share/proj-old");
         d.WriteFile("drive/share/proj/new.txt", "new");
       },
       true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    testsupport::TempDir d;
    d.WriteFile("drive/share/big.bin", std::string(64, 'b'));
    d.WriteFile("drive/share/proj/.config/settings", "mine");
    const std::string root = d / "drive";
    const std::string path = root + "\\" + row.target;
    // The target is a temporary that ends with this statement; only the findings outlive it, and
    // nothing it held can hinder the change below.
    auto seen = RemovalTarget::Reach(root, path).value().Examine();
    ASSERT_TRUE(seen) << seen.error().Message();
    row.change(d);
    auto target = RemovalTarget::Reach(root, path);
    ASSERT_TRUE(target) << target.error().Message();
    auto outcome = target.value().RemoveIfUnchanged(seen.value());
    if (row.changed) {
      ASSERT_TRUE(outcome.failure);
      EXPECT_EQ(outcome.failure->Message(), path + ": changed since the analysis; analyze again");
      EXPECT_TRUE(fs::exists(path));
    } else {
      EXPECT_FALSE(outcome.failure) << outcome.failure->Message();
      // A directory's count covers its whole tree: the 4 bytes are "mine", one level down in
      // .config.
      EXPECT_EQ(outcome.freedBytes, seen.value().type == platform::EntryType::File ? 64 : 4);
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

TEST(WindowsRemovalTarget, MeasuresADirectoryNowAndRefusesPathsOutsideTheRoot) {
  testsupport::TempDir d;
  d.WriteFile("drive/proj/a.txt", std::string(10, 'a'));
  d.WriteFile("drive/proj/sub/b.txt", std::string(20, 'b'));
  d.WriteFile("other/c.txt", "c");
  auto target = RemovalTarget::Reach(d / "drive", d / "drive/proj");
  ASSERT_TRUE(target) << target.error().Message();
  auto found = target.value().Examine();
  ASSERT_TRUE(found);
  auto size = target.value().MeasureDirectory(found.value());
  ASSERT_TRUE(size) << size.error().Message();
  // 10 bytes in a.txt plus 20 in sub/b.txt, so nested files count.
  EXPECT_EQ(size.value(), 30);
  EXPECT_FALSE(RemovalTarget::Reach(d / "drive", d / "other/c.txt"));
  // The parent folder is absent too, so reaching already fails, before any Examine, and the error
  // must say not found.
  auto gone = RemovalTarget::Reach(d / "drive", d / "drive/missing/x.txt");
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().IsNotFound());
}

}  // namespace
