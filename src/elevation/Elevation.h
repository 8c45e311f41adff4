#pragma once

// Restarting the program with administrator rights on request (-elev).

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Result.h"

namespace elevation {

// Whether the process runs with administrator rights. Never fails: any
// failure to tell counts as not elevated.
bool IsElevated();

// Nothing when the process is already elevated. Otherwise starts the same
// executable again, elevated, with the same arguments and in the same working
// directory, and ends this process: the copy does the work, so it is never
// done here as well. Windows ends with status 0 once the copy started; POSIX
// waits for the copy and ends with its exit status. Returns only when no copy
// started: "failed to get executable path: %w", "failed to get working
// directory: %w" or "failed to elevate: %w".
platform::MaybeError EnsureElevated();

// The elevation step of both programs' entry routines, run right after the
// switches are parsed and before anything else: with `elevate` (the -elev
// switch) it runs EnsureElevated, which ends the process once a copy
// started; when none did, it writes the error to standard error as
// "Warning: Failed to elevate privileges: %v\n" and the caller carries on.
void RunElevationStep(bool elevate);

// What elevation needs from the operating system; tests hand in their own.
struct ElevationSystem {
  std::function<bool()> isElevated;
  std::function<platform::Result<std::string>()> executablePath;
  std::function<std::vector<std::string>()> arguments;
  std::function<platform::Result<std::string>()> workingDirectory;
  // The status to end with once a copy started; an error when none did.
  std::function<platform::Result<int>(const std::string& executable, const std::vector<std::string>& arguments,
                                      const std::string& directory)>
      startElevated;
  std::function<void(int status)> exit;  // does not return in the real system
};

// The running system's calls.
ElevationSystem OperatingSystem();

platform::MaybeError ensureElevatedWith(const ElevationSystem& system);
void runElevationStepWith(bool elevate, const ElevationSystem& system, std::ostream& warnings);

}  // namespace elevation
