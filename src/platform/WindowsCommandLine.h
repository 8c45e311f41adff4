#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/FileManager.h"

namespace platform {

// One argument written for a Windows command line so that the program's
// parser (CommandLineToArgvW, the C runtime's) reads it back unchanged:
// quoted when it is empty or holds a blank, tab, line end or double quote,
// with backslashes doubled before a quote and inner quotes escaped.
std::string QuoteWindowsArgument(std::string_view argument);

// The arguments quoted one by one and joined with single blanks.
std::string JoinWindowsArguments(const std::vector<std::string>& arguments);

// Explorer with `path` selected: `windowsFolder`'s explorer.exe, never one
// found by the search order (the program's folder and the working directory
// come first there), and "/select," with the path in quotes as one native
// argument, since Explorer splits its command line at commas that are not
// quoted ("D:\Pics\2019,Rome"). No program when `windowsFolder` is empty.
Command ExplorerSelectCommand(std::string_view windowsFolder, std::string_view path);

}  // namespace platform
