// The scanner on POSIX file systems: entries that are not files, and
// permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "OrdinaryUser.h"
#include "ScanRecorder.h"
#include "SpecialFiles.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Messages;

mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Sockets and FIFOs belong to running programs: a location full of them
// yields only its files, and the removal leaves them be.
TEST(PosixScan, SocketsAndFifosAreNeitherListedNorRemoved) {
  testsupport::TempDir dir;
  dir.WriteFile("loc/a.tmp", "abc");
  ASSERT_EQ(testsupport::MakeSocket(dir / "loc/socket.tmp"), "");
  ASSERT_EQ(testsupport::MakeFifo(dir / "loc/fifo.tmp"), "");

  testsupport::ScanRecorder recorder({{dir / "loc", "*"}});
  auto scanned = recorder.scanner.Scan();
  EXPECT_EQ(recorder.messages,
            (Messages{"Scanning: " + (dir / "loc") + " (*)", "Found: " + (dir / "loc/a.tmp") + " (3 B)",
                      testsupport::ScanComplete(1, "3 B")}));
  EXPECT_TRUE(scanned.Errors.empty());
  auto removed = recorder.scanner.RemoveFiles(scanned);
  EXPECT_EQ(removed.RemovedCount, 1);
  EXPECT_TRUE(fs::is_socket(fs::symlink_status(dir / "loc/socket.tmp")));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "loc/fifo.tmp")));
}

// A file that turned into a FIFO after the scan stays, as changed.
TEST(PosixRemoveFiles, FileReplacedByAFifoStays) {
  testsupport::TempDir dir;
  dir.WriteFile("loc/pipe.tmp", "abc");
  testsupport::ScanRecorder recorder({{dir / "loc", "*"}});
  auto scanned = recorder.scanner.Scan();
  ASSERT_EQ(scanned.TotalCount, 1);
  fs::remove(dir / "loc/pipe.tmp");
  ASSERT_EQ(testsupport::MakeFifo(dir / "loc/pipe.tmp"), "");

  auto removed = recorder.scanner.RemoveFiles(scanned);
  const std::string pipe = dir / "loc/pipe.tmp";
  EXPECT_EQ(removed.Errors, std::vector<std::string>{pipe + ": changed since the scan, left in place"});
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
}

// Listing device nodes is harmless; the scan alone is run here.
TEST(PosixScan, DeviceNodesAreNeverListed) {
  ASSERT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));
  auto run = testsupport::ScanLocations({{"/dev", "*"}});
  for (const auto& file : run.result.Files) {
    const auto status = fs::symlink_status(file.Path);
    EXPECT_FALSE(fs::is_character_file(status) || fs::is_block_file(status)) << file.Path;
  }
}

// A removal that fails leaves the file exactly as it was: its mode is not
// "made writable" on the way.
TEST(PosixRemoveFiles, FileThatCannotBeRemovedKeepsItsMode) {
  testsupport::TempDir dir;
  dir.WriteFile("loc/read-only.tmp", "12345");
  fs::permissions(dir / "loc/read-only.tmp", fs::perms::owner_read);
  testsupport::GiveToOrdinaryUser(dir / "loc");
  fs::permissions(dir / "loc", fs::perms::owner_read | fs::perms::owner_exec);  // no removing in here

  testsupport::RunAsOrdinaryUser user;
  if (::geteuid() == 0) GTEST_SKIP() << "cannot act as an ordinary user";
  testsupport::ScanRecorder recorder({{dir / "loc", "*"}});
  auto scanned = recorder.scanner.Scan();
  ASSERT_EQ(scanned.TotalCount, 1);
  auto removed = recorder.scanner.RemoveFiles(scanned);
  const std::string file = dir / "loc/read-only.tmp";
  EXPECT_EQ(removed.Errors,
            std::vector<std::string>{"Failed to remove " + file + ": remove " + file + ": Permission denied"});
  EXPECT_EQ(ModeOf(file), 0400u);
}

}  // namespace

// The root and the system's folders are never listed, however they are named.
TEST(PosixScan, ProtectedFoldersAreSkippedUnlisted) {
  testsupport::TempDir dir;
  std::error_code error;
  fs::create_directory_symlink("/etc", dir / "etc-link", error);
  ASSERT_FALSE(error) << error.message();
  for (const std::string& location :
       {std::string("/"), std::string("//"), std::string("/tmp/.."), std::string("/etc"), std::string("/usr/"),
        std::string("/bin"), std::string("/sbin"), std::string("/lib"), dir / "etc-link"}) {
    if (!fs::exists(location)) continue;
    auto run = testsupport::ScanLocations({{location, "*"}});
    EXPECT_EQ(run.messages,
              (Messages{"Scanning: " + location + " (*)", "Skipped: " + location + " is a protected folder",
                        testsupport::ScanComplete(0, "0 B")}));
    EXPECT_TRUE(run.result.Locations.empty()) << location;
  }
  // Their neighbours are not.
  auto run = testsupport::ScanLocations({{"/usr/share", "no-such-file"}});
  EXPECT_EQ(run.result.Locations.size(), 1u);
}

constexpr uid_t kAnotherUser = 65534;

// Links on a location's way, under the kernel's rule for shared sticky
// directories such as /tmp, and fixed names that must be the caller's (or
// root's) own directories. Setting owners takes root.
TEST(PosixScan, LinksAnotherUserPlantedAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "setting another user's links takes root";
  struct Case {
    const char* name;
    const char* location;  // below the scratch directory
    mode_t sharedMode;     // of the directory holding the link
    uid_t sharedOwner;
    uid_t linkOwner;
    bool ownDirectoryOnly;
    const char* refusal;  // empty: the secret directory is listed
  };
  const char* planted = "passes through a link that another user made in a shared directory";
  const Case cases[] = {
      {"planted by another user in a sticky shared directory", "shared/link", 01777, 0, kAnotherUser, false, planted},
      {"planted further up the path", "shared/link/.", 01777, 0, kAnotherUser, false, planted},
      {"made by the caller", "shared/link", 01777, 0, 0, false, ""},
      {"made by the shared directory's owner", "shared/link", 01777, kAnotherUser, kAnotherUser, false, ""},
      {"in a directory that is not sticky", "shared/link", 0777, 0, kAnotherUser, false, ""},
      {"the caller's own link where no link may be", "shared/link", 01777, 0, 0, true, "a link, not followed here"},
      {"another user's directory where only one's own may be", "shared/theirs", 01777, 0, 0, true,
       "belongs to another user"},
      {"the caller's own directory", "shared/mine", 01777, 0, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    dir.WriteFile("secret/keep.tmp", "keep");
    dir.WriteFile("shared/theirs/a.tmp", "a");
    dir.WriteFile("shared/mine/keep.tmp", "keep");
    ASSERT_EQ(::chown((dir / "shared/theirs").c_str(), kAnotherUser, kAnotherUser), 0);
    ASSERT_EQ(::chmod((dir / "shared").c_str(), c.sharedMode), 0);
    ASSERT_EQ(::chown((dir / "shared").c_str(), c.sharedOwner, c.sharedOwner), 0);
    fs::create_directory_symlink(dir / "secret", dir / "shared/link");
    ASSERT_EQ(::lchown((dir / "shared/link").c_str(), c.linkOwner, c.linkOwner), 0);

    const std::string location = dir / c.location;
    auto run = testsupport::ScanLocations({{location, "*", false, c.ownDirectoryOnly}});
    if (*c.refusal != '\0') {
      EXPECT_EQ(run.result.Errors,
                std::vector<std::string>{"Error scanning " + location + ": open " + location + ": " + c.refusal});
      EXPECT_TRUE(run.result.Locations.empty());
    } else {
      EXPECT_TRUE(run.result.Errors.empty()) << run.result.Errors[0];
      EXPECT_EQ(run.result.TotalCount, 1);
    }
    EXPECT_TRUE(fs::exists(dir / "secret/keep.tmp"));
  }
}

// An ordinary user may clean a fixed location that root made for it.
TEST(PosixScan, OwnDirectoryOnlyAcceptsRootsDirectoryForAnOrdinaryUser) {
  testsupport::TempDir dir;
  dir.WriteFile("fixed/a.tmp", "abc");
  testsupport::GiveToOrdinaryUser(dir.path());
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((dir / "fixed").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((dir / "fixed").c_str(), 0777), 0);
  }
  testsupport::RunAsOrdinaryUser user;
  if (::geteuid() == 0) GTEST_SKIP() << "cannot act as an ordinary user";
  auto run = testsupport::ScanLocations({{dir / "fixed", "*", false, true}});
  EXPECT_TRUE(run.result.Errors.empty()) << run.result.Errors[0];
  EXPECT_EQ(run.result.TotalCount, 1);
}
