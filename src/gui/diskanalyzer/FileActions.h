#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/FileManager.h"

class QWidget;

namespace gui {

// Starts a program with its arguments and returns at once, keeping no handle:
// whether it started. Replaceable so that tests never start a real file manager.
using ProcessLauncher = std::function<bool(const platform::Command& command)>;

// The real launcher.
bool startDetachedProcess(const platform::Command& command);

// Shows `path` in the system's file manager (Explorer with the entry selected),
// or says in a box (parent: `parent`) that there is none to start. An empty
// path does nothing.
void openContainingFolder(const std::string& path, const ProcessLauncher& launch, QWidget* parent);

// Puts exactly `text` on the clipboard. An empty text does nothing.
void copyToClipboard(const std::string& text);

// Modal "Properties" box with the path.
void showProperties(const std::string& path);

// Removes the directory at `path` with everything below it through
// platform::RemoveTree: never following a link, never crossing into another
// file system, never changing a file's mode. Only a real directory is removed:
// a link or a file found at `path` is refused and left alone. A path that no
// longer exists counts as removed.
platform::MaybeError deleteDirectoryRecursive(const std::string& path);

// Removes the file at `path` only while it is still a regular file of `size`
// bytes, checked and removed relative to one opening of its directory: a
// link, a directory or a file of another size found there is refused and
// left alone, and a link swapped in after the check goes as itself, its
// target untouched. A file that no longer exists counts as removed.
platform::MaybeError deleteFile(const std::string& path, std::int64_t size);

// Whether `path` is a file-system root or one of the `drives` offered for
// analysis: no action of the tree ever removes a whole drive or volume.
bool isVolumeRoot(const std::string& path, const std::vector<std::string>& drives);

// Moves a path to the system's recycle bin: an error saying why when the
// volume has none or the move failed. Replaceable so that tests never fill
// the user's own.
using TrashFunction = std::function<platform::MaybeError(const std::string& path)>;

// The real one: Windows' shell operation with undo, the freedesktop trash
// elsewhere (QFile::moveToTrash). It refuses to delete what it cannot recycle.
platform::MaybeError moveToSystemTrash(const std::string& path);

// Asks the user (parent: `parent`) and moves the directory at `path` to the
// recycle bin through `trash`. Where that fails it says why and asks whether
// to delete the directory permanently instead (Cancel being the default) and,
// on Yes, does so as deleteDirectoryRecursive does. Only a real directory is
// moved: a link or a file found at `path` is refused; a path that no longer
// exists counts as moved. An error of the kind Cancelled when the user
// declined either box.
platform::MaybeError moveToRecycleBin(const std::string& path, const TrashFunction& trash, QWidget* parent);

// The same for the regular file of `size` bytes at `path`, deleted
// permanently as deleteFile does; a link, a directory or a file of another
// size found there is refused.
platform::MaybeError moveFileToRecycleBin(const std::string& path, std::int64_t size, const TrashFunction& trash,
                                          QWidget* parent);

}  // namespace gui
