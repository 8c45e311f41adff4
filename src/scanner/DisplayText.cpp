#include "scanner/DisplayText.h"

#include <algorithm>

namespace scanner {

std::string DisplayText(std::string_view line) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  const std::size_t opening = std::min(line.find_first_not_of('\n'), line.size());
  std::string shown(line.substr(0, opening));
  for (const char character : line.substr(opening)) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x20 && byte != 0x7f) {
      shown.push_back(character);
    } else {
      shown += "\\x";
      shown.push_back(kHexDigits[byte >> 4]);
      shown.push_back(kHexDigits[byte & 0xf]);
    }
  }
  return shown;
}

}  // namespace scanner
