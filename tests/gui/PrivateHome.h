#pragma once

#include <QtTest>
#include <optional>
#include <string>

#include "TempDir.h"
#include "platform/Environment.h"

namespace guitest {

// Points the home directory, USERPROFILE and HOME alike, at a fresh
// temporary folder while it lives: the Disk Analyzer page reads and writes
// its cache files there, never in the user's own profile.
class PrivateHome {
 public:
  PrivateHome() : savedProfile_(platform::GetEnvironment("USERPROFILE")), savedHome_(platform::GetEnvironment("HOME")) {
    if (!platform::SetEnvironment("USERPROFILE", dir_.path()) || !platform::SetEnvironment("HOME", dir_.path())) {
      qFatal("cannot point the home directory at %s", dir_.path().c_str());
    }
  }
  ~PrivateHome() {
    platform::SetEnvironment("USERPROFILE", savedProfile_.value_or(""));
    platform::SetEnvironment("HOME", savedHome_.value_or(""));
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& relative) const { return dir_ / relative; }
  const testsupport::TempDir& dir() const { return dir_; }

 private:
  testsupport::TempDir dir_;
  std::optional<std::string> savedProfile_;
  std::optional<std::string> savedHome_;
};

}  // namespace guitest
