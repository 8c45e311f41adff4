#pragma once

#include <string>

namespace testsupport {

// Permission bits mean nothing to root, so a test run as root hands its
// temporary tree to an ordinary user and acts as that user. Both do nothing
// for a test that already runs as an ordinary user. POSIX only.

// The ordinary user's and group's id: nobody's.
inline constexpr int kNobody = 65534;

// Gives `root` and everything below it to the ordinary user.
void GiveToOrdinaryUser(const std::string& root);

// Becomes the ordinary user with no way back: for a forked child.
bool BecomeOrdinaryUserForGood();

// Acts as the ordinary user while it lives.
class RunAsOrdinaryUser {
 public:
  RunAsOrdinaryUser();
  RunAsOrdinaryUser(const RunAsOrdinaryUser&) = delete;
  RunAsOrdinaryUser& operator=(const RunAsOrdinaryUser&) = delete;
  ~RunAsOrdinaryUser();
  bool switched() const { return switched_; }

 private:
  bool switched_ = false;
};

}  // namespace testsupport
