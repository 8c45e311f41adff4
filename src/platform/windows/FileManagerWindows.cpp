#include "platform/FileManager.h"

namespace platform {

Command ShowInFileManagerCommand(const std::string& path) { return Command{"explorer", {"/select,", path}}; }

}  // namespace platform
