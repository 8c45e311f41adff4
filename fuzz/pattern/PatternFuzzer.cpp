// Input: a pattern, a NUL byte, a file name. matchPattern must never crash,
// and for patterns without classes it must agree with a plain table-driven
// matcher over the same characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Utf8.h"
#include "scanner/Scanner.h"

namespace {

std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> characters;
  while (!text.empty()) {
    auto length = platform::DecodeUtf8(text).length;
    characters.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return characters;
}

// matches[i][j]: the first i pattern characters match the first j name characters.
bool ReferenceMatch(std::string_view pattern, std::string_view name) {
  auto p = Characters(pattern);
  auto n = Characters(name);
  std::vector<std::vector<char>> matches(p.size() + 1, std::vector<char>(n.size() + 1, 0));
  matches[0][0] = 1;
  for (std::size_t i = 1; i <= p.size(); ++i) {
    for (std::size_t j = 0; j <= n.size(); ++j) {
      if (p[i - 1] == "*") {
        matches[i][j] = matches[i - 1][j] || (j > 0 && matches[i][j - 1]);
      } else if (j > 0) {
        matches[i][j] = matches[i - 1][j - 1] && (p[i - 1] == "?" || p[i - 1] == n[j - 1]);
      }
    }
  }
  return matches[p.size()][n.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto separator = input.find('\0');
  const std::string pattern(input.substr(0, separator));
  const std::string name(separator == std::string_view::npos ? std::string_view() : input.substr(separator + 1));

  auto matched = scanner::matchPattern(name, pattern);
  const bool hasClass = pattern.find('[') != std::string::npos;
  if (!matched.ok()) {
    if (!hasClass) std::abort();  // only a class can be malformed
    return 0;
  }
  const bool shortcut = pattern == "*" || pattern == "*.*";
  if (!hasClass && !shortcut && matched.value() != ReferenceMatch(pattern, name)) std::abort();
  return 0;
}
