#include <QtGlobal>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "cli/Cli.h"
#include "cli/SwitchParser.h"
#include "elevation/Elevation.h"
#include "gui/Gui.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
  // An elevated copy's settings, before anything reads them.
  platform::TakeElevatedRunSettings();
  // Before anything can touch a drive.
  platform::SuppressSystemErrorDialogs();
  // Before the switches, so that both modes have the icon.
  Q_INIT_RESOURCE(resources);
  platform::PrepareStandardStreams();

  const std::vector<cli::SwitchDefinition> switches{
      {"scan", "Scan for files to clean (CLI mode)"},
      {"remove", "Remove files after scanning (CLI mode, requires -scan)"},
      {"elev", "Elevate privileges (Windows only)"},
  };
  // Parsed from the raw command line, before the toolkit could take any of it.
  std::vector<std::string> arguments = platform::CommandLineArguments();
  const char* programName = argc > 0 ? argv[0] : "tarnwick";
  auto parsed = cli::ParseSwitches(programName, switches, arguments);
  if (const auto* exit = std::get_if<cli::SwitchExit>(&parsed)) {
    platform::UseParentConsole();
    platform::WriteText(stderr, exit->message);
    return exit->exitStatus;
  }
  const auto& values = std::get<cli::SwitchValues>(parsed);

  // The console mode writes to the command prompt it was started from, its
  // elevation warning included; the windows take none.
  const bool consoleMode = values.IsSet("scan");
  if (consoleMode) platform::UseParentConsole();
  elevation::RunElevationStep(values.IsSet("elev"));

  if (consoleMode) return cli::Run(true, values.IsSet("remove"));

  // The toolkit gets the program name and the switches, never the words the
  // parser left alone, which it could take for options such as -style.
  std::string program = programName;
  std::vector<char*> applicationArguments{program.data()};
  for (std::size_t index = 0; index < values.ParsedCount(); ++index) {
    applicationArguments.push_back(arguments[index].data());
  }
  applicationArguments.push_back(nullptr);
  int applicationArgc = static_cast<int>(applicationArguments.size()) - 1;
  gui::Run(applicationArgc, applicationArguments.data());
  return 0;
}
