#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/ElevatedRunSettings.h"
#include "platform/Process.h"
#include "platform/posix/ElevatedStart.h"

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

Result<std::string> CurrentDirectory() {
  std::string path(256, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return SystemReason(errno);
    path.resize(path.size() * 2);
  }
  path.resize(std::char_traits<char>::length(path.c_str()));
  return path;
}

namespace posix {

Result<int> startElevatedThrough(const std::string& launcher, const std::string& executable,
                                 const std::vector<std::string>& arguments, const std::string& directory) {
  // The script is fixed text; the directory, the program and its arguments
  // reach it as separate words, never as part of a command line.
  // The launcher clears the environment: the run's settings come along as
  // NAME=VALUE words for env, each one word whatever its value holds.
  std::vector<std::string> words{launcher, "/usr/bin/env"};
  for (const char* name : kElevatedRunSettings) {
    if (const char* value = ::getenv(name)) words.push_back(std::string(name) + "=" + value);
  }
  for (const char* word : {"/bin/sh", "-c", R"(cd -P -- "$1" && shift && exec "$@")", "tarnwick-elevated"}) {
    words.emplace_back(word);
  }
  words.push_back(directory);
  words.push_back(executable);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  if (int error = ::posix_spawnp(&child, launcher.c_str(), nullptr, nullptr, argv.data(), environ)) {
    return Error(launcher + ": " + SystemReason(error).Message());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return SystemReason(errno);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  const int exitStatus = WEXITSTATUS(status);
  // pkexec's own: 126 when the user dismissed the prompt, 127 when
  // authorisation failed. Anything else is the copy's own status.
  if (exitStatus == 126 || exitStatus == 127) {
    return Error(launcher + ": authorization refused (exit status " + std::to_string(exitStatus) + ")");
  }
  return exitStatus;
}

}  // namespace posix

Result<int> StartElevated(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::string& directory) {
  return posix::startElevatedThrough("pkexec", executable, arguments, directory);
}

// The launcher sets them: nothing rides on the command line.
void TakeElevatedRunSettings() {}

void SuppressSystemErrorDialogs() {}

void PrepareStandardStreams() {}

void UseParentConsole() {}

void WriteText(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace platform
