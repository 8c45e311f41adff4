#include <gtest/gtest.h>

#include <string>

#include "scanner/DisplayText.h"

namespace {

TEST(DisplayText, BytesThatCouldSteerTheTerminalShowAsHexEscapes) {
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
      // C1 controls, bidirectional controls and bytes that are not UTF-8, each byte escaped.
      {"Found: /tmp/\xc2\x9b"
       "2J\xc2\x85x",
       "Found: /tmp/\\xc2\\x9b2J\\xc2\\x85x"},
      {"Found: /tmp/a\xe2\x80\xaegol.exe", "Found: /tmp/a\\xe2\\x80\\xaegol.exe"},
      {"1. \xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9\xd8\x9c",
       "1. \\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xd8\\x9c"},
      {"Found: /tmp/\x9b\xff\xc3(\xed\xa0\x80", "Found: /tmp/\\x9b\\xff\\xc3(\\xed\\xa0\\x80"},
      // Neighbours of the escaped ranges stay: U+00A0, U+2010, U+202F, U+2065, U+206A, U+061B.
      {"\xc2\xa0\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b",
       "\xc2\xa0\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b"},
      // The line feeds that open a message are its own empty lines.
      {"\nScan complete: Found 2 files", "\nScan complete: Found 2 files"},
      {"\n\nRemoving files...\n", "\n\nRemoving files...\\x0a"},
      {"\n", "\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scanner::DisplayText(c.line), c.shown) << c.line;
}

}  // namespace
