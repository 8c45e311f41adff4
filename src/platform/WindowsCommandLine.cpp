/*
 * Builds Windows command line text: arguments are quoted one at a time and joined by blanks, while
 * the Explorer command carries its argument ready quoted, as the general rule would escape its
 * inner quotes.
 */
#include "platform/WindowsCommandLine.h"

#include "platform/WindowsPath.h"

namespace platform {

std::string QuoteWindowsArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    // A run of backslashes is held back until the character after it is known: one before a quote
    // is written as 1 * 2 + 1 = 3, one before a letter stays one.
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  // The closing quote follows: the trailing backslashes must not escape it.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

Command ExplorerSelectCommand(std::string_view windowsFolder, std::string_view path) {
  Command command;
  if (!windowsFolder.empty()) command.program = JoinWindowsPath(windowsFolder, "explorer.exe");
  command.nativeArguments = "/select,\"" + std::string(path) + "\"";
  return command;
}

std::string JoinWindowsArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += QuoteWindowsArgument(arguments[i]);
  }
  return line;
}

}  // namespace platform
