/*
 * Prepares the process, parses the switches, runs the elevation step and hands over to cli::Run,
 * whose result becomes the exit status. The simulation and test switches travel as environment
 * variables instead of parameters, so they have to be set before Run is called.
 */
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "cli/Cli.h"
#include "cli/SwitchParser.h"
#include "elevation/Elevation.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "platform/SimulationDirectory.h"

int main(int argc, char** argv) {
  // An elevated copy's settings, before anything reads them.
  platform::TakeElevatedRunSettings();
  // Before anything can touch a drive.
  platform::SuppressSystemErrorDialogs();
  platform::PrepareStandardStreams();
  const std::vector<cli::SwitchDefinition> switches{
      {"scan", "Scan for files to clean (CLI mode)"},
      {"remove", "Remove files after scanning (requires -scan)"},
      {"elev", "Elevate privileges (Windows only)"},
      {"simul", "Use simulated path " + std::string(platform::kSimulationDirectory) + " for scanning"},
      {"testcreate", "Create 100 dummy files in the scan path before scanning"},
  };
  // The system's own split of the command line, in UTF-8 on every platform.
  const std::vector<std::string> arguments = platform::CommandLineArguments();
  // argc may be 0, and argv[0] is then null, so a fixed name takes its place.
  auto parsed = cli::ParseSwitches(argc > 0 ? argv[0] : "tarnwick-cli", switches, arguments);
  if (const auto* exit = std::get_if<cli::SwitchExit>(&parsed)) {
    platform::WriteText(stderr, exit->message);
    return exit->exitStatus;
  }
  const auto& values = std::get<cli::SwitchValues>(parsed);

  elevation::RunElevationStep(values.IsSet("elev"));

  // Set only when the switch is given; without it, a value inherited from the environment stays as
  // it is.
  if (values.IsSet("simul")) platform::SetEnvironment("TARNWICK_SIMULATE", "1");
  if (values.IsSet("testcreate")) platform::SetEnvironment("TARNWICK_TESTCREATE", "1");
  return cli::Run(values.IsSet("scan"), values.IsSet("remove"));
}
