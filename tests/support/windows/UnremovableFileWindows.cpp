/*
 * Writes an empty file and keeps it open through a HeldFile, so that removing it fails with a
 * sharing violation.
 */
#include <windows.h>

#include "HeldFile.h"
#include "UnremovableFile.h"
#include "platform/Path.h"
#include "platform/windows/SystemError.h"

namespace testsupport {

struct UnremovableFile::Holder {
  explicit Holder(const std::string& path) : file(path) {}
  HeldFile file;
};

UnremovableFile::UnremovableFile(const TempDir& dir) : directory_(dir / "unremovable"), name_("held.tmp") {
  dir.WriteFile("unremovable/held.tmp", "");
  // Only now, because HeldFile opens existing files only.
  holder_ = std::make_unique<Holder>(path());
}

// Defined here, where Holder is complete, as unique_ptr needs to delete it.
UnremovableFile::~UnremovableFile() = default;

std::string UnremovableFile::path() const { return platform::JoinPath(directory_, name_); }

std::string UnremovableFile::reason() const { return platform::windows::SystemMessage(ERROR_SHARING_VIOLATION); }

}  // namespace testsupport
