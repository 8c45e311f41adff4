/*
 * Turns command-line words into boolean switch values, or into a message and exit status when
 * start-up should stop. ParseSwitches fills a SwitchValues built from the definitions, reading
 * words from left to right and giving up at the first bad one. Errors carry the usage text after
 * their own line, and a bad value passes through Quote so that it stays readable in the message.
 */
#include "cli/SwitchParser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/Utf8.h"

namespace cli {
namespace {

// Matches whole words with exact case: "True" and "TRUE" count, while "tRUE", "yes" and an empty
// text give nothing, which ParseSwitches reports as an error.
std::optional<bool> ParseTruthValue(std::string_view text) {
  static constexpr std::array<std::string_view, 6> yes{"1", "t", "T", "true", "TRUE", "True"};
  static constexpr std::array<std::string_view, 6> no{"0", "f", "F", "false", "FALSE", "False"};
  if (std::find(yes.begin(), yes.end(), text) != yes.end()) return true;
  if (std::find(no.begin(), no.end(), text) != no.end()) return false;
  return std::nullopt;
}

SwitchExit Failure(const std::string& message, std::string_view programName,
                   std::span<const SwitchDefinition> definitions) {
  return SwitchExit{message + "\n" + Usage(programName, definitions), 2};
}

// Characters that print as nothing or move text around: shown escaped so that
// a bad value stays visible in the message.
bool IsInvisible(char32_t c) {
  return (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x061C || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
         (c >= 0xE000 && c <= 0xF8FF) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xFFFE || c == 0xFFFF ||
         c >= 0xF0000;
}

// Writes exactly `digits` lower-case hex digits, highest first, padding with zeros and dropping
// higher bits: 0x1b with 4 digits gives 001b.
void AppendHex(std::string& out, char32_t value, int digits) {
  static constexpr std::string_view hex = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

}  // namespace

// Entering each name as false makes the map's keys the list of defined switches, which IsDefined
// relies on.
SwitchValues::SwitchValues(std::span<const SwitchDefinition> definitions) {
  for (const auto& definition : definitions) values_.emplace(definition.name, false);
}

bool SwitchValues::IsSet(std::string_view name) const {
  auto found = values_.find(name);
  return found != values_.end() && found->second;
}

// The lookup is not checked, so the name must be defined; ParseSwitches asks IsDefined first.
void SwitchValues::Set(std::string_view name, bool value) { values_.find(name)->second = value; }

bool SwitchValues::IsDefined(std::string_view name) const { return values_.find(name) != values_.end(); }

std::variant<SwitchValues, SwitchExit> ParseSwitches(std::string_view programName,
                                                     std::span<const SwitchDefinition> definitions,
                                                     std::span<const std::string> arguments) {
  SwitchValues values(definitions);
  std::size_t switchWords = 0;
  for (const std::string& word : arguments) {
    if (word.size() < 2 || word[0] != '-') break;
    ++switchWords;
    std::size_t hyphens = 1;
    if (word[1] == '-') {
      // A bare "--" is already counted above, so ParsedCount includes it; a lone "-" stopped
      // earlier, uncounted.
      if (word.size() == 2) break;
      hyphens = 2;
    }
    std::string_view name = std::string_view(word).substr(hyphens);
    // The name has at least one character here, so name[0] exists. Words such as "---x" and "-=1"
    // are refused.
    if (name[0] == '-' || name[0] == '=') return Failure("bad flag syntax: " + word, programName, definitions);

    std::optional<std::string_view> value;
    if (auto equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    if (!values.IsDefined(name)) {
      // Help is recognised only when no switch of that name is defined, and a value after "=" is
      // ignored.
      if (name == "h" || name == "help") return SwitchExit{Usage(programName, definitions), 0};
      return Failure("flag provided but not defined: -" + std::string(name), programName, definitions);
    }
    // No "=" means true, but "-scan=" has an empty value and fails. A repeated switch keeps its
    // last value.
    auto parsed = value ? ParseTruthValue(*value) : std::optional<bool>(true);
    if (!parsed) {
      return Failure("invalid boolean value " + Quote(*value) + " for -" + std::string(name) + ": parse error",
                     programName, definitions);
    }
    values.Set(name, *parsed);
  }
  values.SetParsedCount(switchWords);
  return values;
}

std::string Usage(std::string_view programName, std::span<const SwitchDefinition> definitions) {
  std::vector<const SwitchDefinition*> sorted;
  for (const auto& definition : definitions) sorted.push_back(&definition);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });

  std::string usage = "Usage of " + std::string(programName) + ":\n";
  for (const auto* definition : sorted) usage += "  -" + definition->name + "\n    \t" + definition->help + "\n";
  return usage;
}

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    auto character = platform::DecodeUtf8(text.substr(at));
    const char32_t c = character.codePoint;
    if (!character.valid) {
      quoted += "\\x";
      AppendHex(quoted, c, 2);
    } else if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr std::string_view named = "abtnvfr";  // \a is 7 ... \r is 13
      // Tab is 9, so index 2 gives "t"; ESC, 0x1b, has no letter and becomes \x1b.
      if (c >= 7 && c <= 13) {
        quoted += '\\';
        quoted += named[c - 7];
      } else {
        quoted += "\\x";
        AppendHex(quoted, c, 2);
      }
    } else if (IsInvisible(c)) {
      quoted += c > 0xFFFF ? "\\U" : "\\u";
      AppendHex(quoted, c, c > 0xFFFF ? 8 : 4);
    } else {
      quoted.append(text.substr(at, character.length));
    }
    at += character.length;
  }
  quoted += '"';
  return quoted;
}

}  // namespace cli
