/*
 * Runs a program with fork and execve, its output redirected to two files that the parent reads
 * once waitpid has reported the child's end. The argument and environment arrays are built before
 * the fork, so the child has nothing left to allocate before execve replaces it.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ChildProcess.h"
#include "TempDir.h"

namespace testsupport {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pointers refer into `texts`, which must outlive the result and stay unchanged; execve finds
// the end of each array by the null pointer.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ProcessOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDirectory, const std::vector<std::string>& environment) {
  // Output goes to files outside the working directory, so a scan of "." never sees them.
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";

  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentTexts = environment;
  auto argv = NullTerminated(argumentTexts);
  auto envp = NullTerminated(environmentTexts);

  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // The child leaves only through execve or _exit, so it never returns into the test code or
  // flushes stdio buffers copied from the parent.
  if (child == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(workingDirectory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProcessOutcome outcome;
  // A program that exits with 3 gives 3; one killed by a signal gives -1.
  outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.standardOutput = ReadAll(outPath);
  outcome.standardError = ReadAll(errPath);
  return outcome;
}

}  // namespace testsupport
