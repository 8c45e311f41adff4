#pragma once

#include <functional>
#include <string>

#include "platform/Error.h"

namespace platform {

// Called with a directory's path after it has been found to be a directory and
// just before it is opened for removal: the moment an attacker would swap it
// for a link. Tests change the tree here; production passes nothing.
using RemoveTreeProbe = std::function<void(const std::string& directoryPath)>;

// Removes `path` and everything below it. Works relative to opened directory
// handles and never follows a link: a symbolic link or junction is removed as
// itself and its target survives, and a directory swapped for a link while the
// removal runs is removed as that link. Read-only entries are made writable
// first (files and directories alike). A path that does not exist counts as
// removed. The removal goes on past entries it cannot remove and returns the
// first failure, naming the path concerned and the system's reason; whatever
// was removed before stays removed. Deep trees hold a bounded number of
// handles open.
MaybeError RemoveTree(const std::string& path, const RemoveTreeProbe& beforeOpeningDirectory = {});

}  // namespace platform
