#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessOutcome {
  int exitStatus = -1;  // -1 when the program did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// Runs `program` with `arguments` (argument 0 is `program` as given) in
// `workingDirectory`, with exactly the variables of `environment`
// ("NAME=value" each), and waits for it. Throws when it cannot be started.
ProcessOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDirectory, const std::vector<std::string>& environment);

// The platform's part of RunProgram: runs words[0] with `words` as its
// arguments, its output streams written to the two files, and returns its
// exit status (-1 when it did not exit normally).
int RunWithOutputFiles(const std::vector<std::string>& words, const std::string& workingDirectory,
                       const std::vector<std::string>& environment, const std::string& outPath,
                       const std::string& errPath);

}  // namespace testsupport
