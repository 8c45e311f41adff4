// Cleaning locations reached through a link on Windows: a link on the way is
// passed only when it belongs to this user, the administrators or the
// system, or to the owner of the folder that holds it. Wine shows links as
// host symbolic links and keeps owners as it can: what it cannot show is
// skipped with the reason.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>

#include "DirectoryLink.h"
#include "TempDir.h"
#include "platform/OpenedDirectory.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace {

using platform::windows::ToWide;

// Gives the entry at `path` itself (a link not followed) to the built-in
// Users group, as though another user had made it. Empty when it reads back
// so, else why not.
std::string GiveToUsers(const std::string& path) {
  HANDLE entry = ::CreateFileW(ToWide(path).value().c_str(), READ_CONTROL | WRITE_OWNER,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return "open: " + platform::windows::SystemMessage(::GetLastError());
  BYTE users[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof users;
  std::string failure;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size)) {
    failure = "no Users group";
  } else if (DWORD error = ::SetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users, nullptr, nullptr,
                                             nullptr)) {
    failure = "cannot give it away: " + platform::windows::SystemMessage(error);
  } else if (::GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                               &descriptor) != ERROR_SUCCESS ||
             !::EqualSid(owner, users)) {
    failure = "its owner does not read back as given";
  }
  if (descriptor != nullptr) ::LocalFree(descriptor);
  ::CloseHandle(entry);
  return failure;
}

TEST(WindowsLocationLinks, ALinkOnTheWayIsPassedOnlyWhenItsOwnerIsTrusted) {
  testsupport::TempDir dir;
  dir.WriteFile("target/inside/junk.tmp", "junk");
  dir.MakeDirectory("shared");
  testsupport::DirectoryLink link(dir / "shared/link", dir / "target");
  if (!link.failure().empty()) GTEST_SKIP() << "no link here: " << link.failure();

  // Made by this user: passed, on the way and as the location itself.
  for (const std::string& location : {dir / "shared/link/inside", dir / "shared/link"}) {
    auto opened = platform::OpenedDirectory::OpenLocation(location, platform::LocationLinks::Trusted);
    ASSERT_TRUE(opened.ok()) << location << ": " << opened.error().Message();
  }

  if (std::string failure = GiveToUsers(dir / "shared/link"); !failure.empty()) {
    GTEST_SKIP() << "cannot make the link another user's here: " << failure;
  }
  for (const std::string& location : {dir / "shared/link/inside", dir / "shared/link"}) {
    auto opened = platform::OpenedDirectory::OpenLocation(location, platform::LocationLinks::Trusted);
    ASSERT_FALSE(opened.ok()) << location;
    EXPECT_EQ(opened.error().Message(), "open " + location + ": passes through a link that another user made");
  }
}

}  // namespace
