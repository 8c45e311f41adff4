/*
 * Builds the xdg-open command for path's parent, without running it.
 */
#include "platform/FileManager.h"
#include "platform/Path.h"

namespace platform {

Command ShowInFileManagerCommand(const std::string& path) { return Command{"xdg-open", {JoinPath(path, "..")}}; }

}  // namespace platform
