#pragma once

#include <QtTest>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "platform/Environment.h"

namespace guitest {

// Points the home directory, USERPROFILE and HOME alike, at a fresh
// temporary folder while it lives: the Disk Analyzer page reads and writes
// its cache files there, never in the user's own profile. The XDG data and
// config homes are blanked so that they follow HOME: a recycle bin or a
// settings file that a test reaches lands in the private folder too.
class PrivateHome {
 public:
  PrivateHome() {
    const std::pair<const char*, std::string> redirections[] = {
        {"USERPROFILE", dir_.path()}, {"HOME", dir_.path()}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}};
    for (const auto& [name, value] : redirections) {
      saved_.emplace_back(name, platform::GetEnvironment(name));
      if (!platform::SetEnvironment(name, value))
        qFatal("cannot set %s for the private home %s", name, dir_.path().c_str());
    }
  }
  ~PrivateHome() {
    for (const auto& [name, value] : saved_) platform::SetEnvironment(name, value.value_or(""));
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& relative) const { return dir_ / relative; }
  const testsupport::TempDir& dir() const { return dir_; }

 private:
  testsupport::TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace guitest
