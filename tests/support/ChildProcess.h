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

}  // namespace testsupport
