// Saves that fail for real: a full disk, a process killed midway, and links
// planted in the shared temporary directory where the files lie without a home.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ForkedChild.h"
#include "OrdinaryUser.h"
#include "FileText.h"
#include "TempDir.h"
#include "diskanalyzer/Cache.h"
#include "platform/AtomicFile.h"
#include "platform/Environment.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using diskanalyzer::DirInfo;

namespace {

const auto kSavedAt = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 20000);

// The names in a directory, one per line, sorted; cache files' temporary
// names shown by their fixed part.
std::string Listing(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    const std::string prefix = platform::TemporaryNamePrefix("disk_cache__data.json");
    if (name.rfind(prefix, 0) == 0) name = prefix + "*";
    names.insert(name);
  }
  std::string text;
  for (const auto& name : names) text += name + "\n";
  return text;
}

// A tree whose file takes about `bytes`.
std::unique_ptr<DirInfo> TreeOfSize(std::size_t bytes) {
  auto root = std::make_unique<DirInfo>();
  root->Path = "/data";
  for (std::size_t i = 0; i * 100 < bytes; ++i) {
    auto& child = root->Children.emplace_back(std::make_unique<DirInfo>());
    child->Path = platform::JoinPath("/data", "directory " + std::to_string(i) + std::string(40, 'x'));
    child->Size = 1;
    root->Size += 1;
  }
  return root;
}

// The old file byte for byte, or how it changed.
std::string Compare(const std::string& file, const std::string& old) {
  const std::string now = testsupport::ReadFileText(file);
  return now == old ? "old file kept" : "old file changed to " + std::to_string(now.size()) + " bytes";
}

TEST(SaveCachePosix, AFullDiskKeepsTheOldFile) {
  testsupport::TempDir dir;
  const std::string output = testsupport::RunInChild([&]() -> std::string {
    // A small file system of its own, seen by this process only.
    if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("skip: private mounts: ") + std::strerror(errno);
    }
    if (::mount("tarnwick-test", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      return std::string("skip: mount tmpfs: ") + std::strerror(errno);
    }
    const std::string file = dir / "disk_cache__data.json";
    if (auto error = diskanalyzer::SaveCacheFile(file, "/data", TreeOfSize(1000).get(), kSavedAt)) {
      return "first save: " + error->Message();
    }
    const std::string old = testsupport::ReadFileText(file);
    auto error = diskanalyzer::SaveCacheFile(file, "/data", TreeOfSize(200000).get(), kSavedAt);
    const bool noSpace = error && error->Message().find(std::strerror(ENOSPC)) != std::string::npos;
    return (noSpace ? "no space"
            : error ? error->Message()
                    : "saved") +
           std::string("\n") + Compare(file, old) + "\n" + Listing(dir.path());
  });
  if (output.rfind("skip: ", 0) == 0) GTEST_SKIP() << output;
  EXPECT_EQ(output, "no space\nold file kept\ndisk_cache__data.json\n");
}

TEST(SaveCachePosix, ASaveKilledMidwayKeepsTheOldFileAndTheNextSaveClearsUp) {
  testsupport::TempDir dir;
  const std::string file = dir / "disk_cache__data.json";
  ASSERT_FALSE(diskanalyzer::SaveCacheFile(file, "/data", TreeOfSize(1000).get(), kSavedAt));
  const std::string old = testsupport::ReadFileText(file);

  // The system kills a process that writes past its file size limit.
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    (void)diskanalyzer::SaveCacheFile(file, "/data", TreeOfSize(200000).get(), kSavedAt);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(Compare(file, old), "old file kept");
  EXPECT_EQ(Listing(dir.path()), ".disk_cache__data.json.tmp-*\ndisk_cache__data.json\n");

  const auto tree = TreeOfSize(5000);
  ASSERT_FALSE(diskanalyzer::SaveCacheFile(file, "/data", tree.get(), kSavedAt));
  EXPECT_EQ(Listing(dir.path()), "disk_cache__data.json\n");
  auto loaded = diskanalyzer::LoadCacheFile(file);
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  EXPECT_EQ(loaded.value().Data->Children.size(), tree->Children.size());
}

// Without a home directory the files lie in the temporary directory, which
// everyone may write to.
class CacheInTheTemporaryDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"USERPROFILE", "HOME", "TMPDIR"}) {
      saved_.emplace_back(name, platform::GetEnvironment(name));
    }
    platform::SetEnvironment("USERPROFILE", "");
    platform::SetEnvironment("HOME", "");
    platform::SetEnvironment("TMPDIR", temp_.path());
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        platform::SetEnvironment(name, *value);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  testsupport::TempDir temp_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(CacheInTheTemporaryDirectory, ALinkPlantedAtTheCacheNameIsNeverFollowed) {
  const std::string cacheFile = diskanalyzer::GetCachePath("/data").value();
  ASSERT_EQ(cacheFile, temp_ / ("tarnwick-" + std::to_string(::geteuid()) + "/disk_cache__data.json"));
  // The link's target is a valid cache file of the drive, so that following it would show.
  const std::string victim = temp_ / "victim.json";
  const auto tree = TreeOfSize(1000);
  ASSERT_FALSE(diskanalyzer::SaveCacheFile(victim, "/data", tree.get(), kSavedAt));
  const std::string victimText = testsupport::ReadFileText(victim);
  fs::create_symlink(victim, cacheFile);

  auto loaded = diskanalyzer::LoadCache("/data");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().Message().rfind("open " + cacheFile + ": ", 0), 0u) << loaded.error().Message();

  ASSERT_FALSE(diskanalyzer::SaveCache("/data", TreeOfSize(300).get()));
  EXPECT_EQ(testsupport::ReadFileText(victim), victimText);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cacheFile)));
  auto saved = diskanalyzer::LoadCache("/data");
  ASSERT_TRUE(saved.ok()) << saved.error().Message();
  EXPECT_EQ(saved.value().Data->Children.size(), 3u);
}

// Another user may write in the temporary directory: what they plant under
// the user's name there, directory or file, is neither loaded nor written into.
TEST_F(CacheInTheTemporaryDirectory, WhatAnotherUserPlantedIsNeitherLoadedNorWrittenInto) {
  ASSERT_EQ(::chmod(temp_.path().c_str(), 01777), 0);
  const std::string own = temp_ / ("tarnwick-" + std::to_string(::geteuid()));
  const auto tree = TreeOfSize(1000);
  {
    testsupport::RunAsOrdinaryUser other;
    if (!other.switched()) GTEST_SKIP() << "needs root to act as a second user";
    ASSERT_EQ(::mkdir(own.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
    ASSERT_FALSE(diskanalyzer::SaveCacheFile(own + "/disk_cache__data.json", "/data", tree.get(), kSavedAt));
  }
  auto planted = diskanalyzer::GetCachePath("/data");
  ASSERT_FALSE(planted.ok());
  EXPECT_EQ(planted.error().Message(), own + " is not a directory of this user's own that others may not enter");
  EXPECT_FALSE(diskanalyzer::LoadCache("/data").ok());
  EXPECT_TRUE(diskanalyzer::SaveCache("/data", tree.get()).has_value());
  EXPECT_EQ(Listing(own), "disk_cache__data.json\n");

  // The user's own directory, with a file of the other user's in it.
  fs::remove_all(own);
  const std::string cacheFile = diskanalyzer::GetCachePath("/data").value();
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
  ASSERT_FALSE(diskanalyzer::SaveCache("/data", tree.get()));
  ASSERT_TRUE(diskanalyzer::LoadCache("/data").ok());
  ASSERT_EQ(::lchown(cacheFile.c_str(), 65534, 65534), 0);  // nobody, the ordinary user
  auto foreign = diskanalyzer::LoadCache("/data");
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().Message(), "open " + cacheFile + ": owned by another user");
}

}  // namespace
