#pragma once

// The run's settings that an elevated copy of the program gets as the caller
// had them: the elevated start clears the environment (pkexec) or gives the
// copy one of its own (Windows' consent prompt).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The environment variables that make up a run's settings.
inline constexpr const char* kElevatedRunSettings[] = {
    "TARNWICK_SIMULATE",
    "TARNWICK_TESTCREATE",
    "TARNWICK_THREADS",
#ifdef _WIN32
    "TEMP",
    "TMP",
#else
    "TMPDIR",
#endif
};

// A setting's value in the caller's environment; nothing when it is unset.
using SettingLookup = std::function<std::optional<std::string>(const std::string& name)>;

struct RunSetting {
  std::string name;
  std::optional<std::string> value;  // nothing: unset

  friend bool operator==(const RunSetting&, const RunSetting&) = default;
};

// Where no launcher passes an environment along (Windows), the settings ride
// on the copy's command line: one word per setting ahead of its own
// arguments, "-run-setting=NAME=VALUE" for a set one and "-run-setting=NAME"
// for an unset one, so that the copy has exactly the caller's settings.
std::vector<std::string> WithRunSettings(const std::vector<std::string>& arguments, const SettingLookup& lookup);

// Takes the leading run-setting words off `arguments` and returns what they
// carry. A word that names no setting of kElevatedRunSettings ends them and
// stays, as does everything after it.
std::vector<RunSetting> TakeRunSettings(std::vector<std::string>& arguments);

}  // namespace platform
