/*
 * Changes owner and process ids only when the effective user is root.
 */
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

#include "OrdinaryUser.h"

namespace fs = std::filesystem;

namespace testsupport {

void GiveToOrdinaryUser(const std::string& root) {
  if (::geteuid() != 0) return;
  (void)::lchown(root.c_str(), kNobody, kNobody);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    (void)::lchown(entry.path().c_str(), kNobody, kNobody);
  }
}

// The group goes first: once the user is changed, the right to change the group is gone. The
// destructor below goes the other way round for the same reason.
bool BecomeOrdinaryUserForGood() { return ::geteuid() != 0 || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0); }

RunAsOrdinaryUser::RunAsOrdinaryUser() {
  if (::geteuid() == 0) switched_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
}

RunAsOrdinaryUser::~RunAsOrdinaryUser() {
  if (switched_) {
    (void)::seteuid(0);
    (void)::setegid(0);
  }
}

}  // namespace testsupport
