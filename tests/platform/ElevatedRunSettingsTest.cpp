// The run's settings as they ride ahead of an elevated copy's arguments:
// every setting comes back as the caller had it, set, empty or unset, and
// nothing else is taken for one.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/ElevatedRunSettings.h"

namespace {

using platform::RunSetting;
using Arguments = std::vector<std::string>;

// WithRunSettings puts the setting words in front of the arguments, and TakeRunSettings strips
// them from the same vector again. The lookup reads a map, so the real environment plays no part.
TEST(ElevatedRunSettings, EverySettingComesBackAsTheCallerHadItAndTheArgumentsStayAsTheyWere) {
  // The TARNWICK_THREADS value holds quotes, blanks, equals signs and text shaped like a setting
  // word, and must still come back whole. Listed settings missing from this map count as unset.
  const std::map<std::string, std::string> caller{
      {"TARNWICK_SIMULATE", "1"},
      {"TARNWICK_THREADS", "3 \"quoted\" a=b -run-setting=TARNWICK_SIMULATE=0"},
      {platform::kElevatedRunSettings[std::size(platform::kElevatedRunSettings) - 1], ""},
  };
  const auto lookup = [&caller](const std::string& name) -> std::optional<std::string> {
    auto found = caller.find(name);
    return found == caller.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  // The user's own arguments, one of which looks like a setting.
  const Arguments arguments{"-scan", "-run-setting=TARNWICK_SIMULATE=0", ""};

  Arguments words = platform::WithRunSettings(arguments, lookup);
  const std::vector<RunSetting> settings = platform::TakeRunSettings(words);
  EXPECT_EQ(words, arguments);
  // Unset settings come back too, so the count is that of the whole list. Without this check the
  // loop below would pass over missing ones.
  ASSERT_EQ(settings.size(), std::size(platform::kElevatedRunSettings));
  for (const RunSetting& setting : settings) {
    SCOPED_TRACE(setting.name);
    EXPECT_EQ(setting.value, lookup(setting.name));
  }
}

// A bare name means unset. The first word that fits no setting ends the taking, so in the PATH
// case the valid TARNWICK_THREADS word behind it stays as well.
TEST(ElevatedRunSettings, OnlyLeadingWordsNamingASettingAreTaken) {
  const struct {
    const char* name;
    Arguments words;
    std::vector<RunSetting> taken;
    Arguments left;
  } cases[] = {
      {"none", {"-scan"}, {}, {"-scan"}},
      {"set, empty and unset",
       {"-run-setting=TARNWICK_THREADS=2", "-run-setting=TARNWICK_SIMULATE=", "-run-setting=TARNWICK_TESTCREATE",
        "-scan"},
       {{"TARNWICK_THREADS", "2"}, {"TARNWICK_SIMULATE", ""}, {"TARNWICK_TESTCREATE", std::nullopt}},
       {"-scan"}},
      {"another variable ends them",
       {"-run-setting=PATH=C:\\x", "-run-setting=TARNWICK_THREADS=2"},
       {},
       {"-run-setting=PATH=C:\\x", "-run-setting=TARNWICK_THREADS=2"}},
      {"after an argument",
       {"-scan", "-run-setting=TARNWICK_THREADS=2"},
       {},
       {"-scan", "-run-setting=TARNWICK_THREADS=2"}},
      {"a name that only begins like one",
       {"-run-setting=TARNWICK_THREADSX=2"},
       {},
       {"-run-setting=TARNWICK_THREADSX=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // TakeRunSettings shortens its argument in place, so it gets a copy of the const row.
    Arguments words = c.words;
    EXPECT_EQ(platform::TakeRunSettings(words), c.taken);
    EXPECT_EQ(words, c.left);
  }
}

}  // namespace
