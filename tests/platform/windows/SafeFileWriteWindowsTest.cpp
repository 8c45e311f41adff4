/*
 * Checks platform::WriteNewOrOwnFile when it is given a directory by path, an entry name and the
 * new contents. The returned error converts to true on failure, so ASSERT_FALSE stands for a
 * successful write. Each test builds its own temporary tree, makes the calls, then looks at the
 * disk again through ReadFile and EntryCount, so that a refusal is proved by what stayed untouched
 * as well as by the error.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "DirectoryLink.h"
#include "TempDir.h"
#include "platform/FileSystem.h"
#include "platform/OpenedDirectory.h"
#include "platform/SafeFileWrite.h"
#include "platform/windows/Unicode.h"

using platform::windows::ToWide;

namespace {

// A failed open yields its message in parentheses, which then shows up in the failed comparison. A
// read error ends the loop like the end of the file does, leaving the bytes read so far.
std::string ReadFile(const std::string& path) {
  auto file = platform::InputFile::Open(path);
  if (!file) return "(" + file.error().Message() + ")";
  std::string all;
  char buffer[256];
  for (auto count = file.value().Read(buffer); count.ok() && count.value() > 0; count = file.value().Read(buffer)) {
    all.append(buffer, count.value());
  }
  return all;
}

// Entries of a directory; SIZE_MAX when it cannot be listed.
std::size_t EntryCount(const std::string& path) {
  auto directory = platform::OpenedDirectory::Open(path);
  if (!directory) return SIZE_MAX;
  auto listing = directory.value().List();
  return listing ? listing.value().size() : SIZE_MAX;
}

TEST(WindowsWriteNewOrOwnFile, CreatesANewFileOrReplacesTheContentsOfAFile) {
  testsupport::TempDir dir;
  ASSERT_FALSE(platform::WriteNewOrOwnFile(dir.path(), "new.tmp", "test"));
  EXPECT_EQ(ReadFile(dir / "new.tmp"), "test");
  // The old text is longer than the new one, so a write that did not cut the file off would leave
  // a tail after "test".
  dir.WriteFile("old.tmp", "a much longer text than four bytes");
  ASSERT_FALSE(platform::WriteNewOrOwnFile(dir.path(), "old.tmp", "test"));
  EXPECT_EQ(ReadFile(dir / "old.tmp"), "test");
}

TEST(WindowsWriteNewOrOwnFile, NeverWritesThroughWhatIsFoundAtTheName) {
  testsupport::TempDir dir;
  dir.WriteFile("outside/precious", "precious");
  dir.MakeDirectory("shared/dir.tmp");
  // Both names share one file, so writing in place through hard.tmp would change outside/precious
  // too.
  ASSERT_TRUE(::CreateHardLinkW(ToWide(dir / "shared/hard.tmp").value().c_str(),
                                ToWide(dir / "outside/precious").value().c_str(), nullptr));
  // Never removed by the test: under Wine that would act on the target.
  testsupport::DirectoryLink link(dir / "shared/link.tmp", dir / "outside");
  ASSERT_EQ(link.failure(), "");

  for (const char* name : {"dir.tmp", "hard.tmp", "link.tmp"}) {
    auto error = platform::WriteNewOrOwnFile(dir / "shared", name, "test");
    EXPECT_TRUE(error) << name;
  }
  EXPECT_EQ(ReadFile(dir / "outside/precious"), "precious");
  EXPECT_EQ(ReadFile(dir / "shared/hard.tmp"), "precious");
  // The one entry is "precious"; a file created through link.tmp would make it two.
  EXPECT_EQ(EntryCount(dir / "outside"), 1u);
}

TEST(WindowsWriteNewOrOwnFile, NeverWritesThroughALinkAtTheDirectory) {
  testsupport::TempDir dir;
  dir.WriteFile("elsewhere/dummy.tmp", "precious");
  testsupport::DirectoryLink link(dir / "linked", dir / "elsewhere");
  ASSERT_EQ(link.failure(), "");
  // The first name exists behind the link and could be overwritten, the second does not and could
  // be created.
  EXPECT_TRUE(platform::WriteNewOrOwnFile(dir / "linked", "dummy.tmp", "test"));
  EXPECT_TRUE(platform::WriteNewOrOwnFile(dir / "linked", "fresh.tmp", "test"));
  EXPECT_EQ(ReadFile(dir / "elsewhere/dummy.tmp"), "precious");
  EXPECT_FALSE(platform::GetFileStatus(dir / "elsewhere/fresh.tmp").ok());
}

TEST(WindowsWriteNewOrOwnFile, TheNameIsOneEntryOfTheDirectory) {
  testsupport::TempDir dir;
  dir.MakeDirectory("shared");
  // A colon in a Windows file name selects a stream of that file, so "a.tmp:stream" is not a plain
  // entry name either.
  for (const char* name : {"", ".", "..", "..\\escaped.tmp", "../escaped.tmp", "sub\\x.tmp", "a.tmp:stream"}) {
    EXPECT_TRUE(platform::WriteNewOrOwnFile(dir / "shared", name, "test")) << '"' << name << '"';
  }
  EXPECT_FALSE(platform::GetFileStatus(dir / "escaped.tmp").ok());
  EXPECT_EQ(EntryCount(dir / "shared"), 0u);
}

}  // namespace
