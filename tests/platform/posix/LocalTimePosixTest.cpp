/*
 * Checks two values taken from the environment: the local offset from UTC, which follows TZ, and
 * the home directory. The variables belong to the whole process, so a test saves them before its
 * first change.
 */
#include <gtest/gtest.h>

#include "platform/Environment.h"
#include "platform/HomeDirectory.h"
#include "platform/LocalTime.h"

using namespace std::chrono;

namespace {

// Restores an environment variable when the test ends.
class SavedVariable {
 public:
  // Members are initialized in the order of their declaration, so value_ is looked up with name_
  // already filled. Swapping the fields would read name_ before it exists.
  explicit SavedVariable(std::string name) : name_(std::move(name)), value_(platform::GetEnvironment(name_)) {}
  ~SavedVariable() { platform::SetEnvironment(name_, value_.value_or("")); }

 private:
  std::string name_;
  std::optional<std::string> value_;
};

TEST(LocalUtcOffset, FollowsTheZoneAndItsDaylightSaving) {
  SavedVariable tz("TZ");
  const auto winter = sys_days{2026y / 1 / 15} + 12h;
  const auto summer = sys_days{2026y / 7 / 15} + 12h;
  platform::SetEnvironment("TZ", "UTC0");
  EXPECT_EQ(platform::LocalUtcOffset(winter), 0s);
  // POSIX zone rules count west as positive: this is UTC+05:30.
  platform::SetEnvironment("TZ", "IST-5:30");
  EXPECT_EQ(platform::LocalUtcOffset(winter), 5h + 30min);
  // Daylight saving runs from the second Sunday of March to the first Sunday of November, so the
  // January date gives -5h and the July date -4h.
  platform::SetEnvironment("TZ", "EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(platform::LocalUtcOffset(winter), -5h);
  EXPECT_EQ(platform::LocalUtcOffset(summer), -4h);
}

TEST(HomeDirectory, UserProfileFirstThenHome) {
  SavedVariable profile("USERPROFILE"), home("HOME");
  platform::SetEnvironment("USERPROFILE", "/profile");
  platform::SetEnvironment("HOME", "/home/user");
  EXPECT_EQ(platform::HomeDirectory(), "/profile");
  // An empty variable counts as missing, so the lookup falls through to HOME.
  platform::SetEnvironment("USERPROFILE", "");
  EXPECT_EQ(platform::HomeDirectory(), "/home/user");
  platform::SetEnvironment("HOME", "");
  EXPECT_EQ(platform::HomeDirectory(), "");
}

}  // namespace
