#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/WindowsPath.h"
#include "platform/windows/TempPath.h"
#include "platform/windows/Unicode.h"

namespace {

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
DWORD WINAPI LongTempPath(DWORD length, LPWSTR buffer) {
  return Answer(L"C:\\" + std::wstring(400, L'x') + L"\\", length, buffer);
}
DWORD WINAPI FailingTempPath(DWORD, LPWSTR) { return 0; }

TEST(WindowsTempDirectory, PrefersGetTempPath2WAndFallsBackWithoutIt) {
  using platform::windows::TempDirectoryFrom;
  EXPECT_EQ(TempDirectoryFrom(SystemTempPath, UserTempPath), "C:\\Windows\\SystemTemp");
  EXPECT_EQ(TempDirectoryFrom(nullptr, UserTempPath), "C:\\Users\\me\\AppData\\Local\\Temp");
  EXPECT_EQ(TempDirectoryFrom(nullptr, DriveRootTempPath), "D:\\");
  EXPECT_EQ(TempDirectoryFrom(nullptr, LongTempPath), "C:\\" + std::string(400, 'x'));
  EXPECT_EQ(TempDirectoryFrom(nullptr, FailingTempPath), "");
}

TEST(WindowsTempDirectory, IsTheSystemsExistingDirectory) {
  const std::string temp = platform::TempDirectory();
  auto status = platform::GetFileStatus(temp);
  ASSERT_TRUE(status.ok()) << temp;
  EXPECT_TRUE(status.value().isDirectory);
  if (::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W") == nullptr) {
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    EXPECT_EQ(temp, platform::TrimTempPath(platform::windows::ToUtf8(std::wstring_view(buffer, length))));
  }
}

}  // namespace
