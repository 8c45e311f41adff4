#pragma once

#include <string>
#include <string_view>

namespace platform {

// The platform's path joining: the non-empty parts joined with one separator
// and the result cleaned lexically. Empty when every part is empty.
std::string JoinPath(std::string_view first, std::string_view second);

// What joining `directory` with the name of one of its entries puts before
// the name: the directory with a separator after it, or a root such as "/"
// or "C:\\" as it is. Entry names are single path elements, so joining one
// only appends it to this.
std::string ChildPrefix(std::string_view directory);

// The text after the last separator of `path` ("/", and on Windows "\\" as
// well); the whole path when it has none.
std::string_view LastPathElement(std::string_view path);

// Lexical clean-up: separators normalised and collapsed, "." removed, ".."
// resolved against the preceding element and never above a root. An empty
// path becomes ".".
std::string CleanPath(std::string_view path);

// Whether the system can open a path this long: below PATH_MAX bytes on
// POSIX systems, at most 32,767 UTF-16 units on Windows (each code point of
// WTF-8 text beyond U+FFFF takes two).
bool IsOpenablePathLength(std::string_view path);

}  // namespace platform
