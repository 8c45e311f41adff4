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
// removal runs is removed as that link. It never crosses into another file
// system: on POSIX a directory on another device or mount is left in place,
// unchanged, and reported ("remove <path>: is a mount point of another file
// system, left in place"); on Windows a mounted folder is a reparse point and
// goes as itself. It never changes a file's mode or attributes where anything
// else could see it: POSIX files are unlinked as they are, and a directory in
// the tree gets its owner's read, write and search bits only once an operation
// inside it was refused, and its mode back when the removal leaves it; Windows
// clears a read-only attribute only where the system cannot delete past it,
// and puts it back where the entry stays or other hard links name the file.
// The root of a file system (POSIX "/", Windows a volume such as "C:\"), on
// POSIX a mount point, and a path ending in "." or ".." are refused with
// nothing touched. A path that does not
// exist counts as removed. The removal goes on past entries it cannot remove
// and returns the first failure, naming the path concerned and the system's
// reason; whatever was removed before stays removed. Deep trees hold a bounded
// number of handles open.
MaybeError RemoveTree(const std::string& path, const RemoveTreeProbe& beforeOpeningDirectory = {});

}  // namespace platform
