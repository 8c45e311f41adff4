#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument written for a Windows command line so that the program's
// parser (CommandLineToArgvW, the C runtime's) reads it back unchanged:
// quoted when it is empty or holds a blank, tab, line end or double quote,
// with backslashes doubled before a quote and inner quotes escaped.
std::string QuoteWindowsArgument(std::string_view argument);

// The arguments quoted one by one and joined with single blanks.
std::string JoinWindowsArguments(const std::vector<std::string>& arguments);

}  // namespace platform
