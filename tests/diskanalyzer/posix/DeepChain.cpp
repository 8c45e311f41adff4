/*
 * Builds and removes chains of directories through calls relative to an open parent, so the path
 * given to a call does not grow with the depth. Building goes down in a loop; removal recurses
 * down and deletes on the way back up.
 */
#include "DeepChain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>

namespace testsupport {
namespace {

void WriteAt(int dirFd, const char* name, std::string_view contents) {
  int file = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  ::close(file);
}

}  // namespace

void MakeDeepChain(const std::string& root, const std::string& name, int depth) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < depth && fd >= 0; ++level) {
    WriteAt(fd, "file", "1");
    ASSERT_EQ(::mkdirat(fd, "zz-side", 0755), 0);
    int side = ::openat(fd, "zz-side", O_RDONLY | O_DIRECTORY);
    WriteAt(side, "f", "12");
    ::close(side);
    // The child is opened through its parent before the parent is closed, so two descriptors are
    // enough at any depth. The innermost directory stays empty.
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(fd);
}

void RemoveDeepChain(int parentFd, const std::string& name) {
  int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return;
  // Deeper levels go first, as AT_REMOVEDIR takes only an empty directory.
  RemoveDeepChain(fd, name);
  int side = ::openat(fd, "zz-side", O_RDONLY | O_DIRECTORY);
  ::unlinkat(side, "f", 0);
  ::close(side);
  ::unlinkat(fd, "zz-side", AT_REMOVEDIR);
  ::unlinkat(fd, "file", 0);
  ::close(fd);
  ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace testsupport
