/*
 * Turns the bytes of an ini text into a list of ScanPath entries, taking only the lines below a
 * [scan] heading. ParseScanPaths pulls blocks from a reader, joins the pieces into whole lines and
 * passes each to a SectionReader, which remembers between lines whether it is inside such a
 * section. The overload for a text in memory wraps it in a reader and runs the same loop.
 */
#include "config/ConfigParser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Utf8.h"

namespace config {
namespace {

// Unicode's white space: the ASCII blanks and controls, NEL, no-break space
// and the space separators.
bool IsSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view text) {
  // These starting values stand for "nothing found": a text of white space alone leaves begin past
  // end and gives an empty view. For " a b " they become 1 and 4, which keeps the inner blank.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto character = platform::DecodeUtf8(text.substr(i));
    // A byte that does not decode counts as text, so trimming never drops it.
    if (!character.valid || !IsSpace(character.codePoint)) {
      begin = std::min(begin, i);
      end = i + character.length;
    }
    i += character.length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

// Only ASCII letters lower-case to the letters of "scan" (U+0130 and the
// Kelvin sign fold to other letters), so ASCII folding decides this exactly as
// full Unicode lower-casing would.
bool IsScanSectionName(std::string_view name) {
  constexpr std::string_view scan = "scan";
  return std::equal(name.begin(), name.end(), scan.begin(), scan.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

class SectionReader {
 public:
  void AddLine(std::string_view rawLine) {
    std::string_view line = TrimSpace(rawLine);
    if (line.empty() || line.front() == ';' || line.front() == '#') return;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // Any other heading, "[]" included, ends the section, and a later [scan] resumes it, adding
      // to the same list.
      inScanSection_ = IsScanSectionName(TrimSpace(line.substr(1, line.size() - 2)));
      return;
    }
    if (!inScanSection_) return;
    // The first "=" divides the line, so a pattern may contain more of them but a path cannot.
    // "C:\Logs = a=b*" gives the path "C:\Logs" and the pattern "a=b*".
    auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    entries_.push_back(
        ScanPath{std::string(TrimSpace(line.substr(0, equals))), std::string(TrimSpace(line.substr(equals + 1)))});
  }

  std::vector<ScanPath> TakeEntries() { return std::move(entries_); }

 private:
  bool inScanSection_ = false;
  std::vector<ScanPath> entries_;
};

platform::Error LineTooLong() {
  return platform::Error("line longer than " + std::to_string(kMaxLineLength) + " bytes");
}

}  // namespace

platform::Result<std::vector<ScanPath>> ParseScanPaths(const ByteReader& read) {
  SectionReader sections;
  std::array<char, 64 * 1024> buffer;
  std::string line;
  for (;;) {
    auto count = read(buffer);
    if (!count) return count.error();
    if (count.value() == 0) break;

    std::string_view chunk(buffer.data(), count.value());
    while (!chunk.empty()) {
      const char* feed = static_cast<const char*>(std::memchr(chunk.data(), '\n', chunk.size()));
      std::size_t pieceLength = feed ? static_cast<std::size_t>(feed - chunk.data()) : chunk.size();
      // Checked before appending, so the carried line cannot outgrow the limit even when no line
      // feed ever comes. A carriage return still counts here, as it is removed only afterwards.
      if (line.size() + pieceLength > kMaxLineLength) return LineTooLong();
      line.append(chunk.substr(0, pieceLength));
      // Without a line feed the piece stays in line, and the next block continues it.
      if (!feed) break;
      chunk.remove_prefix(pieceLength + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      sections.AddLine(line);
      line.clear();
    }
  }
  // The last line may end without a line feed.
  if (!line.empty()) sections.AddLine(line);
  return sections.TakeEntries();
}

platform::Result<std::vector<ScanPath>> ParseScanPaths(std::string_view text) {
  // The lambda shortens this function's own copy of the view with each call. Once that is empty,
  // copy returns 0, which is the reader's sign for the end.
  return ParseScanPaths([&text](std::span<char> buffer) -> platform::Result<std::size_t> {
    std::size_t count = text.copy(buffer.data(), buffer.size());
    text.remove_prefix(count);
    return count;
  });
}

}  // namespace config
