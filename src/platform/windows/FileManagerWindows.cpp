/*
 * Builds the command that has Explorer select `path`, based on the Windows folder.
 */
#include "platform/FileManager.h"
#include "platform/WindowsCommandLine.h"
#include "platform/windows/WindowsFolder.h"

namespace platform {

Command ShowInFileManagerCommand(const std::string& path) {
  return ExplorerSelectCommand(windows::WindowsFolder(), path);
}

}  // namespace platform
