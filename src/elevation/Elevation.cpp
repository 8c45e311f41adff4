#include "elevation/Elevation.h"

#include <cstdlib>
#include <iostream>

#include "platform/Process.h"

namespace elevation {

ElevationSystem OperatingSystem() {
  return ElevationSystem{
      platform::IsProcessElevated,
      platform::ExecutablePath,
      platform::CommandLineArguments,
      platform::StartElevated,
      [](int status) { std::exit(status); },
  };
}

bool IsElevated() { return platform::IsProcessElevated(); }

platform::MaybeError EnsureElevated() { return ensureElevatedWith(OperatingSystem()); }

void RunElevationStep(bool elevate) { runElevationStepWith(elevate, OperatingSystem(), std::cerr); }

platform::MaybeError ensureElevatedWith(const ElevationSystem& system) {
  if (system.isElevated()) return std::nullopt;
  auto executable = system.executablePath();
  if (!executable) return platform::Error::Wrap("failed to get executable path", executable.error());
  // Every argument is handed over as it came, -elev included: the elevated
  // copy then finds itself elevated and goes on.
  if (auto error = system.startElevated(executable.value(), system.arguments())) {
    return platform::Error::Wrap("failed to elevate", *error);
  }
  system.exit(0);
  return std::nullopt;
}

void runElevationStepWith(bool elevate, const ElevationSystem& system, std::ostream& warnings) {
  if (!elevate) return;
  if (auto error = ensureElevatedWith(system)) {
    warnings << "Warning: Failed to elevate privileges: " << error->Message() << "\n" << std::flush;
  }
}

}  // namespace elevation
