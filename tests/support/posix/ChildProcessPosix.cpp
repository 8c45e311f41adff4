/*
 * Runs a program to its end with its output and errors going to two files, and returns its exit
 * status. The texts are prepared before the fork, so the child only makes system calls before
 * execve replaces it.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "ChildProcess.h"

namespace testsupport {
namespace {

// The pointers lead into `texts`, which must stay alive and unchanged while they are used.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

int RunWithOutputFiles(const std::vector<std::string>& words, const std::string& workingDirectory,
                       const std::vector<std::string>& environment, const std::string& outPath,
                       const std::string& errPath) {
  std::vector<std::string> argumentTexts = words;
  std::vector<std::string> environmentTexts = environment;
  auto argv = NullTerminated(argumentTexts);
  auto envp = NullTerminated(environmentTexts);

  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Opened before the chdir, so relative output paths count from the caller's directory.
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(workingDirectory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(words.front().c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A signal may interrupt the wait; only other errors are failures.
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // A child ended by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
