/*
 * Runs a program through RunWithOutputFiles, which sends its two output streams to files in a
 * temporary directory, and reads those files back into the outcome. They are read only once that
 * call has returned, while the directory object still exists.
 */
#include "ChildProcess.h"

#include "TempDir.h"
#include "platform/FileSystem.h"

namespace testsupport {
namespace {

std::string ReadAll(const std::string& path) {
  auto file = platform::InputFile::Open(path);
  if (!file) return {};
  std::string all;
  char buffer[65536];
  // A failed read ends the loop just as the end of the file does, keeping the text gathered so
  // far.
  for (auto count = file.value().Read(buffer); count.ok() && count.value() > 0; count = file.value().Read(buffer)) {
    all.append(buffer, count.value());
  }
  return all;
}

}  // namespace

ProcessOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDirectory, const std::vector<std::string>& environment) {
  // Output goes to files outside the working directory, so a scan of "." never sees them.
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());

  ProcessOutcome outcome;
  outcome.exitStatus = RunWithOutputFiles(words, workingDirectory, environment, outPath, errPath);
  outcome.standardOutput = ReadAll(outPath);
  outcome.standardError = ReadAll(errPath);
  return outcome;
}

}  // namespace testsupport
