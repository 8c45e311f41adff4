#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/Process.h"

extern char** environ;

namespace platform {
namespace {

Error SystemReason(int errorNumber) { return Error(std::generic_category().message(errorNumber)); }

}  // namespace

bool IsProcessElevated() { return ::geteuid() == 0; }

Result<std::string> ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return SystemReason(errno);
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);  // possibly truncated
  }
}

std::vector<std::string> CommandLineArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = all.find('\0');  // skips the program name
  while (start != std::string::npos && start + 1 < all.size()) {
    std::size_t end = all.find('\0', start + 1);
    arguments.push_back(all.substr(start + 1, end - start - 1));
    start = end;
  }
  return arguments;
}

MaybeError StartElevated(const std::string& executable, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string launcher = "pkexec";
  argv.push_back(launcher.data());
  std::string program = executable;
  argv.push_back(program.data());
  std::vector<std::string> words = arguments;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  if (int error = ::posix_spawnp(&child, "pkexec", nullptr, nullptr, argv.data(), environ)) return SystemReason(error);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return SystemReason(errno);
  }
  // pkexec ends with 126 when the user dismissed the prompt and 127 when
  // authorisation failed; otherwise the elevated copy ran.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 126 && WEXITSTATUS(status) != 127) return std::nullopt;
  if (WIFEXITED(status)) return Error("pkexec: authorization refused (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
  return Error("pkexec: ended by signal " + std::to_string(WTERMSIG(status)));
}

void PrepareStandardStreams() {}

}  // namespace platform
