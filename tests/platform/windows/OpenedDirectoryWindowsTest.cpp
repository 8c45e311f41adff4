// Cleaning locations reached through a link on Windows: a link on the way,
// in a folder that others may add entries to, is passed only when it
// belongs to this user, the administrators or the system, or to the owner
// of that folder. Wine shows links as host symbolic links and keeps owners
// and access as it can: what it cannot show is skipped with the reason (the
// rule itself is tested on its own, with the security Windows would read).
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DirectoryLink.h"
#include "TempDir.h"
#include "platform/OpenedDirectory.h"
#include "platform/windows/LinkTrust.h"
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

// Gives the folder at `path` full access for this user, the administrators
// and the system alone, and with `othersMayAdd` the right to add entries to
// the Users group. Empty when it reads back so, else why not.
std::string SetFolderAccess(const std::string& path, bool othersMayAdd) {
  std::vector<BYTE> caller = platform::windows::ProcessUser();
  BYTE administrators[SECURITY_MAX_SID_SIZE], system[SECURITY_MAX_SID_SIZE], users[SECURITY_MAX_SID_SIZE];
  DWORD sizes[3] = {sizeof administrators, sizeof system, sizeof users};
  if (caller.empty() || !::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sizes[0]) ||
      !::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &sizes[1]) ||
      !::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &sizes[2])) {
    return "no SIDs";
  }
  std::vector<BYTE> list(1024);
  auto* acl = reinterpret_cast<PACL>(list.data());
  ::InitializeAcl(acl, static_cast<DWORD>(list.size()), ACL_REVISION);
  for (PSID full : {PSID(caller.data()), PSID(administrators), PSID(system)}) {
    ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, full);
  }
  if (othersMayAdd) ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY, users);
  HANDLE folder = ::CreateFileW(ToWide(path).value().c_str(), READ_CONTROL | WRITE_DAC,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return "open: " + platform::windows::SystemMessage(::GetLastError());
  std::string failure;
  platform::windows::FolderSecurity security;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (DWORD error =
          ::SetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, acl, nullptr)) {
    failure = "cannot set its access: " + platform::windows::SystemMessage(error);
  } else if (::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                               &security.owner, nullptr, &security.access, nullptr, &descriptor) != ERROR_SUCCESS) {
    failure = "cannot read its access back";
  } else {
    security.accessKnown = true;
    if (platform::windows::OthersMayAddTo(security, caller.data()) != othersMayAdd) {
      failure = "its access does not read back as given";
    }
  }
  if (descriptor != nullptr) ::LocalFree(descriptor);
  ::CloseHandle(folder);
  return failure;
}

TEST(WindowsLocationLinks, ALinkInASharedFolderIsPassedOnlyWhenItsOwnerIsTrusted) {
  testsupport::TempDir dir;
  dir.WriteFile("target/inside/junk.tmp", "junk");
  dir.MakeDirectory("shared");
  testsupport::DirectoryLink link(dir / "shared/link", dir / "target");
  if (!link.failure().empty()) GTEST_SKIP() << "no link here: " << link.failure();
  const std::string locations[] = {dir / "shared/link/inside", dir / "shared/link"};

  // Made by this user: passed, on the way and as the location itself.
  for (const std::string& location : locations) {
    auto opened = platform::OpenedDirectory::OpenLocation(location, platform::LocationLinks::Trusted);
    ASSERT_TRUE(opened.ok()) << location << ": " << opened.error().Message();
  }

  if (std::string failure = GiveToUsers(dir / "shared/link"); !failure.empty()) {
    GTEST_SKIP() << "cannot make the link another user's here: " << failure;
  }
  if (std::string failure = SetFolderAccess(dir / "shared", true); !failure.empty()) {
    GTEST_SKIP() << "cannot open the folder to others here: " << failure;
  }
  for (const std::string& location : locations) {
    auto opened = platform::OpenedDirectory::OpenLocation(location, platform::LocationLinks::Trusted);
    ASSERT_FALSE(opened.ok()) << location;
    EXPECT_EQ(opened.error().Message(),
              "open " + location + ": passes through a link that another user made in a shared folder");
  }

  // Where nobody else may add entries, whoever made the link made it there with leave.
  ASSERT_EQ(SetFolderAccess(dir / "shared", false), "");
  for (const std::string& location : locations) {
    auto opened = platform::OpenedDirectory::OpenLocation(location, platform::LocationLinks::Trusted);
    EXPECT_TRUE(opened.ok()) << location << ": " << opened.error().Message();
  }
}

}  // namespace
