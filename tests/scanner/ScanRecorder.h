#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "scanner/Scanner.h"

namespace testsupport {

using Messages = std::vector<std::string>;

// What a scan shows and keeps of a file: path, size, location index and name.
using ShownFile = std::tuple<std::string, std::int64_t, std::size_t, std::string>;

inline std::vector<ShownFile> Shown(const std::vector<scanner::FileInfo>& files) {
  std::vector<ShownFile> shown;
  for (const auto& file : files) shown.emplace_back(file.Path, file.Size, file.Location, file.Listed.name);
  return shown;
}

// A scanner whose progress messages are kept in order.
struct ScanRecorder {
  explicit ScanRecorder(std::vector<config::ScanPath> locations) : scanConfig{std::move(locations)} {}

  config::Config scanConfig;
  Messages messages;
  scanner::Scanner scanner =
      scanner::NewScanner(scanConfig, [this](const std::string& message) { messages.push_back(message); });
};

struct ScanRun {
  scanner::ScanResult result;
  Messages messages;
};

inline ScanRun ScanLocations(std::vector<config::ScanPath> locations) {
  ScanRecorder recorder(std::move(locations));
  auto result = recorder.scanner.Scan();
  return ScanRun{std::move(result), std::move(recorder.messages)};
}

// The last message of a scan and of a removal.
inline std::string ScanComplete(int count, const char* size) {
  return "\nScan complete: Found " + std::to_string(count) + " files, total size: " + size;
}
inline std::string RemovalComplete(int count, const char* size) {
  return "\nRemoval complete: Removed " + std::to_string(count) + " files, freed " + size;
}

}  // namespace testsupport
