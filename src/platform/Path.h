#pragma once

#include <string>
#include <string_view>

namespace platform {

// The platform's path joining: the non-empty parts joined with one separator
// and the result cleaned lexically. Empty when every part is empty.
std::string JoinPath(std::string_view first, std::string_view second);

// Lexical clean-up: separators normalised and collapsed, "." removed, ".."
// resolved against the preceding element and never above a root. An empty
// path becomes ".".
std::string CleanPath(std::string_view path);

}  // namespace platform
