/*
 * Passes settings along a command line as words placed ahead of the real arguments:
 * WithRunSettings writes one for each listed name, and TakeRunSettings strips them off again. A
 * word without a second "=" means the setting has no value, which stays distinct from an empty
 * value.
 */
#include "platform/ElevatedRunSettings.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

constexpr std::string_view kRunSettingSwitch = "-run-setting=";

bool IsRunSetting(std::string_view name) {
  return std::any_of(std::begin(kElevatedRunSettings), std::end(kElevatedRunSettings),
                     [name](const char* setting) { return name == setting; });
}

// The setting one word carries; nothing when the word is no run-setting word.
std::optional<RunSetting> SettingOf(std::string_view word) {
  if (!word.starts_with(kRunSettingSwitch)) return std::nullopt;
  word.remove_prefix(kRunSettingSwitch.size());
  // Only the first "=" splits, so a value may hold more: "-run-setting=N=a=b" would give name N
  // and value "a=b". Without one, substr takes the whole rest as the name.
  const std::size_t equals = word.find('=');
  RunSetting setting{std::string(word.substr(0, equals)), std::nullopt};
  if (!IsRunSetting(setting.name)) return std::nullopt;
  if (equals != std::string_view::npos) setting.value = std::string(word.substr(equals + 1));
  return setting;
}

}  // namespace

std::vector<std::string> WithRunSettings(const std::vector<std::string>& arguments, const SettingLookup& lookup) {
  std::vector<std::string> words;
  for (const char* name : kElevatedRunSettings) {
    std::string word = std::string(kRunSettingSwitch) + name;
    if (const std::optional<std::string> value = lookup(name)) word.append("=").append(*value);
    words.push_back(std::move(word));
  }
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

std::vector<RunSetting> TakeRunSettings(std::vector<std::string>& arguments) {
  std::vector<RunSetting> settings;
  auto word = arguments.begin();
  for (; word != arguments.end(); ++word) {
    std::optional<RunSetting> setting = SettingOf(*word);
    // The first other word ends the scan, so a similar word after it stays an argument.
    if (!setting) break;
    settings.push_back(std::move(*setting));
  }
  arguments.erase(arguments.begin(), word);
  return settings;
}

}  // namespace platform
