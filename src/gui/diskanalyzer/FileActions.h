#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "diskanalyzer/FileStatistics.h"
#include "platform/Error.h"
#include "platform/FileManager.h"
#include "platform/RemovalTarget.h"
#include "platform/Result.h"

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

// Delete in the tree and in the largest files follows one rule: the target
// is reached from a handle on the analysed `root` one name at a time, never
// following a link and never leaving the root's file system
// (platform::RemovalTarget), checked through the handle it is removed
// through, and removed through that handle. What changed since the analysis
// stays, reported as "<path>: changed since the analysis; analyze again".

// A directory of the tree as it is now, found again for Delete: what was
// found there, and the bytes below it measured now, for the question to
// show. An error of kind NotFound when nothing is there any more; a link or
// a file there is "changed since the analysis", and so is another directory
// than the one of `identityDigest` (DirInfo::IdentityDigest) where that is
// not 0.
struct DirectoryRemoval {
  platform::RemovalTarget target;
  platform::EntryState found;
  std::int64_t size = 0;
};
platform::Result<DirectoryRemoval> findDirectoryToRemove(const std::string& root, const std::string& path,
                                                         std::uint64_t identityDigest = 0);

// Removes the directory with everything below it while it is still the one
// found (as platform::RemoveTree removes a tree); every entry left is reported.
platform::RemovalOutcome removeDirectory(const DirectoryRemoval& removal);

// Removes the file only while it is still the one the analysis listed: a
// regular file of the same size and modification time, and the same
// identity where the analysis kept it. A file that no longer exists counts
// as removed. Fit for a background task.
platform::MaybeError deleteFile(const std::string& root, const diskanalyzer::LargeFile& file);

// One of the largest files kept without its identity (a statistics file
// saved before identities were kept), found again for Delete: the entry with
// the identity, size and modification time of the file at its path now,
// which must be a regular file of the listed size and modification time
// ("changed since the analysis" otherwise). Kind NotFound when nothing is there.
platform::Result<diskanalyzer::LargeFile> findFileToRemove(const std::string& root,
                                                           const diskanalyzer::LargeFile& file);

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

// How Delete and Move to Recycle Bin reach the file system: the functions
// above, the system's recycle bin and the type of what is at a path. The
// page's services hold the real ones; tests replace them.
struct RemovalServices {
  std::function<platform::Result<DirectoryRemoval>(const std::string& root, const std::string& path,
                                                   std::uint64_t identityDigest)>
      findDirectory;
  std::function<platform::Result<diskanalyzer::LargeFile>(const std::string& root, const diskanalyzer::LargeFile& file)>
      findFile;
  std::function<platform::RemovalOutcome(const DirectoryRemoval& removal)> removeDirectory;  // on a background task
  std::function<platform::MaybeError(const std::string& root, const diskanalyzer::LargeFile& file)>
      deleteFile;  // called on a background task
  TrashFunction trash;
  std::function<platform::Result<platform::EntryType>(const std::string& path)> entryType;

  static RemovalServices Real();
};

// Asks the user (parent: `parent`) and moves the directory at `path`, of the
// tree analysed from `root`, to the recycle bin through `removal.trash`. It
// counts as moved only when nothing is left at `path` (the system may report
// success for a move the shell abandoned). Where it was not moved it says why
// and asks whether to delete the directory permanently instead (Cancel being
// the default) and, on Yes, removes what `removal.findDirectory` found. Only
// the directory of the analysis is moved: a link, a file or another directory
// (by `identityDigest`, as findDirectoryToRemove checks it) found at `path`
// is refused; a path that no longer exists counts as moved. An error of the
// kind Cancelled when the user declined either box.
platform::MaybeError moveToRecycleBin(const std::string& root, const std::string& path, std::uint64_t identityDigest,
                                      const RemovalServices& removal, QWidget* parent);

// The same for one of the largest files, found again as `removal.findFile`
// finds it (a link, a directory or a file changed since the analysis is
// refused) and deleted permanently through `removal.deleteFile`.
platform::MaybeError moveFileToRecycleBin(const std::string& root, const diskanalyzer::LargeFile& file,
                                          const RemovalServices& removal, QWidget* parent);

}  // namespace gui
