// Which links on a location's way may be passed, by the owners and access of
// the link and the folder holding it. The rule, and the walk of a way that
// applies it, are given the security Windows would read, built here: Wine
// cannot give a link an owner other than the user it runs as (the test of
// OpenedDirectory::OpenLocation under Windows tries, and skips under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "DirectoryLink.h"
#include "TempDir.h"
#include "platform/windows/LinkTrust.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/TrustedWay.h"

namespace {

using platform::windows::FolderSecurity;
using platform::windows::MayPassLink;

using Sid = std::vector<BYTE>;

Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
  DWORD size = SECURITY_MAX_SID_SIZE;
  Sid sid(size);
  EXPECT_TRUE(::CreateWellKnownSid(type, nullptr, sid.data(), &size));
  sid.resize(size);
  return sid;
}

// A local account's SID, S-1-5-21-1-2-3-<rid>.
Sid Account(DWORD rid) {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID made = nullptr;
  EXPECT_TRUE(::AllocateAndInitializeSid(&authority, 5, SECURITY_NT_NON_UNIQUE, 1, 2, 3, rid, 0, 0, 0, &made));
  Sid sid(static_cast<const BYTE*>(made), static_cast<const BYTE*>(made) + ::GetLengthSid(made));
  ::FreeSid(made);
  return sid;
}

struct Grant {
  const Sid* who;
  ACCESS_MASK rights;
  BYTE inheritance = 0;
};

// A DACL of allowing entries, in a buffer of its own.
std::vector<BYTE> AccessList(std::initializer_list<Grant> grants) {
  std::vector<BYTE> list(2048);
  auto* acl = reinterpret_cast<PACL>(list.data());
  EXPECT_TRUE(::InitializeAcl(acl, static_cast<DWORD>(list.size()), ACL_REVISION));
  for (const Grant& grant : grants) {
    EXPECT_TRUE(::AddAccessAllowedAceEx(acl, ACL_REVISION, grant.inheritance, grant.rights,
                                        const_cast<BYTE*>(grant.who->data())));
  }
  return list;
}

TEST(WindowsLinkTrust, AnotherUsersLinkIsPassedOnlyWhereNobodyElseMayAddEntries) {
  Sid caller = Account(1001);
  Sid other = Account(1002);
  Sid administrators = WellKnown(WinBuiltinAdministratorsSid);
  Sid system = WellKnown(WinLocalSystemSid);
  Sid users = WellKnown(WinBuiltinUsersSid);
  Sid authenticated = WellKnown(WinAuthenticatedUserSid);
  Sid everyone = WellKnown(WinWorldSid);
  Sid ownerRights = WellKnown(WinCreatorOwnerRightsSid);
  constexpr BYTE kChildrenOnly = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE;

  // A drive's root as Windows sets it up: any signed-in user may make a
  // folder (or a junction) there, and change what they made below it.
  const std::vector<BYTE> driveRoot = AccessList({{&administrators, FILE_ALL_ACCESS},
                                                  {&system, FILE_ALL_ACCESS},
                                                  {&users, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE},
                                                  {&authenticated, FILE_ADD_SUBDIRECTORY},
                                                  {&authenticated, FILE_GENERIC_WRITE | DELETE, kChildrenOnly}});
  // Only the caller and the system's own may add entries; others may read,
  // and add to what is made below it, not to the folder itself.
  const std::vector<BYTE> privateFolder = AccessList({{&caller, FILE_ALL_ACCESS},
                                                      {&administrators, FILE_ALL_ACCESS},
                                                      {&system, GENERIC_ALL},
                                                      {&ownerRights, FILE_ALL_ACCESS},
                                                      {&everyone, FILE_GENERIC_READ},
                                                      {&users, FILE_ADD_FILE, kChildrenOnly}});
  const std::vector<BYTE> othersMayChangeAccess = AccessList({{&caller, FILE_ALL_ACCESS}, {&users, WRITE_DAC}});
  const std::vector<BYTE> everyoneWrites = AccessList({{&caller, FILE_ALL_ACCESS}, {&everyone, GENERIC_WRITE}});

  struct Case {
    const char* name;
    const Sid* linkOwner;
    const Sid* folderOwner;
    const std::vector<BYTE>* access;  // null: a null DACL
    bool accessKnown;
    bool passed;
  };
  const Case cases[] = {
      {"another user's link at a drive's root", &other, &system, &driveRoot, true, false},
      {"the caller's own link there", &caller, &system, &driveRoot, true, true},
      {"the administrators' link there", &administrators, &system, &driveRoot, true, true},
      {"the system's link there", &system, &system, &driveRoot, true, true},
      {"a link by the folder's owner, where everyone writes", &other, &other, &everyoneWrites, true, true},
      {"another user's link where everyone writes", &other, &caller, &everyoneWrites, true, false},
      {"another user's link where only trusted users add entries", &other, &caller, &privateFolder, true, true},
      {"another user's link where others may change the access", &other, &caller, &othersMayChangeAccess, true, false},
      {"another user's link in a folder open to everyone (no DACL)", &other, &caller, nullptr, true, false},
      {"another user's link in a folder whose access cannot be read", &other, nullptr, &privateFolder, false, false},
  };
  for (const Case& c : cases) {
    FolderSecurity folder;
    folder.owner = c.folderOwner ? const_cast<BYTE*>(c.folderOwner->data()) : nullptr;
    folder.access = c.access ? reinterpret_cast<PACL>(const_cast<BYTE*>(c.access->data())) : nullptr;
    folder.accessKnown = c.accessKnown;
    EXPECT_EQ(MayPassLink(const_cast<BYTE*>(c.linkOwner->data()), folder, caller.data()), c.passed) << c.name;
  }
}

// The walk of a real way through a real link, with the security of the
// link and its folder given as Windows would read it.
TEST(WindowsTrustedWay, ALinkOnTheWayIsJudgedByItsOwnersAndItsFoldersAccess) {
  testsupport::TempDir dir;
  dir.WriteFile("target/inside/junk.tmp", "junk");
  dir.MakeDirectory("shared");
  testsupport::DirectoryLink link(dir / "shared/link", dir / "target");
  if (!link.failure().empty()) GTEST_SKIP() << "no link here: " << link.failure();

  Sid caller = platform::windows::ProcessUser();
  ASSERT_FALSE(caller.empty());
  Sid other = Account(1002);
  Sid users = WellKnown(WinBuiltinUsersSid);
  Sid administrators = WellKnown(WinBuiltinAdministratorsSid);
  const std::vector<BYTE> shared = AccessList({{&administrators, FILE_ALL_ACCESS}, {&users, FILE_ADD_SUBDIRECTORY}});
  const std::vector<BYTE> closed = AccessList({{&administrators, FILE_ALL_ACCESS}, {&caller, FILE_ALL_ACCESS}});
  const std::wstring folder = platform::windows::SystemPath("open", dir / "shared").value();

  struct Case {
    const char* name;
    const Sid* linkOwner;
    const Sid* folderOwner;
    const std::vector<BYTE>* access;
    bool passed;
  };
  const Case cases[] = {
      {"another user's link where others add entries", &other, &administrators, &shared, false},
      {"this user's own link there", &caller, &administrators, &shared, true},
      {"the folder owner's link there", &other, &other, &shared, true},
      {"another user's link where nobody else adds entries", &other, &administrators, &closed, true},
  };
  const std::string planted = "passes through a link that another user made in a shared folder";
  for (const Case& c : cases) {
    for (const std::string& location : {dir / "shared/link/inside", dir / "shared/link"}) {
      SCOPED_TRACE(std::string(c.name) + ": " + location);
      std::vector<std::wstring> askedAbout;
      const platform::windows::LinkSecurityReader read = [&](HANDLE, const std::wstring& holder, const std::string&) {
        askedAbout.push_back(holder);
        return platform::Result<platform::windows::LinkSecurity>(
            platform::windows::LinkSecurity{*c.linkOwner, *c.folderOwner, *c.access, true});
      };
      std::vector<platform::windows::ScopedHandle> held;
      const auto refused =
          platform::windows::HoldTrustedWay(platform::windows::SystemPath("open", location).value(), location, false,
                                            platform::MissingDirectories::Fail, held, read);
      EXPECT_EQ(askedAbout, std::vector<std::wstring>{folder});
      if (c.passed) {
        EXPECT_FALSE(refused) << refused->Message();
      } else {
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Message(), "open " + location + ": " + planted);
      }
    }
  }

  // A way without a link asks nobody.
  std::vector<platform::windows::ScopedHandle> held;
  const auto passed = platform::windows::HoldTrustedWay(
      platform::windows::SystemPath("open", dir / "target/inside").value(), dir / "target/inside", false,
      platform::MissingDirectories::Fail, held,
      [](HANDLE, const std::wstring&, const std::string&) -> platform::Result<platform::windows::LinkSecurity> {
        ADD_FAILURE() << "asked about a link that is not there";
        return platform::windows::LinkSecurity{};
      });
  EXPECT_FALSE(passed) << passed->Message();
}

}  // namespace
