#include "scanner/DisplayText.h"

#include <algorithm>

#include "platform/Utf8.h"

namespace scanner {
namespace {

// C0 and C1 controls drive a terminal; the bidirectional controls reorder
// what is shown around them, so that a name could pass for another.
bool Steers(char32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f) || codePoint == 0x061c || codePoint == 0x200e ||
         codePoint == 0x200f || (codePoint >= 0x202a && codePoint <= 0x202e) ||
         (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void AppendEscaped(std::string& shown, std::string_view bytes) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    shown += "\\x";
    shown.push_back(kHexDigits[byte >> 4]);
    shown.push_back(kHexDigits[byte & 0xf]);
  }
}

}  // namespace

std::string DisplayText(std::string_view line) {
  const std::size_t opening = std::min(line.find_first_not_of('\n'), line.size());
  std::string shown(line.substr(0, opening));
  std::string_view rest = line.substr(opening);
  while (!rest.empty()) {
    const platform::Utf8Character character = platform::DecodeUtf8(rest);
    const std::string_view bytes = rest.substr(0, character.length);
    if (character.valid && !Steers(character.codePoint)) {
      shown += bytes;
    } else {
      AppendEscaped(shown, bytes);
    }
    rest.remove_prefix(character.length);
  }
  return shown;
}

}  // namespace scanner
