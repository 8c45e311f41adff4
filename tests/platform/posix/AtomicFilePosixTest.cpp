// Links, pipes and other users' files at the names that an atomic save uses,
// as someone else could plant them in a shared temporary directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "FileText.h"
#include "OrdinaryUser.h"
#include "TempDir.h"
#include "platform/AtomicFile.h"

namespace fs = std::filesystem;
using platform::FileWriter;

namespace {

// The save reports failure through its return value, so ASSERT_FALSE here means that it succeeded.
TEST(WriteFileAtomicallyPosix, ReplacesALinkAtTheNameInsteadOfFollowingIt) {
  testsupport::TempDir dir;
  dir.WriteFile("victim", "must stay");
  fs::create_symlink(dir / "victim", dir / "cache.json");

  ASSERT_FALSE(platform::WriteFileAtomically(dir / "cache.json", [](const FileWriter& write) { return write("new"); }));
  EXPECT_EQ(testsupport::ReadFileText(dir / "victim"), "must stay");
  // symlink_status looks at the name itself. Following it would report a regular file even if the
  // link were still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "cache.json")));
  EXPECT_EQ(testsupport::ReadFileText(dir / "cache.json"), "new");
}

// The three leftovers get their names from the same generator as a real save, so they differ in
// owner and type but not in the form of their names.
TEST(WriteFileAtomicallyPosix, LeavesAbandonedFilesOfOtherUsersAndLinksAlone) {
  testsupport::TempDir dir;
  const std::string own = platform::NewTemporaryName("cache.json");
  dir.WriteFile(own, "abandoned");
  const std::string foreign = platform::NewTemporaryName("cache.json");
  dir.WriteFile(foreign, "another user's");
  // Giving a file to another user needs privilege. If it fails the test has to stop, since the
  // file would still count as the user's own.
  ASSERT_EQ(::chown((dir / foreign).c_str(), testsupport::kNobody, testsupport::kNobody), 0);
  dir.WriteFile("victim", "must stay");
  const std::string link = dir / platform::NewTemporaryName("cache.json");
  fs::create_symlink(dir / "victim", link);

  ASSERT_FALSE(platform::WriteFileAtomically(dir / "cache.json", [](const FileWriter& write) { return write("new"); }));
  EXPECT_FALSE(fs::exists(dir / own));
  EXPECT_EQ(testsupport::ReadFileText(dir / foreign), "another user's");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(testsupport::ReadFileText(dir / "victim"), "must stay");
}

// Opening a pipe for reading normally blocks until a writer comes. None does here, so a blocking
// open would hang the test.
TEST(ReadRegularFilePosix, RefusesALinkAndAPipeWithoutWaiting) {
  testsupport::TempDir dir;
  dir.WriteFile("real", "contents");
  fs::create_symlink(dir / "real", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  for (const char* name : {"link", "pipe"}) {
    bool consumed = false;
    auto error = platform::ReadRegularFile(dir / name, [&](const platform::FileReader&) { consumed = true; });
    ASSERT_TRUE(error) << name;
    // rfind with position 0 compares just the beginning, because the reason after it may differ
    // between a link and a pipe.
    EXPECT_EQ(error->Message().rfind("open " + dir / name + ": ", 0), 0u) << error->Message();
    EXPECT_FALSE(consumed);
  }
}

}  // namespace
