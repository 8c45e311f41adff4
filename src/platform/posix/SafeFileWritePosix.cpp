#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Path.h"
#include "platform/SafeFileWrite.h"
#include "platform/posix/SystemError.h"
#include "platform/posix/WriteAll.h"

namespace platform {
namespace {

using posix::SystemError;

bool IsOneElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A plain file that nobody else can reach: this effective user's, and under
// no other name, so no file elsewhere (a hard link to it) changes with it.
bool IsOwnPlainFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

MaybeError WriteOpened(int fd, std::string_view contents, const std::string& path) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return SystemError("stat", path, errno);
  if (!IsOwnPlainFile(info)) return Error("write " + path + ": not a regular file owned by this user alone");
  if (::ftruncate(fd, 0) != 0) return SystemError("truncate", path, errno);
  return posix::WriteAll(fd, contents, path);
}

}  // namespace

MaybeError WriteNewOrOwnFile(const std::string& directory, const std::string& name, std::string_view contents) {
  const std::string path = JoinPath(directory, name);
  if (!IsOneElement(name)) return SystemError("write", path, EINVAL);
  const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directoryFd < 0) return SystemError("open", directory, errno);
  // No O_TRUNC: what is found there is looked at before anything changes.
  // O_NONBLOCK keeps a pipe planted there from holding the program up.
  const int fd =
      ::openat(directoryFd, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  const int openError = errno;
  ::close(directoryFd);
  if (fd < 0) return SystemError("open", path, openError);
  MaybeError error = WriteOpened(fd, contents, path);
  if (::close(fd) != 0 && !error) error = SystemError("close", path, errno);
  return error;
}

}  // namespace platform
