/*
 * Tests how the temporary directory is found and which directories are refused as one. The lookup
 * is first run with canned functions that have the signature and the answers of GetTempPathW, so
 * that long paths, drive roots and failures can be produced at will, and then against the running
 * system. The guard is given real known folders in several spellings, and must accept a folder the
 * test made itself.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/WindowsPath.h"
#include "platform/windows/TempPath.h"
#include "platform/windows/Unicode.h"

namespace {

// Keeps the contract of GetTempPathW: a buffer too small for the path and its NUL is left alone
// and the size needed, NUL included, is returned; otherwise the length without the NUL. For "D:\"
// a length of 3 returns 4, and a length of 4 copies the path and returns 3.
DWORD Answer(const std::wstring& path, DWORD length, LPWSTR buffer) {
  if (length <= path.size()) return static_cast<DWORD>(path.size() + 1);
  path.copy(buffer, path.size());
  buffer[path.size()] = L'\0';
  return static_cast<DWORD>(path.size());
}

DWORD WINAPI SystemTempPath(DWORD length, LPWSTR buffer) {
  return Answer(L"C:\\Windows\\SystemTemp\\", length, buffer);
}
DWORD WINAPI UserTempPath(DWORD length, LPWSTR buffer) {
  return Answer(L"C:\\Users\\me\\AppData\\Local\\Temp\\", length, buffer);
}
DWORD WINAPI DriveRootTempPath(DWORD length, LPWSTR buffer) { return Answer(L"D:\\", length, buffer); }
// The path has 3 + 400 + 1 = 404 characters, more than MAX_PATH, so a caller with a buffer of that
// size is told 405 and has to ask again.
DWORD WINAPI LongTempPath(DWORD length, LPWSTR buffer) {
  return Answer(L"C:\\" + std::wstring(400, L'x') + L"\\", length, buffer);
}
// Zero is how GetTempPathW reports failure; the test expects an empty string for it.
DWORD WINAPI FailingTempPath(DWORD, LPWSTR) { return 0; }

TEST(WindowsTempDirectory, PrefersGetTempPath2WAndFallsBackWithoutIt) {
  using platform::windows::TempDirectoryFrom;
  EXPECT_EQ(TempDirectoryFrom(SystemTempPath, UserTempPath), "C:\\Windows\\SystemTemp");
  EXPECT_EQ(TempDirectoryFrom(nullptr, UserTempPath), "C:\\Users\\me\\AppData\\Local\\Temp");
  // The root keeps its backslash, since "D:" alone would mean the current directory on that drive.
  EXPECT_EQ(TempDirectoryFrom(nullptr, DriveRootTempPath), "D:\\");
  EXPECT_EQ(TempDirectoryFrom(nullptr, LongTempPath), "C:\\" + std::string(400, 'x'));
  EXPECT_EQ(TempDirectoryFrom(nullptr, FailingTempPath), "");
}

TEST(WindowsTempDirectory, IsTheSystemsExistingDirectory) {
  const std::string temp = platform::TempDirectory();
  auto status = platform::GetFileStatus(temp);
  ASSERT_TRUE(status.ok()) << temp;
  EXPECT_TRUE(status.value().isDirectory);
  // GetTempPath2W may answer differently from GetTempPathW, so the two are compared only on
  // systems that lack the newer function.
  if (::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W") == nullptr) {
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    EXPECT_EQ(temp, platform::TrimTempPath(platform::windows::ToUtf8(std::wstring_view(buffer, length))));
  }
}

std::wstring KnownFolderPath(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  // The text is copied before the system's buffer is freed. On failure the result stays empty,
  // which callers test for.
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

std::wstring Cased(std::wstring path, bool upper) {
  std::transform(path.begin(), path.end(), path.begin(),
                 [upper](wchar_t c) { return static_cast<wchar_t>(upper ? std::towupper(c) : std::towlower(c)); });
  return path;
}

// The 8.3 spelling of every element of `path`; empty where the file system keeps none.
std::wstring ShortPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH + 1);
  // Zero means failure, and a length above MAX_PATH is the size that would have been needed, with
  // nothing usable in the buffer.
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(buffer, length);
}

// However the folder is spelt, it is the one it is: the guard compares what
// the names lead to, not their text.
TEST(WindowsReservedTempDirectory, KnownFoldersAndTheFoldersAboveThemAreReservedHoweverSpelt) {
  const std::wstring profile = KnownFolderPath(FOLDERID_Profile);
  const std::wstring desktop = KnownFolderPath(FOLDERID_Desktop);
  const std::wstring system = KnownFolderPath(FOLDERID_System);
  ASSERT_FALSE(profile.empty());
  ASSERT_FALSE(system.empty());
  std::vector<std::wstring> spellings{Cased(system, false), Cased(system, true), profile + L"\\."};
  if (!desktop.empty()) spellings.push_back(Cased(desktop, true));
  // The profiles' folder, above the profile.
  spellings.push_back(Cased(profile.substr(0, profile.find_last_of(L'\\')), true));
  const std::wstring shortProfile = ShortPath(profile);
  // Without a separate short name the system returns the path unchanged, which would test nothing
  // new.
  if (!shortProfile.empty() && shortProfile != profile) {
    spellings.push_back(shortProfile);
  } else {
    std::printf("no 8.3 spelling of the profile here\n");
  }
  for (const std::wstring& spelling : spellings) {
    const std::string text = platform::windows::ToUtf8(spelling);
    EXPECT_TRUE(platform::IsReservedTempDirectory(text)) << text;
  }

  // The long name with spaces is one that gets an 8.3 alias where these are kept, which shows that
  // a short spelling alone is no ground for refusal.
  testsupport::TempDir dir;
  dir.MakeDirectory("Some Folder Of Its Own");
  const std::string own = dir / "Some Folder Of Its Own";
  EXPECT_FALSE(platform::IsReservedTempDirectory(own));
  const std::wstring shortOwn = ShortPath(platform::windows::ToWide(own).value());
  if (!shortOwn.empty()) {
    EXPECT_FALSE(platform::IsReservedTempDirectory(platform::windows::ToUtf8(shortOwn)));
  }
}

}  // namespace
