#include "cli/Cli.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/Environment.h"
#include "platform/Process.h"
#include "platform/SimulationDirectory.h"
#include "scanner/DisplayText.h"
#include "scanner/Scanner.h"

namespace cli {
namespace {

// Every line goes through DisplayText: the names in it can neither print a
// line of their own nor reach the terminal as control sequences. Standard
// output stays buffered by the C library (fully when redirected, by line on
// a terminal; a Windows console is written at once); it is flushed before
// anything goes to standard error.
void PrintLine(std::string_view line) { platform::WriteText(stdout, scanner::DisplayText(line) + '\n'); }

bool IsSwitchedOn(const char* variable) { return platform::GetEnvironment(variable) == "1"; }

void PrintErrorList(std::string_view heading, const std::vector<std::string>& errors) {
  if (errors.empty()) return;
  PrintLine(heading);
  for (const auto& error : errors) PrintLine("  - " + error);
}

void ScanAndMaybeRemove(scanner::Scanner& scanner, bool remove) {
  auto scanned = scanner.Scan();
  PrintLine("\n=== Scan Results ===");
  if (!scanned.Files.empty()) {
    PrintLine("\nFiles found:");
    std::size_t number = 0;
    for (const auto& file : scanned.Files) {
      PrintLine(std::to_string(++number) + ". " + file.Path + " (" + scanner::formatSize(file.Size) + ")");
    }
  }
  PrintErrorList("\nErrors during scan:", scanned.Errors);
  PrintLine("\nTotal: " + std::to_string(scanned.TotalCount) + " files, " + scanner::formatSize(scanned.TotalSize));

  if (!remove) {
    PrintLine("\nUse -remove flag to delete these files");
    return;
  }
  PrintLine("\n=== Removing Files ===");
  auto removed = scanner.RemoveFiles(scanned);
  PrintErrorList("\nErrors during removal:", removed.Errors);
  PrintLine("\nRemoved: " + std::to_string(removed.RemovedCount) + " files");
  PrintLine("Freed: " + scanner::formatSize(removed.FreedSize));
}

}  // namespace

int Run(bool scan, bool remove) {
  PrintLine("Tarnwick - CLI Mode");
  PrintLine("========================");
  PrintLine("");

  auto loaded = config::LoadConfig();
  if (!loaded) {
    std::fflush(stdout);
    platform::WriteText(stderr, "Error loading configuration: " + loaded.error().Message() + "\n");
    return 1;
  }
  config::Config scanConfig = std::move(loaded).value();

  const bool simulate = IsSwitchedOn("TARNWICK_SIMULATE");
  if (simulate) {
    scanConfig.ScanPaths = {config::ScanPath{std::string(platform::kSimulationDirectory), "*", false, true}};
  }
  auto scanner = scanner::NewScanner(scanConfig, [](const std::string& message) { PrintLine(message); });
  if (simulate && IsSwitchedOn("TARNWICK_TESTCREATE")) createDummyFiles(scanConfig.ScanPaths);

  if (scan) {
    ScanAndMaybeRemove(scanner, remove);
  } else {
    PrintLine("Use -scan flag to scan for files to clean");
    PrintLine("Use -scan -remove to scan and remove files");
    PrintLine("Use -elev to restart with administrator rights (Windows only)");
  }
  std::fflush(stdout);
  return 0;
}

void createDummyFiles(const std::vector<config::ScanPath>& locations) {
  for (const auto& location : locations) {
    // Made and opened as the scan opens it, and held: no link is followed
    // that the scan would refuse, and each file is made in the very
    // directory opened.
    auto directory = scanner::OpenLocation(location, platform::MissingDirectories::Create);
    if (!directory) continue;
    for (int i = 0; i < 100; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "dummy_%03d.tmp", i);
      // Others may have planted links at these names too.
      (void)directory.value().WriteNewOrOwnFile(name, "test");
    }
  }
}

}  // namespace cli
