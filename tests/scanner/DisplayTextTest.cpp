#include <gtest/gtest.h>

#include <string>

#include "scanner/DisplayText.h"

namespace {

TEST(DisplayText, ControlBytesInANameShowAsHexEscapes) {
  struct Case {
    std::string line;
    std::string shown;
  };
  const Case cases[] = {
      {"Found: /tmp/a.log (3 B)", "Found: /tmp/a.log (3 B)"},
      {"Found: /tmp/x\n2. /etc/passwd (1 B)", "Found: /tmp/x\\x0a2. /etc/passwd (1 B)"},
      {"Removing: /tmp/\x1b]0;owned\x07\x1b[2J", "Removing: /tmp/\\x1b]0;owned\\x07\\x1b[2J"},
      {std::string("1. a\0b\x01\x1f\x7f", 9), "1. a\\x00b\\x01\\x1f\\x7f"},
      {"  - x\r\ty\n", "  - x\\x0d\\x09y\\x0a"},
      {"Found: /tmp/\xc3\xa9t\xc3\xa9 \x20~", "Found: /tmp/\xc3\xa9t\xc3\xa9  ~"},  // UTF-8 and printable ASCII stay
      // The line feeds that open a message are its own empty lines.
      {"\nScan complete: Found 2 files", "\nScan complete: Found 2 files"},
      {"\n\nRemoving files...\n", "\n\nRemoving files...\\x0a"},
      {"\n", "\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scanner::DisplayText(c.line), c.shown) << c.line;
}

}  // namespace
