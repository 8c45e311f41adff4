/*
 * Makes NTFS images and mounts them by running external programs, with no shell except to look a
 * program up. Each program is started by Spawn and reaped by Wait, and Run joins the two for those
 * that end by themselves. A mount instead keeps its ntfs-3g process running for as long as the
 * object lives, so its pid decides what the destructor has to undo.
 */
#include "NtfsImage.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace ntfstest {
namespace {

// Taken by value because argv points into the strings' own writable buffers, which must last until
// the spawn returns. Gives -1 when nothing was started.
pid_t Spawn(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal may interrupt the wait without the child having ended, so only other errors give
    // up.
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal has no exit code and counts as -1, a failure like any nonzero code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Run(std::vector<std::string> words) {
  const pid_t pid = Spawn(std::move(words));
  return pid < 0 ? -1 : Wait(pid);
}

bool OnPath(const std::string& program) { return Run({"sh", "-c", "command -v " + program + " >/dev/null"}) == 0; }

// Whether `path` lies on another device than its parent: a mount is up there.
bool MountedAt(const std::string& path) {
  struct stat self, parent;
  return ::stat(path.c_str(), &self) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
         self.st_dev != parent.st_dev;
}

}  // namespace

std::optional<std::string> ImagesUnavailable() {
  if (::geteuid() != 0) return "mounting images through ntfs-3g needs root";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
  for (const char* program : {"mkntfs", "ntfs-3g", "umount"}) {
    if (!OnPath(program)) return std::string(program) + " is not installed (tools/setup.sh installs it)";
  }
  return std::nullopt;
}

std::string MakeImage(const std::string& image, int megabytes) {
  {
    std::ofstream file(image, std::ios::binary | std::ios::trunc);
    if (!file) return "cannot create " + image;
  }
  // Widened before the shift, so that sizes from 2048 megabytes up do not overflow an int; 96
  // becomes 100663296 bytes.
  if (::truncate(image.c_str(), static_cast<off_t>(megabytes) << 20) != 0) return "cannot size " + image;
  // Quick format: the zeros of a fresh sparse file need no writing.
  if (Run({"mkntfs", "-F", "-q", "-f", image}) != 0) return "mkntfs failed on " + image;
  return {};
}

Mount::Mount(const std::string& image, const std::string& mountPoint, const std::string& options)
    : mountPoint_(mountPoint) {
  // In the foreground, so that the unmount can wait for it to write everything.
  process_ = Spawn({"ntfs-3g", "-o", "no_detach" + (options.empty() ? "" : "," + options), image, mountPoint});
  if (process_ < 0) {
    failure_ = "cannot start ntfs-3g";
    return;
  }
  // Up within a few seconds, or failed: the wait has no other end.
  while (!MountedAt(mountPoint_)) {
    int status = 0;
    // With WNOHANG the call gives 0 while ntfs-3g still runs; getting its pid means it ended
    // before the mount came up.
    if (::waitpid(process_, &status, WNOHANG) == process_) {
      // The process is already reaped, so the destructor must neither unmount nor wait for it.
      process_ = -1;
      failure_ = "ntfs-3g could not mount " + image;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Mount::~Mount() {
  if (process_ < 0) return;
  // The unmount is what makes ntfs-3g end, so it has to come before the wait.
  Run({"umount", mountPoint_});
  Wait(process_);
}

}  // namespace ntfstest
