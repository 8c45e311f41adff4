#include "elevation/Elevation.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/Process.h"

namespace elevation {

ElevationSystem OperatingSystem() {
  return ElevationSystem{
      platform::IsProcessElevated, platform::ExecutablePath, platform::CommandLineArguments,
      platform::CurrentDirectory,  platform::StartElevated,  [](int status) { std::exit(status); },
  };
}

bool IsElevated() { return platform::IsProcessElevated(); }

platform::MaybeError EnsureElevated() { return ensureElevatedWith(OperatingSystem()); }

void RunElevationStep(bool elevate) {
  // Through the console writer: the system's reason may be localized text
  // that a console shows whole only as UTF-16.
  std::ostringstream warnings;
  runElevationStepWith(elevate, OperatingSystem(), warnings);
  if (!warnings.str().empty()) platform::WriteText(stderr, warnings.str());
}

platform::MaybeError ensureElevatedWith(const ElevationSystem& system) {
  if (system.isElevated()) return std::nullopt;
  auto executable = system.executablePath();
  if (!executable) return platform::Error::Wrap("failed to get executable path", executable.error());
  // The copy looks for cleaner.ini where the user started the program.
  auto directory = system.workingDirectory();
  if (!directory) return platform::Error::Wrap("failed to get working directory", directory.error());
  // Every argument is handed over as it came, -elev included: the elevated
  // copy then finds itself elevated and goes on.
  auto status = system.startElevated(executable.value(), system.arguments(), directory.value());
  if (!status) return platform::Error::Wrap("failed to elevate", status.error());
  system.exit(status.value());
  return std::nullopt;
}

void runElevationStepWith(bool elevate, const ElevationSystem& system, std::ostream& warnings) {
  if (!elevate) return;
  if (auto error = ensureElevatedWith(system)) {
    warnings << "Warning: Failed to elevate privileges: " << error->Message() << "\n" << std::flush;
  }
}

}  // namespace elevation
