/*
 * Runs work in a forked child and brings its text back through a pipe, so that changes to the
 * process, such as its user or its mounts, end with the child. The mount helper changes the
 * calling process's own namespace and is therefore meant for such a child.
 */
#include "ForkedChild.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

std::string RunInChild(const std::function<std::string()>& work) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    const std::string output = work();
    const ssize_t written = ::write(pipeEnds[1], output.data(), output.size());
    ::_exit(written == static_cast<ssize_t>(output.size()) ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  // Reads until the write end is closed on both sides, and before waitpid: a child with more text
  // than the pipe holds would otherwise block while the parent waits for it.
  for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, count);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output += "\nchild failed";
  return output;
}

// Returns an empty text on success, else the step that failed and why. Both mount points must
// already exist.
std::string MountInPrivateNamespace(const std::string& bindSource, const std::string& bindPoint,
                                    const std::string& tmpfsPoint) {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
  // Without this, mounts made here would still propagate to a shared parent.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("making mounts private: ") + std::strerror(errno);
  }
  if (::mount(bindSource.c_str(), bindPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return "bind mount on " + bindPoint + ": " + std::strerror(errno);
  }
  if (::mount("tarnwick-test", tmpfsPoint.c_str(), "tmpfs", 0, nullptr) != 0) {
    return "tmpfs on " + tmpfsPoint + ": " + std::strerror(errno);
  }
  return {};
}

}  // namespace testsupport
