// A replacement while another program holds the old file open, as an indexer
// or an antivirus does for a moment.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "FileText.h"
#include "HeldFile.h"
#include "TempDir.h"
#include "platform/AtomicFile.h"
#include "platform/WindowsReplace.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

using platform::FileWriter;
using testsupport::HeldFile;

namespace {

// Whether this system renames with POSIX semantics (Windows 10 and later on
// NTFS), found by asking it directly; where it does not (Wine), a file held
// open is replaced only once it is let go.
bool RenamesWithPosixSemantics(const testsupport::TempDir& dir) {
  dir.WriteFile("probe", "");
  const std::wstring to = platform::windows::ToWide(dir / "probed").value();
  HANDLE file = ::CreateFileW(platform::windows::ToWide(dir / "probe").value().c_str(), DELETE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // FILE_RENAME_INFO as FileRenameInfoEx takes it: flags in place of ReplaceIfExists.
  struct {
    DWORD flags = 0x1 | 0x2;  // REPLACE_IF_EXISTS, POSIX_SEMANTICS
    HANDLE root = nullptr;
    DWORD length = 0;
    WCHAR name[MAX_PATH] = {};
  } info;
  info.length = static_cast<DWORD>(to.size() * sizeof(WCHAR));
  std::memcpy(info.name, to.c_str(), info.length);
  const bool renamed =
      ::SetFileInformationByHandle(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(22), &info, sizeof info);
  ::CloseHandle(file);
  ::DeleteFileW(to.c_str());
  ::DeleteFileW(platform::windows::ToWide(dir / "probe").value().c_str());
  return renamed;
}

TEST(WriteFileAtomicallyWindows, ReplacesAFileHeldWithDeleteSharingOnceItMay) {
  testsupport::TempDir dir;
  dir.WriteFile("cache.json", "old");
  const bool posix = RenamesWithPosixSemantics(dir);
  HeldFile indexer(dir / "cache.json", HeldFile::Sharing::WithDelete);
  // Classic renames wait for the indexer, which lets go after two pauses.
  int pauses = 0;
  auto error = platform::WriteFileAtomically(
      dir / "cache.json", [](const FileWriter& write) { return write("new"); },
      [&] {
        if (++pauses == 2) indexer.Release();
      });
  ASSERT_FALSE(error) << error->Message();
  EXPECT_EQ(pauses, posix ? 0 : 2) << (posix ? "POSIX renames" : "classic renames");
  EXPECT_EQ(testsupport::ReadFileText(dir / "cache.json"), "new");
  EXPECT_EQ(testsupport::EntryNames(dir.path()), std::vector<std::string>{"cache.json"});
}

TEST(WriteFileAtomicallyWindows, AFileHeldThroughoutIsTriedAgainThenLeftWhole) {
  testsupport::TempDir dir;
  dir.WriteFile("cache.json", "old");
  HeldFile program(dir / "cache.json", HeldFile::Sharing::WithoutDelete);
  int pauses = 0;
  auto error = platform::WriteFileAtomically(
      dir / "cache.json", [](const FileWriter& write) { return write("new"); }, [&] { ++pauses; });
  ASSERT_TRUE(error);
  EXPECT_EQ(pauses, platform::kWindowsReplaceTries - 1);
  // The reason is the system's: a sharing violation, or access denied.
  const std::string prefix = "rename " + (dir / platform::TemporaryNamePrefix("cache.json"));
  EXPECT_EQ(error->Message().rfind(prefix, 0), 0u) << error->Message();
  const std::string reason = error->Message().substr(error->Message().find(": ") + 2);
  EXPECT_TRUE(reason == platform::windows::SystemMessage(ERROR_SHARING_VIOLATION) ||
              reason == platform::windows::SystemMessage(ERROR_ACCESS_DENIED))
      << error->Message();
  program.Release();
  EXPECT_EQ(testsupport::ReadFileText(dir / "cache.json"), "old");
  EXPECT_EQ(testsupport::EntryNames(dir.path()), std::vector<std::string>{"cache.json"});
}

}  // namespace
