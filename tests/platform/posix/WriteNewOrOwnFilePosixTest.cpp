/*
 * Exercises OpenedDirectory::WriteNewOrOwnFile against real files in a fresh temporary directory
 * for each case. Most tests go through Write, which opens the directory by name and then writes
 * one entry in it; the test that swaps the directory keeps the opened object itself, because the
 * swap has to happen between opening and writing. An empty MaybeError means success, so
 * ASSERT_FALSE on a write expects it to work and EXPECT_TRUE expects a refusal.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "OrdinaryUser.h"
#include "TempDir.h"
#include "platform/OpenedDirectory.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes through the directory `directory` opened as it is named.
platform::MaybeError Write(const std::string& directory, const std::string& name, std::string_view contents) {
  // A directory that cannot be opened gives the same kind of result as a refused write, so a test
  // that expects an error must also check what is left on disk.
  auto opened = platform::OpenedDirectory::Open(directory);
  if (!opened) return opened.error();
  return opened.value().WriteNewOrOwnFile(name, contents);
}

struct stat LinkStatus(const std::string& path) {
  // The status is that of the entry itself: lstat does not follow a symbolic link, so a planted
  // link is compared as a link and not as its target.
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(OpenedDirectoryWrite, CreatesANewFileOrReplacesTheContentsOfOwnFile) {
  testsupport::TempDir dir;
  ASSERT_FALSE(Write(dir.path(), "new.tmp", "test"));
  EXPECT_EQ(ReadFile(dir / "new.tmp"), "test");
  EXPECT_EQ(LinkStatus(dir / "new.tmp").st_mode & 0777, 0644u);

  // The old text has 34 bytes and the new one 4. Without truncation or replacement, 30 old bytes
  // would still follow "test".
  dir.WriteFile("old.tmp", "a much longer text than four bytes");
  ASSERT_FALSE(Write(dir.path(), "old.tmp", "test"));
  EXPECT_EQ(ReadFile(dir / "old.tmp"), "test");
}

// What others can plant at the name in a directory they may write to. Each
// is refused, and neither it nor anything outside the directory changes.
TEST(OpenedDirectoryWrite, NeverWritesThroughWhatIsPlantedAtTheName) {
  struct Case {
    const char* what;
    bool needsRoot;  // to give a file to another user
    std::function<void(const testsupport::TempDir& dir, const std::string& at)> plant;
  };
  const Case cases[] = {
      {"a link to a file", false, [](auto& dir, auto& at) { fs::create_symlink(dir / "outside/precious", at); }},
      {"a link to nothing yet", false, [](auto& dir, auto& at) { fs::create_symlink(dir / "outside/new", at); }},
      {"a hard link to a file", false, [](auto& dir, auto& at) { fs::create_hard_link(dir / "outside/precious", at); }},
      {"a directory", false, [](auto&, auto& at) { fs::create_directory(at); }},
      {"a pipe nobody reads", false, [](auto&, auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
      {"another user's file", true,
       [](auto& dir, auto& at) {
         dir.WriteFile("shared/dummy.tmp", "theirs");
         ASSERT_EQ(::lchown(at.c_str(), testsupport::kNobody, testsupport::kNobody), 0);
       }},
  };
  for (const Case& c : cases) {
    // Only root may give a file away, so this case is passed over for an ordinary user while the
    // others still run.
    if (c.needsRoot && ::geteuid() != 0) continue;
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    dir.WriteFile("outside/precious", "precious");
    dir.MakeDirectory("shared");
    const std::string at = dir / "shared/dummy.tmp";
    c.plant(dir, at);
    // Taken after planting and before the write, so that inode, mode and size show whether the
    // planted entry was replaced, changed or filled.
    const struct stat before = LinkStatus(at);

    auto error = Write(dir / "shared", "dummy.tmp", "test");
    EXPECT_TRUE(error);
    if (error) {
      EXPECT_NE(error->Message().find(at), std::string::npos) << error->Message();
    }
    const struct stat after = LinkStatus(at);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(ReadFile(dir / "outside/precious"), "precious");
    // The dangling link points here. An open that created files through links would bring this one
    // into being.
    EXPECT_FALSE(fs::exists(dir / "outside/new"));
  }
}

// The file is made in the directory held open, whatever its path names by
// then: here a link to another directory put in its place.
TEST(OpenedDirectoryWrite, WritesIntoTheDirectoryHeldOpenNotWhereItsPathLeads) {
  testsupport::TempDir dir;
  dir.MakeDirectory("elsewhere");
  dir.MakeDirectory("location");
  auto opened = platform::OpenedDirectory::Open(dir / "location");
  ASSERT_TRUE(opened.ok()) << opened.error().Message();
  // A rename keeps the directory's identity, so the opened object now refers to "moved", while
  // "location" leads to "elsewhere".
  fs::rename(dir / "location", dir / "moved");
  fs::create_directory_symlink(dir / "elsewhere", dir / "location");

  ASSERT_FALSE(opened.value().WriteNewOrOwnFile("dummy.tmp", "test"));
  EXPECT_EQ(ReadFile(dir / "moved/dummy.tmp"), "test");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST(OpenedDirectoryWrite, TheNameIsOneEntryOfTheDirectory) {
  testsupport::TempDir dir;
  dir.MakeDirectory("shared");
  for (const char* name : {"", ".", "..", "../escaped.tmp", "sub/x.tmp"}) {
    // "../escaped.tmp" would land beside "shared", which is why both places are checked
    // afterwards.
    EXPECT_TRUE(Write(dir / "shared", name, "test")) << '"' << name << '"';
  }
  EXPECT_FALSE(fs::exists(dir / "escaped.tmp"));
  EXPECT_TRUE(fs::is_empty(dir / "shared"));
}

}  // namespace
