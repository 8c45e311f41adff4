#pragma once

#include <string>
#include <vector>

namespace platform {

// A program and its arguments, started as given: no shell, no quoting by hand.
struct Command {
  std::string program;
  std::vector<std::string> arguments;
  // Windows only, empty elsewhere: written after the quoted arguments exactly
  // as it stands, for a program that reads its command line its own way.
  std::string nativeArguments = {};

  friend bool operator==(const Command&, const Command&) = default;
};

// How this system shows `path` in its file manager. Windows: the Windows
// folder's explorer.exe by its full path, with the entry selected. Elsewhere
// the desktop's opener on the folder that holds the path ("xdg-open" parent),
// the nearest that needs no session bus.
Command ShowInFileManagerCommand(const std::string& path);

}  // namespace platform
