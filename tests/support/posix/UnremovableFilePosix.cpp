#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "UnremovableFile.h"
#include "platform/Path.h"

namespace testsupport {

struct UnremovableFile::Holder {};

UnremovableFile::UnremovableFile(const TempDir&) : directory_("/proc/self"), name_("comm") {}

UnremovableFile::~UnremovableFile() = default;

std::string UnremovableFile::path() const { return platform::JoinPath(directory_, name_); }

// Root may write to the directory but the file system refuses; anyone else
// is refused by the directory's permission bits first.
std::string UnremovableFile::reason() const {
  return std::generic_category().message(::geteuid() == 0 ? EPERM : EACCES);
}

}  // namespace testsupport
