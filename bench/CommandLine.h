#pragma once

// What every benchmark program does with its command line: --help (or -h)
// anywhere prints the usage and ends well; numbers are whole decimal numbers
// or refused, so that no option is ever taken for a path or a count.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace bench {

// True after printing `usage` to standard output when an argument asks for it.
inline bool printedHelp(int argc, char** argv, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s", usage);
      return true;
    }
  }
  return false;
}

// The whole of `text` as a number, or nothing.
inline std::optional<std::uint64_t> wholeNumber(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

// Prints `usage` to standard error; the status for a command line refused.
inline int refused(const char* usage) {
  std::fprintf(stderr, "%s", usage);
  return 2;
}

}  // namespace bench
