#include <optional>
#include <string_view>

#include "platform/Utf8.h"
#include "scanner/Scanner.h"

namespace scanner {
namespace {

// Orders characters for class ranges; an invalid byte sorts after every code
// point and equals only the same byte.
char32_t OrderKey(const platform::Utf8Character& character) {
  return character.valid ? character.codePoint : 0x110000 + character.codePoint;
}

struct ClassOutcome {
  bool wellFormed = false;
  std::size_t end = 0;  // just past the closing bracket
  bool matches = false;
};

// Reads the class that opens at `pattern[open]` and, given a character,
// tells whether the class takes it.
ClassOutcome ReadClass(std::string_view pattern, std::size_t open, std::optional<char32_t> key) {
  ClassOutcome outcome;
  std::size_t at = open + 1;
  bool negated = false;
  if (at < pattern.size() && pattern[at] == '^') {
    negated = true;
    ++at;
  }
  bool inClass = false;
  for (std::size_t items = 0;; ++items) {
    if (at >= pattern.size()) return outcome;  // unclosed
    if (pattern[at] == ']') {
      if (items == 0) return outcome;  // empty class
      ++at;
      break;
    }
    auto low = platform::DecodeUtf8(pattern.substr(at));
    at += low.length;
    auto high = low;
    if (at < pattern.size() && pattern[at] == '-') {
      if (at + 1 >= pattern.size() || pattern[at + 1] == ']') return outcome;  // range without upper end
      high = platform::DecodeUtf8(pattern.substr(at + 1));
      at += 1 + high.length;
    }
    if (key && OrderKey(low) <= *key && *key <= OrderKey(high)) inClass = true;
  }
  outcome.wellFormed = true;
  outcome.end = at;
  outcome.matches = inClass != negated;
  return outcome;
}

bool IsWellFormed(std::string_view pattern) {
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern[at] != '[') {
      ++at;  // bytes of multi-byte characters are never '['
      continue;
    }
    auto outcome = ReadClass(pattern, at, std::nullopt);
    if (!outcome.wellFormed) return false;
    at = outcome.end;
  }
  return true;
}

// Matches the single-character element at pattern[at] (anything but '*')
// against the character at the start of `rest`; returns the element's end.
std::optional<std::size_t> MatchElement(std::string_view pattern, std::size_t at, std::string_view rest,
                                        const platform::Utf8Character& character) {
  switch (pattern[at]) {
    case '?': return at + 1;
    case '[': {
      auto outcome = ReadClass(pattern, at, OrderKey(character));
      if (!outcome.matches) return std::nullopt;
      return outcome.end;
    }
    default: {
      auto literal = platform::DecodeUtf8(pattern.substr(at));
      if (pattern.substr(at, literal.length) != rest.substr(0, character.length)) return std::nullopt;
      return at + literal.length;
    }
  }
}

// Every element but '*' takes exactly one character, so remembering only the
// last star and letting it take one more character on a mismatch finds a
// match whenever one exists.
bool MatchWellFormed(std::string_view name, std::string_view pattern) {
  std::size_t at = 0;
  std::size_t position = 0;
  std::optional<std::size_t> starAt;
  std::size_t starPosition = 0;
  while (position < name.size()) {
    if (at < pattern.size() && pattern[at] == '*') {
      starAt = ++at;
      starPosition = position;
      continue;
    }
    auto character = platform::DecodeUtf8(name.substr(position));
    if (at < pattern.size()) {
      if (auto next = MatchElement(pattern, at, name.substr(position), character)) {
        at = *next;
        position += character.length;
        continue;
      }
    }
    if (!starAt) return false;
    starPosition += platform::DecodeUtf8(name.substr(starPosition)).length;
    position = starPosition;
    at = *starAt;
  }
  while (at < pattern.size() && pattern[at] == '*') ++at;
  return at == pattern.size();
}

}  // namespace

platform::Result<bool> matchPattern(const std::string& name, const std::string& pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (!IsWellFormed(pattern)) return platform::Error("malformed pattern: " + pattern);
  return MatchWellFormed(name, pattern);
}

}  // namespace scanner
