/*
 * Checks OpenedDirectory::WriteNewOrOwnFile, where the directory is opened first and the entry
 * name is then resolved by the opened object. The tests go through Write, which joins both steps
 * and returns one error, true on failure. Afterwards they read the files and count the entries
 * again, because a returned error alone would not show that nothing was changed.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "DirectoryLink.h"
#include "TempDir.h"
#include "platform/FileSystem.h"
#include "platform/OpenedDirectory.h"
#include "platform/windows/Unicode.h"

using platform::windows::ToWide;

namespace {

// Reads in pieces of up to 256 bytes until a read gives zero or fails. When the file cannot be
// opened the result is the error text in parentheses, so a comparison with the expected contents
// reports the cause.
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

// Writes through the directory `directory` opened as it is named.
platform::MaybeError Write(const std::string& directory, const std::string& name, std::string_view contents) {
  // A failed open and a refused write come back as the same kind of error, so a test that expects
  // a refusal has to create the directory beforehand.
  auto opened = platform::OpenedDirectory::Open(directory);
  if (!opened) return opened.error();
  return opened.value().WriteNewOrOwnFile(name, contents);
}

// Entries of a directory; SIZE_MAX when it cannot be listed.
std::size_t EntryCount(const std::string& path) {
  // SIZE_MAX differs from the small counts the tests expect, so a failed listing fails the check.
  auto directory = platform::OpenedDirectory::Open(path);
  if (!directory) return SIZE_MAX;
  auto listing = directory.value().List();
  return listing ? listing.value().size() : SIZE_MAX;
}

TEST(WindowsOpenedDirectoryWrite, CreatesANewFileOrReplacesTheContentsOfAFile) {
  testsupport::TempDir dir;
  ASSERT_FALSE(Write(dir.path(), "new.tmp", "test"));
  EXPECT_EQ(ReadFile(dir / "new.tmp"), "test");
  // Overwriting 34 bytes with 4 shows that the rest of the old text is dropped.
  dir.WriteFile("old.tmp", "a much longer text than four bytes");
  ASSERT_FALSE(Write(dir.path(), "old.tmp", "test"));
  EXPECT_EQ(ReadFile(dir / "old.tmp"), "test");
}

TEST(WindowsOpenedDirectoryWrite, NeverWritesThroughWhatIsFoundAtTheName) {
  testsupport::TempDir dir;
  dir.WriteFile("outside/precious", "precious");
  dir.MakeDirectory("shared/dir.tmp");
  ASSERT_TRUE(::CreateHardLinkW(ToWide(dir / "shared/hard.tmp").value().c_str(),
                                ToWide(dir / "outside/precious").value().c_str(), nullptr));
  // Never removed by the test: under Wine that would act on the target.
  testsupport::DirectoryLink link(dir / "shared/link.tmp", dir / "outside");
  ASSERT_EQ(link.failure(), "");

  // In turn a directory, a second name of a file outside, and a link to a directory: none may be
  // replaced or followed.
  for (const char* name : {"dir.tmp", "hard.tmp", "link.tmp"}) {
    auto error = Write(dir / "shared", name, "test");
    EXPECT_TRUE(error) << name;
  }
  EXPECT_EQ(ReadFile(dir / "outside/precious"), "precious");
  EXPECT_EQ(ReadFile(dir / "shared/hard.tmp"), "precious");
  EXPECT_EQ(EntryCount(dir / "outside"), 1u);
}

TEST(WindowsOpenedDirectoryWrite, TheNameIsOneEntryOfTheDirectory) {
  testsupport::TempDir dir;
  dir.MakeDirectory("shared");
  for (const char* name : {"", ".", "..", "..\\escaped.tmp", "../escaped.tmp", "sub\\x.tmp", "a.tmp:stream"}) {
    EXPECT_TRUE(Write(dir / "shared", name, "test")) << '"' << name << '"';
  }
  // A parent step out of "shared" would land here, directly in the temporary directory.
  EXPECT_FALSE(platform::GetFileStatus(dir / "escaped.tmp").ok());
  EXPECT_EQ(EntryCount(dir / "shared"), 0u);
}

}  // namespace
