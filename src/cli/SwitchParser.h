#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// The switch parser both programs share. It only computes: the caller prints
// a SwitchExit's message on standard error and ends with its status.
namespace cli {

// One truth-valued switch, false unless given.
struct SwitchDefinition {
  std::string name;  // without the hyphen
  std::string help;
};

class SwitchValues {
 public:
  explicit SwitchValues(std::span<const SwitchDefinition> definitions);

  // False for a switch that was not given or is not defined.
  bool IsSet(std::string_view name) const;
  // Only for defined names.
  void Set(std::string_view name, bool value);
  bool IsDefined(std::string_view name) const;

  // How many leading arguments the parser read as switches, a closing "--"
  // included; it left the rest alone. The windowed program hands only these
  // to the toolkit.
  std::size_t ParsedCount() const { return parsedCount_; }
  void SetParsedCount(std::size_t count) { parsedCount_ = count; }

 private:
  std::map<std::string, bool, std::less<>> values_;
  std::size_t parsedCount_ = 0;
};

// Parsing ended the start-up: `message` goes to standard error, then the
// process ends with `exitStatus` (0 for a help request, 2 for an error).
struct SwitchExit {
  std::string message;
  int exitStatus = 2;
};

// Parses the arguments after the program name. Switches take one or two
// hyphens and an optional "=value"; parsing stops at the first word that is
// not a switch, at "-" and after "--", and the rest is left alone.
std::variant<SwitchValues, SwitchExit> ParseSwitches(std::string_view programName,
                                                     std::span<const SwitchDefinition> definitions,
                                                     std::span<const std::string> arguments);

// "Usage of <program>:" and every switch with its help text, sorted by name.
std::string Usage(std::string_view programName, std::span<const SwitchDefinition> definitions);

// The text in double quotes with quotes, backslashes, control and invisible
// characters and invalid UTF-8 bytes escaped; other characters stay as they are.
std::string Quote(std::string_view text);

}  // namespace cli
