#include <QtGlobal>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "cli/Cli.h"
#include "cli/SwitchParser.h"
#include "gui/Gui.h"

int main(int argc, char** argv) {
  // Before the switches, so that both modes have the icon.
  Q_INIT_RESOURCE(resources);

  const std::vector<cli::SwitchDefinition> switches{
      {"scan", "Scan for files to clean (CLI mode)"},
      {"remove", "Remove files after scanning (CLI mode, requires -scan)"},
      {"elev", "Elevate privileges (Windows only)"},
  };
  // Parsed from the raw arguments, before Qt could take any of them as its own.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = cli::ParseSwitches(argc > 0 ? argv[0] : "tarnwick", switches, arguments);
  if (const auto* exit = std::get_if<cli::SwitchExit>(&parsed)) {
    std::fputs(exit->message.c_str(), stderr);
    return exit->exitStatus;
  }
  const auto& values = std::get<cli::SwitchValues>(parsed);

  // The elevation step for -elev belongs here: after parsing, before anything else.

  if (values.IsSet("scan")) {
    cli::Run(true, values.IsSet("remove"));
    return 0;
  }
  // Qt sees the program name and the switches only: the words the parser left
  // alone could otherwise turn into Qt options such as -style or -reverse.
  int applicationArgc = 1 + static_cast<int>(values.ParsedCount());
  gui::Run(applicationArgc, argv);
  return 0;
}
