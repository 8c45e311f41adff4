#pragma once

#include <string>
#include <vector>

namespace platform {

// A program and its arguments, started as given: no shell, no quoting by hand.
struct Command {
  std::string program;
  std::vector<std::string> arguments;
};

// How this system shows `path` in its file manager. Windows: Explorer with the
// entry selected ("explorer" "/select," path). Elsewhere the desktop's opener
// on the folder that holds the path ("xdg-open" parent), the nearest that
// needs no session bus.
Command ShowInFileManagerCommand(const std::string& path);

}  // namespace platform
